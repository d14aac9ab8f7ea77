/*
 * Exercises the camera profile storage against a real SQLite file in a temporary folder. A
 * writable storage (second constructor argument false) creates the schema and adds rows; a storage
 * built with true opens the same file for look-ups and listings only. The fixture clears the
 * test-mode variable for each test and opens the file directly through SQLiteCpp to inspect, alter
 * or damage rows behind the storage. Each test builds a writable storage first, because the
 * read-only one never creates the file, and later storages see what earlier ones wrote.
 */
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "StorageTestSupport.h"
#include "common/StringHash.h"
#include "src/camera/ProfileStorage.h"
#include "src/profile/MsgPack.h"
#include "support/LutFile.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace morvalen::platform::camera {
namespace {

using morvalen::camera::ProfileInfo;
using morvalen::camera::References;

// When set, this variable makes a storage count unpublished rows as published; the fixture unsets
// it so a value in the runner's environment cannot change listings.
constexpr const char* test_mode_variable = "MORVALEN_TEST_MODE_PROFILES";

// Every field but the ids and flags is fixed or derived from the id, so a record read back can be
// compared whole with the one added; published and video default to true so most callers pass only
// the ids.
ProfileInfo profile(const std::string& id, const std::string& vendor, const std::string& model,
                    const std::string& format, bool published = true, bool video = true) {
  ProfileInfo p;
  p.id = id;
  p.caption = "caption " + id;
  p.local_path = test::library_lut_path("camera", id, ".clut");
  p.revision = 2;
  p.updated_at = 1700000000;
  p.is_published = published;
  p.is_video_enabled = video;
  p.vendor_id = vendor;
  p.model_id = model;
  p.format_id = format;
  return p;
}

// The second vendor reuses the id "arri" under another name, so a test can tell which of two
// same-id vendors is returned; each format gets vendor "red" only when its id is "r3d", otherwise
// "arri".
References references(std::vector<std::string> format_ids) {
  using nlohmann::json;
  json formats = json::array();
  for (const auto& id : format_ids)
    formats.push_back({{"id", id}, {"vendor_id", id == "r3d" ? "red" : "arri"}, {"name", id}});
  return References(json{
      {"camera_vendors",
       {{{"id", "arri"}, {"name", "ARRI"}},
        {{"id", "red"}, {"name", "RED"}},
        {{"id", "arri"}, {"name", "second ARRI"}}}},
      {"camera_models",
       {{{"id", "alexa"}, {"name", "Alexa"}, {"vendor_id", "arri"}},
        {{"id", "komodo"}, {"name", "Komodo"}, {"vendor_id", "red"}}}},
      {"camera_formats", formats},
  });
}

// Keeps the records' order, so comparisons also check the order of a listing.
template <typename Record>
std::vector<std::string> ids_of(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  for (const auto& r : records) ids.push_back(r.id);
  return ids;
}

class CameraProfileStorage : public ::testing::Test {
protected:
  // Unsetting the variable (nullopt) lasts for the whole test; no_test_mode_ is declared before
  // dir_, so it is in place before any storage is built.
  CameraProfileStorage() : no_test_mode_(test_mode_variable, std::nullopt) {}

  // Tests open this file directly, so it must match the name the storage creates inside the
  // folder.
  std::string db_path() const { return dir_ / "camera_profile_1_3.db"; }
  // Opens without the create flag, so it throws if no storage has created the file yet.
  SQLite::Database raw() const { return SQLite::Database(db_path(), SQLite::OPEN_READWRITE); }
  // Writes a row without going through add, so the data blob can hold bytes that are not a record
  // and the hash can be any value; ?1 fills id, caption and the vendor, model and format columns,
  // and db_version is 36, the version the look-ups below find.
  void insert_raw_profile(const std::string& id, std::uint64_t hash, const std::vector<std::uint8_t>& data) {
    auto db = raw();
    SQLite::Statement insert(db,
                             "INSERT INTO profiles (id, hash, caption, is_published, is_video_enabled, "
                             "is_photo_enabled, db_version, vendor_id, model_id, format_id, revision, data) "
                             "VALUES (?1, ?2, ?1, 1, 1, 1, 36, ?1, ?1, ?1, 1, ?3)");
    insert.bind(1, id);
    // SQLite integers are signed 64-bit, so the unsigned hash is stored by cast; the bits are kept
    // and read back the same (see RecordsComeFromTheDataBlob).
    insert.bind(2, static_cast<std::int64_t>(hash));
    insert.bind(3, data.data(), static_cast<int>(data.size()));
    insert.exec();
  }

