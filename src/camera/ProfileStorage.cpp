/*
 * Implements the camera profile catalogue on SQLite. Every public call passes a lambda to list,
 * find or write, which take the storage's mutex, open a fresh connection through connect, and
 * report failures through log_failure with the caller's source location. Writes run in one
 * transaction, and add and update_references end by deriving the publication flags of vendors,
 * formats and models from the profiles table through publish. The schema is synchronised on the
 * first writable connection, and a writable storage fills in zero hashes while it is being built.
 * test_mode_ is bound into every publication filter, so one flag widens every read.
 */
#include "src/camera/ProfileStorage.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <source_location>

#include "common/FileUtils.h"
#include "common/Log.h"
#include "common/StringHash.h"
#include "common/TimeUtils.h"
#include "src/camera/ProfileTables.h"
#include "src/database/Connection.h"
#include "src/database/Failure.h"
#include "src/database/Operation.h"
#include "src/database/Rows.h"
#include "src/database/SchemaOnce.h"

namespace morvalen::platform::camera {

namespace {

using morvalen::camera::Format;
using morvalen::camera::Model;
using morvalen::camera::ProfileInfo;
using morvalen::camera::Vendor;

constexpr const char* db_file_name = "camera_profile_1_3.db";
constexpr const char* not_found_message = "Camera profile has not been found...";
constexpr const char* format_not_found_message = "Canera profile has not been found...";

// A function-local static, so one SchemaOnce is built on first use and shared by every storage in
// the process.
database::SchemaOnce& schema_once() {
  static database::SchemaOnce once;
  return once;
}

// The default argument is evaluated at the call site, so `where` names the caller; only standard
// exceptions get the location appended, and other failures log just their text.
void log_failure(const database::Failure& failure, const std::source_location where = std::source_location::current()) {
  if (failure.standard) {
    log::error(true, " **** camera::ProfileStorage Error: %s %s:%i", failure.text.c_str(), where.file_name(),
               static_cast<int>(where.line()));
  } else {
    log::error(true, " **** camera::ProfileStorage Error: %s", failure.text.c_str());
  }
}

using database::decode_all;
using database::first_profile;
using database::stored_hash;

}  // namespace

// test_mode_ reads the environment once here, so setting the variable later does not affect this
// storage.
ProfileStorage::ProfileStorage(const std::string& storage_dir, bool read_only)
    : read_only_(read_only),
      storage_dir_(storage_dir),
      db_path_(storage_dir + "/" + db_file_name),
      test_mode_(std::getenv("MORVALEN_TEST_MODE_PROFILES") != nullptr) {
  // A nonzero result of the readability check is only logged, and construction continues.
  if (platform::access(storage_dir_, R_OK)) {
    const auto where = std::source_location::current();
    log::error(true, " **** camera::ProfileStorage Error: %s %s %s:%i", "storage container dir is not created",
               storage_dir_.c_str(), where.file_name(), static_cast<int>(where.line()));
  }
  // Runs before any caller can reach the storage, so rows stored with hash 0 become reachable by
  // get_by_id and get_by_hash; a read-only storage skips this, and such rows stay at hash 0.
  if (!read_only_) fill_missing_hashes();
}

SQLite::Database ProfileStorage::connect() const {
  auto db = database::open_database(db_path_, read_only_);
  if (!read_only_) {
    // Only writable connections may create or alter the file; the schema step runs once for this
    // path and uses the current time as the updated_at default.
    schema_once().run(db_path_, [&] {
      try {
        database::sync_schema(db, camera_schema(time::now_utc()));
      } catch (...) {
        log::error(true, " **** camera::ProfileStorage sync schema error: %s",
                   database::current_failure().text.c_str());
      }
    });
  }
  return db;
}

template <typename Operation>
auto ProfileStorage::list(Operation&& operation, std::source_location where) const {
  // The lock covers connect as well as the query, so two operations of one storage never hold
  // connections at the same time.
  std::lock_guard lock(mutex_);
  // The default `where` was taken where the public method called list, so the log points at that
  // method rather than at this template.
  return database::list_operation([this] { return connect(); }, std::forward<Operation>(operation),
                                  [where](const database::Failure& failure) { log_failure(failure, where); });
}

template <typename Operation>
expected<ProfileInfo> ProfileStorage::find(Operation&& operation, std::source_location where) const {
  std::lock_guard lock(mutex_);
  return database::find_operation([this] { return connect(); }, std::forward<Operation>(operation),
                                  [where](const database::Failure& failure) { log_failure(failure, where); });
}

template <typename Operation>
Error ProfileStorage::write(Operation&& operation, std::source_location where) {
  std::lock_guard lock(mutex_);
  return database::write_operation(
      read_only_, [this] { return connect(); },
      [&](SQLite::Database& db) {
        // If operation throws, the transaction is destroyed uncommitted and rolled back, so a
        // failed write leaves no partial rows.
        SQLite::Transaction transaction(db);
        operation(db);
        transaction.commit();
      },
      [where](const database::Failure& failure) { log_failure(failure, where); });
}

// Gives every profile row of this or an older row format whose hash is still 0 the hash of its id,
// so lookups by id and hash reach it.
void ProfileStorage::fill_missing_hashes() {
  try {
    auto db = connect();
    std::vector<std::string> ids;
    {
      // The ids are gathered and this query is closed before the transaction opens, so no update
      // runs while the select is still stepping.
      SQLite::Statement query(db, "SELECT id FROM profiles WHERE hash = 0 AND db_version <= ?1 ORDER BY caption ASC");
      query.bind(1, camera_db_version);
      while (query.executeStep()) ids.push_back(query.getColumn(0).getString());
    }
    SQLite::Transaction transaction(db);
    SQLite::Statement update(db, "UPDATE profiles SET hash = ?1 WHERE id = ?2");
    for (const auto& id : ids) {
      // Bound through stored_hash, the same form get_by_hash binds, so the stored value matches
      // later lookups.
      update.bind(1, stored_hash(string_hash(id)));
      update.bind(2, id);
      update.exec();
      update.reset();
    }
    transaction.commit();
  } catch (...) {
    // A failure is only logged: the transaction rolls back, the rows keep hash 0, and the
    // constructor goes on.
    log_failure(database::current_failure());
  }
}

std::vector<Vendor> ProfileStorage::get_vendors() const {
  return list([&](SQLite::Database& db) {
    // ?1 is the test flag: bound true it makes the condition hold for every row, so test mode also
    // lists unpublished vendors; bound false, only rows with is_published = 1 pass.
    SQLite::Statement query(db, "SELECT data FROM vendors WHERE (?1 OR is_published = 1) ORDER BY name ASC");
    query.bind(1, test_mode_);
    return decode_all<Vendor>(query);
  });
}

std::vector<Model> ProfileStorage::get_models(const std::string& vendor_id) const {
  return list([&](SQLite::Database& db) {
    SQLite::Statement query(
        db, "SELECT data FROM models WHERE (?1 OR is_published = 1) AND vendor_id = ?2 ORDER BY name ASC");
    query.bind(1, test_mode_);
    query.bind(2, vendor_id);
    return decode_all<Model>(query);
  });
}

std::vector<std::string> ProfileStorage::get_ids() const {
  return list([&](SQLite::Database& db) {
    SQLite::Statement query(
        db, "SELECT data FROM profiles WHERE (?1 OR is_published = 1) AND is_video_enabled = 1 ORDER BY caption ASC");
    query.bind(1, test_mode_);
    std::vector<std::string> ids;
    // The ids are taken from the decoded data blobs, not from the id column.
    for (auto& profile : decode_all<ProfileInfo>(query)) ids.push_back(std::move(profile.id));
    return ids;
  });
}

std::vector<ProfileInfo> ProfileStorage::get_list(const std::string& vendor_id, const std::string& model_id,
                                                  std::int32_t min_db_version) const {
  return list([&](SQLite::Database& db) {
    SQLite::Statement query(db,
                            "SELECT data FROM profiles WHERE (?1 OR is_published = 1) AND vendor_id = ?2 "
                            "AND model_id = ?3 AND is_video_enabled = 1 AND db_version >= ?4 ORDER BY caption ASC");
    query.bind(1, test_mode_);
    query.bind(2, vendor_id);
    query.bind(3, model_id);
    // Rows written by add carry db_version 36, so a min_db_version of 36 or lower keeps them and
    // 37 filters them all out.
    query.bind(4, min_db_version);
    return decode_all<ProfileInfo>(query);
  });
}

expected<ProfileInfo> ProfileStorage::get_by_hash(std::uint64_t hash, std::int32_t min_db_version) const {
  return find([&](SQLite::Database& db) {
    SQLite::Statement query(
        db, "SELECT data FROM profiles WHERE hash = ?1 AND (?2 OR is_published = 1) AND db_version >= ?3 LIMIT 1");
    // Looks the row up through the hash index; LIMIT 1 returns a single row even when several rows
    // share one hash.
    query.bind(1, stored_hash(hash));
    query.bind(2, test_mode_);
    query.bind(3, min_db_version);
    return first_profile<ProfileInfo>(query, not_found_message);
  });
}

expected<ProfileInfo> ProfileStorage::get_by_id(const std::string& id, std::int32_t min_db_version) const {
  // Hashes the id with the same string_hash that add stores, so the lookup goes through the hash
  // column rather than the id column.
  return get_by_hash(string_hash(id), min_db_version);
}

expected<ProfileInfo> ProfileStorage::get_by_format_id(const std::string& format_id,
                                                       std::int32_t min_db_version) const {
  return find([&](SQLite::Database& db) {
    SQLite::Statement query(
        db, "SELECT data FROM profiles WHERE format_id = ?1 AND (?2 OR is_published = 1) AND db_version >= ?3 LIMIT 1");
    query.bind(1, format_id);
    query.bind(2, test_mode_);
    query.bind(3, min_db_version);
    // Filters format_id directly, and a miss reports format_not_found_message instead of the id
    // lookup's message.
    return first_profile<ProfileInfo>(query, format_not_found_message);
  });
}

Error ProfileStorage::add(const ProfileInfo& profile, bool /*force*/) {
  return write([&](SQLite::Database& db) {
    // ProfileTable stamps db_version 36 and the id's hash; the publication and video flags and
    // updated_at come from the record unchanged.
    const ProfileTable row(profile);
    // OR REPLACE first deletes any row that clashes on the id key or on the unique vendor, model
    // and format index, so one row remains per id and per combination.
    SQLite::Statement insert(
        db,
        "INSERT OR REPLACE INTO profiles (id, hash, caption, is_published, is_video_enabled, "
        "is_photo_enabled, db_version, updated_at, vendor_id, model_id, format_id, revision, data) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    insert.bind(1, row.id);
    insert.bind(2, stored_hash(row.hash));
    insert.bind(3, row.caption);
    insert.bind(4, row.is_published);
    insert.bind(5, row.is_video_enabled);
    insert.bind(6, row.is_photo_enabled);
    insert.bind(7, row.db_version);
    insert.bind(8, row.updated_at);
    insert.bind(9, row.vendor_id);
    insert.bind(10, row.model_id);
    insert.bind(11, row.format_id);
    insert.bind(12, row.revision);
    insert.bind(13, row.data.data(), static_cast<int>(row.data.size()));
    insert.exec();
    // Clearing pass, then publishing pass. The vendor and its formats drop to 0 if the vendor has
    // an unpublished video profile, then rise to 1 if it has a published one, so published wins.
    // Example: one unpublished and one published profile leave the vendor at 1. A vendor with no
    // video profiles is left untouched.
    update_is_published_vendors(db, false, profile.vendor_id);
    update_is_published_vendors(db, true, profile.vendor_id);
    // Models get the same two passes, but without the video-enabled condition.
    update_is_published_models(db, false, profile.model_id);
    update_is_published_models(db, true, profile.model_id);
  });
}

namespace {

// The literal 0 leaves each new reference unpublished until the publish passes of
// update_references set its flag.
constexpr const char* insert_vendor_sql =
    "INSERT OR IGNORE INTO vendors (id, name, is_published, updated_at, data) VALUES (?1, ?2, 0, ?3, ?4)";
// vendor_id takes ?5, the last parameter bound, because insert_reference binds ?5 only for rows
// that have a vendor.
constexpr const char* insert_model_sql =
    "INSERT OR IGNORE INTO models (id, name, vendor_id, is_published, updated_at, data) "
    "VALUES (?1, ?2, ?5, 0, ?3, ?4)";
constexpr const char* insert_format_sql =
    "INSERT OR IGNORE INTO formats (id, name, vendor_id, is_published, updated_at, data) "
    "VALUES (?1, ?2, ?5, 0, ?3, ?4)";

// Inserts one unpublished reference row unless a row of its id is already there, so the first of
// several records with one id wins. Models and formats also bind their vendor as ?5.
template <typename Row>
void insert_reference(SQLite::Database& db, const char* sql, const Row& row) {
  SQLite::Statement insert(db, sql);
  insert.bind(1, row.id);
  insert.bind(2, row.name);
  insert.bind(3, row.updated_at);
  insert.bind(4, row.data.data(), static_cast<int>(row.data.size()));
  // Decided at compile time: VendorTable has no vendor_id, so vendor rows never bind ?5, which
  // their statement does not have.
  if constexpr (requires { row.vendor_id; }) insert.bind(5, row.vendor_id);
  insert.exec();
}

}  // namespace

Error ProfileStorage::update_references(const morvalen::camera::References& references) {
  return write([&](SQLite::Database& db) {
    // All three tables are emptied inside the same transaction, so an exception later in this
    // lambda brings the old references back.
    db.exec("DELETE FROM vendors; DELETE FROM models; DELETE FROM formats");
    for (const auto& vendor : references.camera_vendors) {
      VendorTable row;
      row.set_vendor(vendor);
      insert_reference(db, insert_vendor_sql, row);
    }
    for (const auto& model : references.camera_models) {
      insert_reference(db, insert_model_sql, ModelTable(model));
    }
    for (const auto& format : references.camera_formats) {
      insert_reference(db, insert_format_sql, FormatTable(format));
    }
    // Finds the formats of published profiles that have no row in formats, then unpublishes every
    // profile using those formats, published or not.
    db.exec(
        "UPDATE profiles SET is_published = 0 WHERE format_id IN (SELECT format_id FROM profiles "
        "WHERE is_published = 1 AND format_id NOT IN (SELECT id FROM formats))");
    // Only the publishing pass is needed, because every reference row was just inserted with 0;
    // the empty id widens it to every vendor and model that has a published profile.
    update_is_published_vendors(db, true, {});
    update_is_published_models(db, true, {});
  });
}

namespace {

// Sets the publication flag, for each id that `select` returns (?1 the flag, ?2 the test mode,
// ?3 the id it is restricted to, or ''), in the rows that each of `updates` names (?1 the flag,
// ?2 the id). A failure is logged.
void publish(SQLite::Database& db, bool published, bool test_mode, const std::string& restriction, const char* select,
             std::initializer_list<const char*> updates) {
  // Errors are logged here and not rethrown, so the enclosing write still commits the rows written
  // before this step.
  try {
    std::vector<std::string> ids;
    {
      SQLite::Statement query(db, select);
      query.bind(1, published);
      query.bind(2, test_mode);
      query.bind(3, restriction);
      while (query.executeStep()) ids.push_back(query.getColumn(0).getString());
    }
    // Each update is prepared once and reset after each run, so it can be rebound for the next id.
    std::vector<SQLite::Statement> statements;
    for (const char* sql : updates) statements.emplace_back(db, sql);
    for (const auto& id : ids) {
      for (auto& update : statements) {
        update.bind(1, published);
        update.bind(2, id);
        update.exec();
        update.reset();
      }
    }
  } catch (...) {
    log_failure(database::current_failure());
  }
}

}  // namespace

void ProfileStorage::update_is_published_vendors(SQLite::Database& db, bool published, const std::string& vendor_id) {
  // Keeps a read-only storage from writing even when these public steps are called directly.
  if (read_only_) return;
  // In test mode ?2 makes every video profile count in both passes, so the publishing pass sets
  // all their vendors to 1; each vendor's flag is also copied to all of its formats.
  publish(db, published, test_mode_, vendor_id,
          "SELECT DISTINCT vendor_id FROM profiles WHERE (?2 OR is_published = ?1) "
          "AND is_video_enabled = 1 AND (?3 = '' OR vendor_id = ?3)",
          {"UPDATE vendors SET is_published = ?1 WHERE id = ?2",
           "UPDATE formats SET is_published = ?1 WHERE vendor_id = ?2"});
}

void ProfileStorage::update_is_published_models(SQLite::Database& db, bool published, const std::string& model_id) {
  if (read_only_) return;
  // Same shape as for vendors, but profiles count whether or not video is enabled, and only the
  // models table is updated.
  publish(db, published, test_mode_, model_id,
          "SELECT DISTINCT model_id FROM profiles WHERE (?2 OR is_published = ?1) AND (?3 = '' OR model_id = ?3)",
          {"UPDATE models SET is_published = ?1 WHERE id = ?2"});
}

}  // namespace morvalen::platform::camera
