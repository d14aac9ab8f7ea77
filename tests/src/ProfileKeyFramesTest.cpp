/*
 * Exercises ProfileStorage's profile bindings per instance number and per instance and time, on a
 * fresh database in a temporary folder. The fixture creates the LUT files and adds two profiles. A
 * second raw connection reads tables and overwrites stamps and flags directly. Calls return Error
 * values that are false on success, with 502 for a failed look-up, 503 for an unusable time and
 * 504 for a write to read-only storage.
 */
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FilmStorageTestSupport.h"
#include "StorageTestSupport.h"
#include "common/TimeUtils.h"
#include "src/film/ProfileStorage.h"
#include "support/LutFile.h"
#include "support/TempDir.h"

namespace morvalen::platform::film {
namespace {

using test::film_record;

class ProfileKeyFrames : public ::testing::Test {
protected:
  // dir_ is declared before storage_, so the folder exists when the storage opens. The false
  // second argument gives a writable storage, unlike the one-argument form used later for
  // read-only access. Each LUT file is created before its add.
  ProfileKeyFrames() : storage_(dir_.path().string(), false) {
    for (const auto& record : {kodak_, fuji_}) {
      test::touch_lut(dir_.path(), record.local_path);
      EXPECT_FALSE(storage_.add(record, false));
    }
  }

  std::string db_path() const { return dir_ / "film_profiles_1_3.db"; }
  // A second connection to the same file, used to inspect tables and to change rows without going
  // through the storage.
  SQLite::Database raw() const { return SQLite::Database(db_path(), SQLite::OPEN_READWRITE); }

  test::TempDir dir_;
  ProfileStorage storage_;
  common::profile::ProfileInfo kodak_ = film_record("kodak", 1);
  common::profile::ProfileInfo fuji_ = film_record("fuji", 1);
};

TEST_F(ProfileKeyFrames, TimesAreKeptToATenThousandth) {
  ASSERT_FALSE(storage_.set_at(3, 1.5, kodak_));
  // Times are stored as integers in ten-thousandths: 1.5 × 10000 = 15000.
  EXPECT_EQ(raw().execAndGet("SELECT time FROM time_keys").getInt64(), 15000);
  EXPECT_EQ(storage_.get_keys(3), (std::vector<double>{1.5}));
  // 1.50001 × 10000 = 15000.1, which truncates to 15000, so this replaces the profile at the
  // existing key instead of adding a second key.
  ASSERT_FALSE(storage_.set_at(3, 1.50001, fuji_));  // the same key frame
  EXPECT_EQ(storage_.get_keys(3), (std::vector<double>{1.5}));
  EXPECT_EQ(storage_.get_at(3, 1.5)->id, "fuji");
  ASSERT_FALSE(storage_.set_at(3, 2.0, kodak_));
  ASSERT_FALSE(storage_.set_at(4, 2.0, fuji_));
  EXPECT_EQ(storage_.get_keys(3), (std::vector<double>{1.5, 2.0}));
  EXPECT_EQ(storage_.get_at(4, 2.0)->id, "fuji");

  const auto none = storage_.get_at(3, 7.0);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().value(), 502);
  EXPECT_EQ(none.error().message(), "Profile has not been found...");

  // Deleting the keys of instance 3 leaves instance 4's key untouched.
  ASSERT_FALSE(storage_.delete_keys(3));
  EXPECT_TRUE(storage_.get_keys(3).empty());
  EXPECT_EQ(storage_.get_keys(4).size(), 1u);
}

TEST_F(ProfileKeyFrames, TimesWithoutAKeyAreRefused) {
  // Negative times, NaN and 1e20 are refused with 503 and store nothing; 1e20 would be 1e24
  // ten-thousandths, past the 64-bit integer range. Looking them up gives the not-found 502.
  for (const double time : {-1.0, std::numeric_limits<double>::quiet_NaN(), 1e20}) {
    EXPECT_EQ(storage_.set_at(1, time, kodak_).value(), 503) << time;
    EXPECT_EQ(storage_.get_at(1, time).error().value(), 502) << time;
  }
  // -0.00001 × 10000 = -0.1, which truncates to 0, so the time is accepted and lands on the key at
  // zero.
  ASSERT_FALSE(storage_.set_at(1, -0.00001, kodak_));  // truncates toward zero
  EXPECT_EQ(storage_.get_keys(1), (std::vector<double>{0.0}));
  EXPECT_EQ(raw().execAndGet("SELECT count(*) FROM time_keys").getInt(), 1);
}

TEST_F(ProfileKeyFrames, InstanceBinding) {
  const auto none = storage_.get_for(9);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().value(), 502);
  EXPECT_EQ(none.error().message(), "Film profile has not been found...");