  test::ScopedEnv no_test_mode_;
  test::TempDir dir_;
};

TEST_F(CameraProfileStorage, WritableStorageCreatesTheDeclaredSchema) {
  ProfileStorage writable(dir_.path().string(), false);
  const auto schema = test::sqlite3_schema(db_path());
  // Tables are compared unsorted, so their order in the schema text is part of the expectation;
  // the index names are sorted first.
  EXPECT_EQ(test::schema_names(schema, "TABLE"),
            (std::vector<std::string>{"vendors", "models", "formats", "profiles"}));
  auto indexes = test::schema_names(schema, "INDEX");
  std::ranges::sort(indexes);
  EXPECT_EQ(indexes, (std::vector<std::string>{"idx_format_name", "idx_format_vendor_id", "idx_model_name",
                                               "idx_model_vendor_id", "idx_profile_caption", "idx_profile_id",
                                               "idx_profiles_table_hash", "idx_vendor_name"}));
  EXPECT_NE(schema.find("\"id\" TEXT PRIMARY KEY NOT NULL"), std::string::npos);
  EXPECT_NE(schema.find("\"hash\" INTEGER NOT NULL DEFAULT (0)"), std::string::npos);
  EXPECT_NE(schema.find("\"data\" BLOB NOT NULL"), std::string::npos);
  // This unique index over vendor, model and format is what makes an add replace a row of the same
  // camera format.
  EXPECT_NE(schema.find("CREATE UNIQUE INDEX \"idx_profile_id\" ON \"profiles\" "
                        "(\"vendor_id\", \"model_id\", \"format_id\")"),
            std::string::npos);
}

TEST_F(CameraProfileStorage, LookUpsHonourPublicationVersionAndVideo) {
  ProfileStorage writable(dir_.path().string(), false);
  const auto shown = profile("arri-logc3", "arri", "alexa", "logc3");
  // add returns an Error that tests false on success, hence ASSERT_FALSE.
  ASSERT_FALSE(writable.add(shown, false));
  ASSERT_FALSE(writable.add(profile("arri-logc4", "arri", "alexa", "logc4", /*published=*/false), false));
  ASSERT_FALSE(writable.add(profile("arri-photo", "arri", "alexa", "raw", true, /*video=*/false), false));
  // Added last yet listed first at the end of this test, so listings are not in insertion order.
  ASSERT_FALSE(writable.add(profile("arri-aaa", "arri", "alexa", "logc2"), false));

  // A read-only storage on the file the writable one filled; it keeps no copy of its own.
  const ProfileStorage storage(dir_.path().string(), true);
  ASSERT_TRUE(storage.get_by_id("arri-logc3", -1));
  EXPECT_EQ(*storage.get_by_id("arri-logc3", -1), shown);
  EXPECT_EQ(storage.get_by_id("arri-logc3", 36)->id, "arri-logc3");
  EXPECT_EQ(storage.get_by_hash(string_hash("arri-logc3"), -1)->id, "arri-logc3");
  EXPECT_EQ(storage.get_by_format_id("logc3", -1)->id, "arri-logc3");
  // Found here, but left out of get_ids and get_list below, which drop video-disabled rows.
  EXPECT_EQ(storage.get_by_id("arri-photo", -1)->id, "arri-photo");  // look-ups ignore the video flag

  // ASSERT_FALSE inside the lambda returns only from the lambda, so the caller goes on to the next
  // check.
  const auto missing = [](const expected<ProfileInfo>& result, const char* message) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().value(), 502);
    EXPECT_EQ(result.error().message(), message);
  };
  // The row is found under -1 and 36 but not under 37.
  missing(storage.get_by_id("arri-logc3", 37), "Camera profile has not been found...");
  missing(storage.get_by_id("arri-logc4", -1), "Camera profile has not been found...");
  missing(storage.get_by_id("nobody", -1), "Camera profile has not been found...");
  missing(storage.get_by_format_id("logc4", -1), "Canera profile has not been found...");

  // Leaves out the unpublished logc4 row and the video-disabled photo row.
  EXPECT_EQ(storage.get_ids(), (std::vector<std::string>{"arri-aaa", "arri-logc3"}));
  EXPECT_EQ(ids_of(storage.get_list("arri", "alexa", -1)), (std::vector<std::string>{"arri-aaa", "arri-logc3"}));
  EXPECT_TRUE(storage.get_list("arri", "alexa", 37).empty());
  EXPECT_TRUE(storage.get_list("arri", "other", -1).empty());

  // Test mode is read when a storage is built, and then counts every row as published.
  test::ScopedEnv test_mode(test_mode_variable, "");
  // Built after the variable is set, so it lists the unpublished row; storage, built before, still
  // misses it.
  const ProfileStorage testing(dir_.path().string(), true);
  EXPECT_EQ(testing.get_by_id("arri-logc4", -1)->id, "arri-logc4");
  EXPECT_EQ(testing.get_ids(), (std::vector<std::string>{"arri-aaa", "arri-logc3", "arri-logc4"}));
  EXPECT_FALSE(storage.get_by_id("arri-logc4", -1));
}

