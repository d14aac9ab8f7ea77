/*
 * Exercises the film profile storage, and at one point the print storage, against a SQLite file in
 * a temporary folder. Unlike the camera storage, each id can hold several revisions as rows, with
 * is_actual and db_version deciding which rows a look-up sees and ordered_index numbering the
 * published rows for listing by position. Opening a writable storage brings an older file to the
 * current schema once per file and process, and checks rows against their LUT files, marking rows
 * whose file is gone or lies outside the folder and reading missing expand settings from the file.
 * The fixture unsets the test-mode variable and creates each record's LUT file before adding it.
 */
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <tuple>

#include "FilmStorageTestSupport.h"
#include "StorageTestSupport.h"
#include "common/StringHash.h"
#include "src/film/ProfileStorage.h"
#include "support/LutContainerWriter.h"
#include "support/LutFile.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace morvalen::platform::film {
namespace {

using common::profile::ProfileInfo;
using test::film_record;

// Unlike the camera storage, the film storage reads this variable at every listing, not when it is
// built.
constexpr const char* test_mode_variable = "MORVALEN_TEST_MODE_PROFILES";

class FilmProfileStorage : public ::testing::Test {
protected:
  FilmProfileStorage() : no_test_mode_(test_mode_variable, std::nullopt) {}

  std::string dir() const { return dir_.path().string(); }
  // Defaults to the film file; other names reach the print storage's file.
  std::string db_path(const char* file = "film_profiles_1_3.db") const { return dir_ / file; }
  SQLite::Database raw(const char* file = "film_profiles_1_3.db") const {
    return SQLite::Database(db_path(file), SQLite::OPEN_READWRITE);
  }
  // The condition is pasted into the SQL as it stands.
  int count(const std::string& where) const {
    return raw().execAndGet("SELECT count(*) FROM profiles WHERE " + where).getInt();
  }
  // Adds the records through a writable storage, each with its LUT file.
  void add_all(ProfileStorage& storage, std::initializer_list<ProfileInfo> records) {
    for (const auto& record : records) {
      test::touch_lut(dir_.path(), record.local_path);
      ASSERT_FALSE(storage.add(record, false)) << record.id;
    }
  }