  ASSERT_FALSE(storage_.set_for(9, kodak_));
  ASSERT_FALSE(storage_.set_for(9, fuji_));
  // A second set_for replaces the binding rather than adding a row.
  EXPECT_EQ(raw().execAndGet("SELECT count(*) FROM instance WHERE instance_id = 9").getInt(), 1);
  EXPECT_EQ(storage_.get_for(9)->id, "fuji");

  // Once the bound profile is marked not actual, get_for finds nothing, so a binding only resolves
  // to an actual profile.
  raw().exec("UPDATE profiles SET is_actual = 0 WHERE id = 'fuji'");
  EXPECT_EQ(storage_.get_for(9).error().value(), 502);  // the look-up's answer

  ASSERT_FALSE(storage_.delete_for(9));
  EXPECT_EQ(storage_.get_for(9).error().value(), 502);
}

TEST_F(ProfileKeyFrames, UpdateStamps) {
  // need_keys_update is true when the binding or the key frames are older than the profiles'
  // stamp, and false when the instance has no binding.
  EXPECT_FALSE(storage_.need_keys_update(1));  // no binding
  ASSERT_FALSE(storage_.set_for(1, kodak_));
  ASSERT_FALSE(storage_.set_at(1, 0.5, kodak_));
  raw().exec("UPDATE profiles SET updated_at = 1000");
  raw().exec("UPDATE instance SET updated_at = 2000");
  raw().exec("UPDATE time_keys SET updated_at = 2000");
  EXPECT_EQ(storage_.get_last_update(), 1000);
  EXPECT_FALSE(storage_.need_keys_update(1));

  raw().exec("UPDATE time_keys SET updated_at = 500");  // the key frame is older than the profiles
  EXPECT_TRUE(storage_.need_keys_update(1));
  raw().exec("UPDATE instance SET updated_at = 500");
  raw().exec("UPDATE time_keys SET updated_at = 3000");
  EXPECT_TRUE(storage_.need_keys_update(1));  // the binding is older

  ASSERT_FALSE(storage_.make_keys_updated(1));
  EXPECT_FALSE(storage_.need_keys_update(1));
  // make_keys_updated stamps the binding with the current UTC time; five seconds of slack cover
  // the time the test takes to run.
  EXPECT_GE(raw().execAndGet("SELECT min(updated_at) FROM instance").getInt64(), time::now_utc() - 5);

  raw().exec("DELETE FROM profiles");
  const auto now = time::now_utc();
  // With no profiles left, get_last_update reports at least the current time, so no binding counts
  // as stale.
  EXPECT_GE(storage_.get_last_update(), now);
  EXPECT_FALSE(storage_.need_keys_update(1));
}

TEST_F(ProfileKeyFrames, ReadOnlyStorageRefusesEveryWrite) {
  ASSERT_FALSE(storage_.set_for(2, kodak_));
  ASSERT_FALSE(storage_.set_at(2, 1.0, kodak_));
  const ProfileStorage read_only_storage(dir_.path().string());
  // The storage is held const, so its write methods are reached through a const_cast reference.
  auto& read_only = const_cast<ProfileStorage&>(read_only_storage);
  const auto before = test::file_bytes(db_path());
  for (const Error& refused : {read_only.set_for(2, fuji_), read_only.set_at(2, 3.0, fuji_), read_only.delete_for(2),
                               read_only.delete_keys(2), read_only.make_keys_updated(2)}) {
    EXPECT_EQ(refused.value(), 504);
    EXPECT_EQ(refused.message(), "Profile db is read only");
  }
  EXPECT_EQ(read_only.get_for(2)->id, "kodak");
  EXPECT_EQ(read_only.get_at(2, 1.0)->id, "kodak");
  EXPECT_EQ(read_only.get_keys(2), (std::vector<double>{1.0}));
  // The refused writes leave the database file byte for byte unchanged, while the reads above
  // still answer from it.
  EXPECT_EQ(test::file_bytes(db_path()), before);
}

}  // namespace
}  // namespace morvalen::platform::film