TEST_F(CameraProfileStorage, AddReplacesRowsOfTheSameIdOrCameraFormat) {
  ProfileStorage writable(dir_.path().string(), false);
  ASSERT_FALSE(writable.add(profile("first", "arri", "alexa", "logc3"), false));
  // Same vendor, model and format as "first", so the unique index makes this row replace it.
  ASSERT_FALSE(writable.add(profile("second", "arri", "alexa", "logc3"), false));
  auto renamed = profile("second", "arri", "alexa", "logc3");
  renamed.caption = "renamed";
  // The same id again with true as the second argument: the changed caption is written over the
  // row.
  ASSERT_FALSE(writable.add(renamed, true));

  EXPECT_EQ(raw().execAndGet("SELECT count(*) FROM profiles").getInt(), 1);
  // "first" is gone after being replaced by a row of its camera format.
  EXPECT_EQ(writable.get_by_id("first", -1).error().value(), 502);
  EXPECT_EQ(writable.get_by_id("second", -1)->caption, "renamed");
}

TEST_F(CameraProfileStorage, RecordsComeFromTheDataBlob) {
  ProfileStorage writable(dir_.path().string(), false);
  ASSERT_FALSE(writable.add(profile("", "v", "m", "f"), false));  // an empty id still makes a row
  // The id and caption columns are changed behind the storage; the record still comes back with
  // the values the blob holds.
  raw().exec("UPDATE profiles SET id = 'column id', caption = 'column caption'");

  // The hash of "" is above 2^63: SQLite shows it negative, it reads back unchanged.
  EXPECT_LT(raw().execAndGet("SELECT hash FROM profiles").getInt64(), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(raw().execAndGet("SELECT hash FROM profiles").getInt64()),
            11160318154034397263ull);
  // Still found by the id "", which the id column no longer holds.
  const auto found = ProfileStorage(dir_.path().string(), true).get_by_id("", -1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, "");
  // The caption built by profile() for an empty id, not the one written into the column.
  EXPECT_EQ(found->caption, "caption ");
}