  test::ScopedEnv no_test_mode_;
  test::TempDir dir_;
};

TEST_F(FilmProfileStorage, WritableStorageCreatesTheDeclaredSchema) {
  ProfileStorage writable(dir(), false);
  const auto schema = test::sqlite3_schema(db_path());
  auto tables = test::schema_names(schema, "TABLE");
  // SQLite creates sqlite_sequence on its own for the AUTOINCREMENT "index" column, so it is not
  // part of the declared schema.
  std::erase(tables, "sqlite_sequence");
  EXPECT_EQ(tables, (std::vector<std::string>{"profiles", "time_keys", "instance"}));
  auto indexes = test::schema_names(schema, "INDEX");
  std::ranges::sort(indexes);
  EXPECT_EQ(indexes, (std::vector<std::string>{"idx_instance", "idx_instance_hash", "idx_profiles_actual",
                                               "idx_profiles_table_db_version", "idx_profiles_table_hash",
                                               "idx_profiles_table_id", "idx_profiles_table_ordered_index",
                                               "idx_time_keys_time"}));
  EXPECT_NE(schema.find("\"index\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL"), std::string::npos);
  EXPECT_NE(schema.find("\"is_actual\" INTEGER NOT NULL DEFAULT (1)"), std::string::npos);
  EXPECT_NE(schema.find("\"is_video_enabled\" INTEGER NOT NULL DEFAULT (1)"), std::string::npos);
  // One row per revision of an id, which lets RevisionsAndRewriting keep two revisions of "kodak".
  EXPECT_NE(schema.find("CREATE UNIQUE INDEX \"idx_profiles_table_id\" ON \"profiles\" "
                        "(\"id\", \"revision\")"),
            std::string::npos);
}

TEST_F(FilmProfileStorage, AddedProfilesReadBackThroughAReadOnlyStorage) {
  ProfileStorage writable(dir(), false);
  const auto kodak = film_record("kodak", 3);
  add_all(writable, {film_record("zeiss", 1), kodak, film_record("agfa", 1, /*published=*/false),
                     film_record("ilford", 1, true, /*video=*/false)});

  const ProfileStorage storage(dir());
  ASSERT_TRUE(storage.get_by_id("kodak", -1));
  EXPECT_EQ(*storage.get_by_id("kodak", -1), kodak);
  EXPECT_EQ(*storage.get_by_hash(string_hash("kodak"), 36), kodak);
  // The unpublished "agfa" is found by id, but below get_ids leaves it out, together with the
  // video-disabled "ilford".
  EXPECT_EQ(storage.get_by_id("agfa", -1)->id, "agfa");  // look-ups ignore publication
  EXPECT_EQ(storage.get_ids(), (std::vector<std::string>{"kodak", "zeiss"}));

  // Test mode is read at every listing.
  test::ScopedEnv test_mode(test_mode_variable, "1");
  // storage was built before the variable was set and now lists "agfa"; "ilford" stays out.
  EXPECT_EQ(storage.get_ids(), (std::vector<std::string>{"agfa", "kodak", "zeiss"}));
}

TEST_F(FilmProfileStorage, RevisionsAndRewriting) {
  ProfileStorage writable(dir(), false);
  add_all(writable, {film_record("kodak", 5)});
  // Revision 3 below the stored 5 without the second argument true: nothing is written.
  ASSERT_FALSE(writable.add(film_record("kodak", 3), false));  // older: kept as it is
  EXPECT_EQ(count("id = 'kodak'"), 1);
  // With true the older revision gets its own row, but look-ups still return revision 5.
  ASSERT_FALSE(writable.add(film_record("kodak", 3), true));  // forced: written beside revision 5
  EXPECT_EQ(count("id = 'kodak'"), 2);
  EXPECT_EQ(writable.get_by_id("kodak", -1)->revision, 5);  // the highest revision wins

  auto same = film_record("kodak", 5);
  same.caption = "not written";
  // Same revision with only the caption changed: the row is left as it was.
  ASSERT_FALSE(writable.add(same, false));
  EXPECT_EQ(writable.get_by_id("kodak", -1)->caption, "caption kodak");
  same.is_published = false;  // a change of publication is written
  // The publication flag differs, so the whole record is written, caption included.
  ASSERT_FALSE(writable.add(same, false));
  EXPECT_EQ(writable.get_by_id("kodak", -1)->caption, "not written");
  // A row of db_version 35 is also rewritten by an add of the same revision.
  raw().exec("UPDATE profiles SET db_version = 35");  // so is an old row format
  same.caption = "rewritten";
  ASSERT_FALSE(writable.add(same, false));
  EXPECT_EQ(writable.get_by_id("kodak", -1)->caption, "rewritten");

  // A newer revision deletes both older rows and leaves one actual row of version 36.
  ASSERT_FALSE(writable.add(film_record("kodak", 7), false));  // a new revision replaces the older ones
  EXPECT_EQ(count("id = 'kodak'"), 1);
  EXPECT_EQ(count("id = 'kodak' AND revision = 7 AND db_version = 36 AND is_actual = 1"), 1);
}

TEST_F(FilmProfileStorage, ListingOrderNumbersTheRows) {
  ProfileStorage writable(dir(), false);
  // Added as c, a, hidden, b; positions follow the ids a, b, c and skip the unpublished "hidden".
  add_all(writable, {film_record("c", 1), film_record("a", 1), film_record("hidden", 1, false), film_record("b", 1)});
  const ProfileStorage storage(dir());
  for (const auto& [id, position] : {std::pair{"a", 0}, {"b", 1}, {"c", 2}}) {
    EXPECT_EQ(storage.get_index(film_record(id, 1)), position) << id;
    EXPECT_EQ(storage.get_by_index(position, -1)->id, id);
  }
  // An id that is not stored gives -1; a position past the end gives the not-found error.
  EXPECT_EQ(storage.get_index(film_record("nobody", 1)), -1);
  const auto missing = storage.get_by_index(7, -1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().value(), 502);
  EXPECT_EQ(missing.error().message(), "Film profile has not been found...");
}

TEST_F(FilmProfileStorage, OnlyActualRowsOfTheVersionAreFound) {
  ProfileStorage writable(dir(), false);
  add_all(writable, {film_record("gone", 1), film_record("old", 1), film_record("kept", 1)});
  // is_actual 0 hides the row from look-ups and listings.
  raw().exec("UPDATE profiles SET is_actual = 0 WHERE id = 'gone'");
  // A row of db_version -2 is not found by a look-up with -1.
  raw().exec("UPDATE profiles SET db_version = -2 WHERE id = 'old'");
  const ProfileStorage storage(dir());
  for (const char* id : {"gone", "old", "nobody"}) {
    const auto result = storage.get_by_id(id, -1);
    ASSERT_FALSE(result) << id;
    EXPECT_EQ(result.error().value(), 502);
    EXPECT_EQ(result.error().message(), "Film profile has not been found...");
  }
  EXPECT_EQ(storage.get_by_id("kept", -1)->id, "kept");
  // The version must match: 37 misses a row found under -1.
  EXPECT_FALSE(storage.get_by_id("kept", 37));
  EXPECT_EQ(storage.get_ids(), (std::vector<std::string>{"kept"}));
}

TEST_F(FilmProfileStorage, ReadOnlyStorageNeverCreatesOrChangesTheFile) {
  {
    // With no file, look-ups return 400 with SQLite's message, listings come back empty, and
    // nothing is created.
    const ProfileStorage missing(dir());
    const auto result = missing.get_by_id("kodak", -1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().value(), 400);
    EXPECT_EQ(result.error().message(), "unable to open database file");
    EXPECT_TRUE(missing.get_ids().empty());
    EXPECT_FALSE(std::filesystem::exists(db_path()));
  }
  { SQLite::Database(db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE).exec("CREATE TABLE other (x)"); }
  EXPECT_EQ(ProfileStorage(dir()).get_by_id("kodak", -1).error().message(), "no such table: profiles");

  std::filesystem::remove(db_path());
  {
    ProfileStorage writable(dir(), false);
    add_all(writable, {film_record("kodak", 1)});
  }
  ProfileStorage read_only(dir(), true);
  const auto before = test::file_bytes(db_path());
  // Refused with 504 even with true as the second argument, and the file bytes stay unchanged.
  const Error refused = read_only.add(film_record("fuji", 1), true);
  EXPECT_EQ(refused.value(), 504);
  EXPECT_EQ(refused.message(), "Profile db is read only");
  EXPECT_TRUE(read_only.get_by_id("kodak", -1));
  EXPECT_EQ(read_only.get_ids().size(), 1u);
  EXPECT_EQ(test::file_bytes(db_path()), before);
}

TEST_F(FilmProfileStorage, DamagedRowsAndEscapingPathsAreNotProfiles) {
  ProfileStorage writable(dir(), false);
  auto escaping = film_record("escaping", 1);
  escaping.local_path = "/../outside.mlut";
  add_all(writable, {film_record("good", 1), escaping});
  {
    auto db = raw();
    // Only the columns without a default are given; the blobs are bytes that cannot be read as
    // records.
    SQLite::Statement insert(db,
                             "INSERT INTO profiles (ordered_index, updated_at, id, caption, hash, revision, data) "
                             "VALUES (0, 0, ?1, ?1, ?2, 1, ?3)");
    for (const auto& [id, data] : {std::pair<std::string, std::vector<std::uint8_t>>{"broken", {0x82, 0xa2}},
                                   {"deep", std::vector<std::uint8_t>(100000, 0x91)}}) {
      insert.bind(1, id);
      insert.bind(2, static_cast<std::int64_t>(string_hash(id)));
      insert.bind(3, data.data(), static_cast<int>(data.size()));
      insert.exec();
      // Clears the executed step so the statement can be bound and run again for the next row.
      insert.reset();
    }
  }
  const ProfileStorage storage(dir());
  for (const char* id : {"broken", "deep"}) {
    const auto result = storage.get_by_id(id, -1);
    ASSERT_FALSE(result) << id;
    EXPECT_EQ(result.error().value(), 400) << id;
    // Unreadable rows give error 400, while the escaping path gives the not-found 502.
    EXPECT_FALSE(result.error().message().empty());
  }
  EXPECT_EQ(storage.get_by_id("escaping", -1).error().value(), 502);
  EXPECT_EQ(storage.get_by_id("good", -1)->id, "good");

  // The listing holds only what a look-up by id returns; the damaged rows are unpublished, so
  // they are listed at all only in test mode.
  EXPECT_EQ(storage.get_ids(), std::vector<std::string>{"good"});
  const test::ScopedEnv test_mode(test_mode_variable, "1");
  // Unlike the camera storage, whose listing empties on one unreadable row, the film listing drops
  // the damaged rows and keeps "good".
  EXPECT_EQ(storage.get_ids(), std::vector<std::string>{"good"});
}

// SQLite's words for a damaged schema quote the names and statements the file holds: the error
// shows them escaped.
TEST_F(FilmProfileStorage, ADamagedSchemaIsQuotedEscaped) {
  {
    ProfileStorage writable(dir(), false);
    add_all(writable, {film_record("good", 1)});
  }
  {
    auto db = raw();
    // writable_schema lets sqlite_master be written directly, so a schema entry SQLite cannot
    // parse can be planted.
    db.exec("PRAGMA writable_schema=ON");
    SQLite::Statement insert(db, "INSERT INTO sqlite_master VALUES ('table', ?1, ?1, 0, ?2)");
    // The name and statement hold control bytes and bytes that are not valid UTF-8.
    insert.bind(1, "\x1b[7mX\x07");
    insert.bind(2, "CREATE TABLE \x9b[2J \xc0\xaf");
    insert.exec();
  }
  // The whole file fails to open, so even the intact row "good" is not returned.
  const auto result = ProfileStorage(dir()).get_by_id("good", -1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().value(), 400);
  EXPECT_EQ(result.error().message(),
            "malformed database schema (\\x1b[7mX\\x07) - unrecognized token: \"[2J \\xc0\\xaf\"");
}

TEST_F(FilmProfileStorage, PrintAndFilmStoragesUseTheirOwnFiles) {
  print::ProfileStorage print_writable(dir(), false);
  ProfileStorage film_writable(dir(), false);
  // Print and film storages in one folder write separate files, and a film look-up misses the
  // print id.
  add_all(print_writable, {film_record("print-2383", 1)});
  add_all(film_writable, {film_record("film-5219", 1)});
  EXPECT_TRUE(std::filesystem::exists(db_path("print_profiles_1_3.db")));

  const print::ProfileStorage prints(dir(), true);
  const ProfileStorage films(dir());
  EXPECT_EQ(prints.get_ids(), (std::vector<std::string>{"print-2383"}));
  EXPECT_EQ(films.get_ids(), (std::vector<std::string>{"film-5219"}));
  EXPECT_EQ(films.get_by_id("print-2383", -1).error().value(), 502);
}

TEST_F(FilmProfileStorage, SchemaIsSynchronisedOncePerFileAndKeepsOldRows) {
  const auto kodak = film_record("kodak", 2);
  test::touch_lut(dir_.path(), kodak.local_path);
  {
    // A file of an older layout: no colour or film type, no key-frame tables.
    SQLite::Database db(db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // A layout lacking color_type, film_type and is_video_enabled, with one row at ordered_index
    // 5.
    db.exec(
        "CREATE TABLE profiles (\"index\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, ordered_index INTEGER "
        "NOT NULL, updated_at INTEGER NOT NULL, id TEXT NOT NULL, caption TEXT NOT NULL, hash INTEGER NOT NULL, "
        "revision INTEGER NOT NULL, is_actual INTEGER NOT NULL DEFAULT (1), data BLOB NOT NULL, db_version "
        "INTEGER NOT NULL DEFAULT (0), is_published INTEGER NOT NULL DEFAULT (0))");
    nlohmann::json json;
    kodak.dump(json);
    // The blob is plain MessagePack of the dumped JSON, which the storage reads back as an equal
    // record.
    const auto data = nlohmann::json::to_msgpack(json);
    SQLite::Statement insert(db,
                             "INSERT INTO profiles (ordered_index, updated_at, id, caption, hash, revision, data, "
                             "db_version, is_published) VALUES (5, 1, 'kodak', 'k', ?1, 2, ?2, 36, 1)");
    insert.bind(1, static_cast<std::int64_t>(string_hash("kodak")));
    insert.bind(2, data.data(), static_cast<int>(data.size()));
    insert.exec();
  }
  { ProfileStorage writable(dir(), false); }
  // Synchronising adds the missing columns with their defaults and renumbers ordered_index from 5
  // to 0.
  EXPECT_EQ(count("is_video_enabled = 1 AND color_type = 0 AND film_type = 0 AND ordered_index = 0"), 1);
  EXPECT_EQ(*ProfileStorage(dir()).get_by_id("kodak", -1), kodak);

  // The file was synchronised in this process already: a second writable storage leaves it be.
  raw().exec("DROP TABLE time_keys");
  { ProfileStorage writable(dir(), false); }
  EXPECT_FALSE(raw().tableExists("time_keys"));
}

TEST_F(FilmProfileStorage, CheckMarksRowsWhoseLutFileIsGone) {
  const auto storage_dir = dir_.path() / "storage";
  std::filesystem::create_directories(storage_dir);
  const auto present = film_record("present", 1);
  const auto removed = film_record("removed", 1);
  auto escaping = film_record("escaping", 1);
  escaping.local_path = "/../outside.mlut";
  // The escaping row's file exists and is readable, so only its place outside the folder marks it.
  std::ofstream(dir_.path() / "outside.mlut") << "lut";  // readable, but outside the storage folder
  {
    ProfileStorage writable(storage_dir.string(), false);
    for (const auto& record : {present, removed, escaping}) {
      test::touch_lut(storage_dir, record.local_path);
      ASSERT_FALSE(writable.add(record, false));
    }
  }
  std::filesystem::remove(storage_dir.string() + removed.local_path);
  { ProfileStorage writable(storage_dir.string(), false); }

  SQLite::Database db(storage_dir / "film_profiles_1_3.db", SQLite::OPEN_READONLY);
  SQLite::Statement rows(db, "SELECT id, is_actual, ordered_index FROM profiles ORDER BY id");
  std::vector<std::tuple<std::string, int, int>> seen;
  while (rows.executeStep()) {
    seen.emplace_back(rows.getColumn(0).getString(), rows.getColumn(1).getInt(), rows.getColumn(2).getInt());
  }
  // "escaping" and "removed" are marked not actual; "present" stays actual.
  EXPECT_EQ(seen,
            (std::vector<std::tuple<std::string, int, int>>{{"escaping", 0, 0}, {"present", 1, 0}, {"removed", 0, 2}}));

  // A row that lost its file stays out even when the file comes back.
  test::touch_lut(storage_dir, removed.local_path);
  { ProfileStorage writable(storage_dir.string(), false); }
  EXPECT_FALSE(ProfileStorage(storage_dir.string()).get_by_id("removed", -1));
}

TEST_F(FilmProfileStorage, CheckReadsMissingExpandSettingsFromTheLutFile) {
  const auto with_unread_expand = [](const std::string& id) {
    auto record = film_record(id, 4);
    // An expand mode of -1 marks the expand settings as not yet read from the LUT file.
    record.expand_mode = -1;
    record.expand_impact = 0.0f;
    return record;
  };
  const auto unread = with_unread_expand("unread");
  const auto defaults = with_unread_expand("defaults");
  const auto damaged = with_unread_expand("damaged");
  const auto known = film_record("known", 1);
  {
    ProfileStorage writable(dir(), false);
    add_all(writable, {unread, defaults, damaged, known});
  }
  using test::LutContainerWriter;
  const auto container = [&](const common::profile::ProfileInfo& record) {
    return LutContainerWriter(LutContainerWriter::Kind::film).attribute("nsid", record.id);
  };
  container(unread)
      .attribute("nsexpandBlendingMode", "2")
      .attribute("nsexpandImpact", "0.5")
      .write(dir() + unread.local_path);
  // A container without expand attributes gives mode 0 and impact 1.0.
  container(defaults).write(dir() + defaults.local_path);
  container(known).attribute("nsexpandBlendingMode", "3").write(dir() + known.local_path);
  // An unreadable file leaves the row listed with mode -1, to be read at a later check.
  std::ofstream(dir() + damaged.local_path) << "not a container";

  { ProfileStorage writable(dir(), false); }
  const ProfileStorage storage(dir());
  auto expected_unread = unread;
  expected_unread.expand_mode = 2;
  expected_unread.expand_impact = 0.5f;
  EXPECT_EQ(*storage.get_by_id("unread", -1), expected_unread);
  EXPECT_EQ(storage.get_by_id("defaults", -1)->expand_mode, 0);
  EXPECT_EQ(storage.get_by_id("defaults", -1)->expand_impact, 1.0f);
  EXPECT_EQ(storage.get_by_id("damaged", -1)->expand_mode, -1);  // still listed, still unread
  // Its mode was already set by the add, so the 3 in its container is never read.
  EXPECT_EQ(storage.get_by_id("known", -1)->expand_mode, 1);     // never read again
  EXPECT_EQ(storage.get_ids(), (std::vector<std::string>{"damaged", "defaults", "known", "unread"}));
}

}  // namespace
}  // namespace morvalen::platform::film