TEST_F(CameraProfileStorage, PublicationFlagsFollowTheProfiles) {
  ProfileStorage writable(dir_.path().string(), false);
  // References alone publish nothing: vendors are listed only when a published profile backs them.
  ASSERT_FALSE(writable.update_references(references({"logc3", "logc4", "r3d"})));
  EXPECT_TRUE(writable.get_vendors().empty());  // no profiles yet: nothing published

  ASSERT_FALSE(writable.add(profile("arri-logc3", "arri", "alexa", "logc3"), false));
  ASSERT_FALSE(writable.add(profile("red-r3d", "red", "komodo", "r3d", /*published=*/false), false));
  const ProfileStorage storage(dir_.path().string(), true);
  ASSERT_EQ(storage.get_vendors().size(), 1u);
  // Of the two reference vendors sharing the id "arri", the one named first is kept.
  EXPECT_EQ(storage.get_vendors()[0].name, "ARRI");  // the first of two vendors with one id
  EXPECT_EQ(ids_of(storage.get_models("arri")), (std::vector<std::string>{"alexa"}));
  // Red's only profile is unpublished, so its model is not listed either.
  EXPECT_TRUE(storage.get_models("red").empty());
  // Both arri formats, logc3 and logc4, are flagged published, though only logc3 has a profile.
  EXPECT_EQ(raw().execAndGet("SELECT group_concat(is_published) FROM formats WHERE vendor_id = 'arri'").getString(),
            "1,1");

  // Dropping a format unpublishes its profiles, and with them their vendor, formats and model.
  ASSERT_FALSE(writable.update_references(references({"logc4", "r3d"})));
  // storage was built before this update and still sees it.
  EXPECT_EQ(storage.get_by_id("arri-logc3", -1).error().value(), 502);
  EXPECT_TRUE(storage.get_vendors().empty());
  EXPECT_TRUE(storage.get_models("arri").empty());

  // A profile without vendor re-derives the flags of every vendor.
  raw().exec("UPDATE profiles SET is_published = 1");
  // An empty vendor id makes this add re-derive the flags of every vendor, which picks up the raw
  // change above.
  ASSERT_FALSE(writable.add(profile("loose", "", "", "loose"), false));
  EXPECT_EQ(ids_of(storage.get_vendors()), (std::vector<std::string>{"arri", "red"}));
  EXPECT_EQ(ids_of(storage.get_models("red")), (std::vector<std::string>{"komodo"}));
}

TEST_F(CameraProfileStorage, ReadOnlyStorageNeverCreatesOrChangesTheFile) {
  {
    // With no file, a look-up returns error 400 with SQLite's message, while listings come back
    // empty rather than failing.
    const ProfileStorage missing(dir_.path().string(), true);
    const auto result = missing.get_by_id("x", -1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().value(), 400);
    EXPECT_EQ(result.error().message(), "unable to open database file");
    EXPECT_TRUE(missing.get_vendors().empty());
    EXPECT_TRUE(missing.get_ids().empty());
    EXPECT_FALSE(std::filesystem::exists(db_path()));
  }

  { SQLite::Database(db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE).exec("CREATE TABLE other (x)"); }
  // Kept alive while the file is removed and recreated below; it still reads row "p" from the new
  // file.
  ProfileStorage read_only(dir_.path().string(), true);
  const auto no_table = read_only.get_by_id("x", -1);
  ASSERT_FALSE(no_table);
  EXPECT_EQ(no_table.error().value(), 400);
  EXPECT_EQ(no_table.error().message(), "no such table: profiles");

  std::filesystem::remove(db_path());
  {
    ProfileStorage writable(dir_.path().string(), false);
    ASSERT_FALSE(writable.add(profile("p", "v", "m", "f"), false));
  }
  const auto before = test::file_bytes(db_path());
  // Both writes are refused with 504, and the file bytes compare equal afterwards.
  for (const Error& refused :
       {read_only.add(profile("q", "v", "m", "g"), false), read_only.update_references(references({"f"}))}) {
    EXPECT_EQ(refused.value(), 504);
    EXPECT_EQ(refused.message(), "Profile db is read only");
  }
  EXPECT_TRUE(read_only.get_by_id("p", -1));
  EXPECT_EQ(test::file_bytes(db_path()), before);
}

TEST_F(CameraProfileStorage, DamagedRowsAreErrorsNotCrashes) {
  ProfileStorage writable(dir_.path().string(), false);
  ASSERT_FALSE(writable.add(profile("good", "v", "m", "f"), false));
  // Each raw row holds a blob that cannot be read as a record: a single byte, a 100000-byte run of
  // one byte, and a valid MessagePack object whose id is a number.
  insert_raw_profile("not-msgpack", string_hash("not-msgpack"), {0xc1});
  insert_raw_profile("deep", string_hash("deep"), std::vector<std::uint8_t>(100000, 0x91));
  insert_raw_profile("wrong-type", string_hash("wrong-type"), profile::encode_msgpack(nlohmann::json{{"id", 5}}));
  const ProfileStorage storage(dir_.path().string(), true);

  for (const char* id : {"not-msgpack", "deep", "wrong-type"}) {
    const auto result = storage.get_by_id(id, -1);
    ASSERT_FALSE(result) << id;
    // Decoding failures come back as error 400 with a message, not as the not-found 502.
    EXPECT_EQ(result.error().value(), 400) << id;
    EXPECT_FALSE(result.error().message().empty()) << id;
  }
  EXPECT_EQ(storage.get_by_id("good", -1)->id, "good");
  // One unreadable row empties the whole id listing rather than leaving it out.
  EXPECT_TRUE(storage.get_ids().empty());  // a list is never partial

  // An unreadable vendor blob empties the vendor listing the same way.
  raw().exec("INSERT INTO vendors (id, name, is_published, data) VALUES ('v', 'V', 1, x'c1')");
  EXPECT_TRUE(storage.get_vendors().empty());
}

TEST_F(CameraProfileStorage, LocalPathOutsideTheStorageMakesTheProfileAbsent) {
  ProfileStorage writable(dir_.path().string(), false);
  auto escaping = profile("escaping", "v", "m", "f");
  // The path climbs above the storage folder, so the row is written but never returned.
  escaping.local_path = "/LUTs/../../outside.clut";
  ASSERT_FALSE(writable.add(escaping, false));
  ASSERT_FALSE(writable.add(profile("kept", "v", "m", "g"), false));

  EXPECT_EQ(writable.get_by_id("escaping", -1).error().value(), 502);
  // A look-up by format misses it too, while listings drop only this row and keep "kept".
  EXPECT_EQ(writable.get_by_format_id("f", -1).error().value(), 502);
  EXPECT_EQ(writable.get_ids(), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(ids_of(writable.get_list("v", "m", -1)), (std::vector<std::string>{"kept"}));
}

TEST_F(CameraProfileStorage, WritableStorageFillsMissingHashes) {
  { ProfileStorage writable(dir_.path().string(), false); }
  nlohmann::json json;
  profile("unhashed", "v", "m", "f").dump(json);
  // A row with hash 0: the look-up by id misses it until the hash is filled.
  insert_raw_profile("unhashed", 0, profile::encode_msgpack(json));
  EXPECT_EQ(ProfileStorage(dir_.path().string(), true).get_by_id("unhashed", -1).error().value(), 502);

  { ProfileStorage writable(dir_.path().string(), false); }
  EXPECT_EQ(ProfileStorage(dir_.path().string(), true).get_by_id("unhashed", -1)->id, "unhashed");
}

}  // namespace
}  // namespace morvalen::platform::camera
