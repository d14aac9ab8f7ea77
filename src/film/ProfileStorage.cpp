/*
 * Keeps film profiles in an SQLite file, and print profiles in another through the print subclass;
 * each profiles row holds a MessagePack record next to the columns that listings filter on. Each
 * operation opens its own connection with get_storage, and a writable storage checks its rows when
 * it is built. A write inserts a new revision, deletes older ones of the same id and renumbers
 * ordered_index to follow the listing; look-ups answer the newest actual revision of a hash.
 */
#include "src/film/ProfileStorage.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "common/FileUtils.h"
#include "common/Log.h"
#include "common/StringHash.h"
#include "common/TimeUtils.h"
#include "src/database/Connection.h"
#include "src/database/Failure.h"
#include "src/database/Savepoint.h"
#include "src/database/SchemaOnce.h"
#include "src/film/StorageOperations.h"
#include "src/film/StorageRows.h"
#include "src/profile/LocalPath.h"
#include "src/profile/MsgPack.h"

namespace morvalen::platform::film {

using common::profile::ProfileInfo;
using common::profile::ProfilesTable;

namespace {

// One registry for every storage in the process, built on first use; the film and print files are
// keyed by their own paths.
database::SchemaOnce& schema_once() {
  static database::SchemaOnce once;
  return once;
}

// The newest actual revision of the hash with db_version >= min_db_version, as look-ups answer.
expected<ProfileInfo> newest_profile(SQLite::Database& storage, std::uint64_t hash, int min_db_version) {
  // With actual revisions 3 and 5 of a hash, both meeting min_db_version, only the row of 5 is
  // decoded.
  SQLite::Statement query(storage,
                          "SELECT data FROM profiles WHERE hash = ?1 AND is_actual = 1 AND db_version >= ?2 "
                          "ORDER BY revision DESC LIMIT 1");
  query.bind(1, stored_hash(hash));
  query.bind(2, min_db_version);
  return first_profile(query);
}

// Whether get_by_id(id, -1) answers with a profile. A damaged record is not one; a failure of the
// database itself still fails the listing.
bool found_by_id(SQLite::Database& storage, const std::string& id) {
  // SQLite::Exception derives from std::runtime_error, so its clause must come first: database
  // errors still fail the listing, while any other standard exception drops only this id.
  try {
    return newest_profile(storage, string_hash(id), -1).has_value();
  } catch (const SQLite::Exception&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::vector<ProfilesTable> get_all(SQLite::Database& storage, bool video_only) {
  // Only whether the variable is set counts; when it is, unpublished rows are listed too.
  const bool test_mode = std::getenv("MORVALEN_TEST_MODE_PROFILES") != nullptr;
  SQLite::Statement query(storage, std::string("SELECT ") + profiles_columns +
                                       " FROM profiles WHERE is_actual = 1 AND db_version >= -1 "
                                       "AND (?1 = 0 OR is_video_enabled = 1) AND (?2 OR is_published = 1) "
                                       "ORDER BY id ASC");
  // A false video_only makes ?1 = 0 true, so every row passes the video test.
  query.bind(1, video_only);
  query.bind(2, test_mode);
  std::vector<ProfilesTable> rows;
  while (query.executeStep()) rows.push_back(read_profiles_row(query));
  return rows;
}

ProfileStorage::ProfileStorage(const std::string& storage_dir) : ProfileStorage(storage_dir, true) {}

ProfileStorage::ProfileStorage(const std::string& storage_dir, bool read_only)
    : ProfileStorage(storage_dir, "film_profiles_1_3.db", read_only) {}

ProfileStorage::ProfileStorage(const std::string& storage_dir, const std::string& file_name, bool read_only)
    : read_only_(read_only), storage_dir_(storage_dir), file_name_(file_name), db_path_(storage_dir + "/" + file_name) {
  try {
    // access answers nonzero when the folder cannot be read; this is only logged, and construction
    // goes on.
    if (platform::access(storage_dir_, R_OK)) {
      log::error(true, " **** ProfileStorage[%s] Error: %s %s %s:%i", file_name_.c_str(),
                 "storage container dir is not created", storage_dir_.c_str(), __FILE__, __LINE__);
    }
    if (!read_only_) {
      // check_profiles calls only forms that take no lock (get_storage, the unsafe_ look-up and
      // add, renumber), so holding mutex_ across it does not block on itself.
      std::unique_lock lock(mutex_);
      check_profiles();
    }
  } catch (...) {
    // A throw is logged here, so the storage is still built when its folder or file is unusable.
    log_failure(database::current_failure());
  }
}

void ProfileStorage::log_failure(const database::Failure& failure, std::source_location where) const {
  // Failures with standard set are logged with the caller's location; all others are logged by
  // their text alone.
  if (failure.standard) {
    log::error(true, " **** ProfileStorage[%s] Error: %s %s:%i", file_name_.c_str(), failure.text.c_str(),
               where.file_name(), static_cast<int>(where.line()));
  } else {
    log_failure_text(failure, where);
  }
}

void ProfileStorage::log_keys_failure(const database::Failure& failure, std::source_location where) const {
  if (failure.standard) {
    log::error(true, " **** film::ProfileStorage Error: %s %s:%i", failure.text.c_str(), where.file_name(),
               static_cast<int>(where.line()));
  } else {
    log::error(true, " **** film::ProfileStorage Error: %s", failure.text.c_str());
  }
}

void ProfileStorage::log_failure_text(const database::Failure& failure, std::source_location /*where*/) const {
  log::error(true, " **** ProfileStorage[%s] Error: %s", file_name_.c_str(), failure.text.c_str());
}

Error ProfileStorage::logged(const database::Failure& failure, FailureLog log, std::source_location where) const {
  (this->*log)(failure, where);
  return database::failed(failure);
}

SQLite::Database ProfileStorage::get_storage(bool sync) const {
  auto storage = database::open_database(db_path_, read_only_);
  // Schema synchronisation runs only for a writable storage asked to sync, at most once per path
  // per process, on the connection that is then returned.
  if (!read_only_ && sync) {
    schema_once().run(db_path_, [&] {
      log::print(" **** ProfileStorage sync schema: %s", db_path_.c_str());
      // The catch keeps the sync from throwing, as SchemaOnce requires; a failed sync is logged
      // and is not retried within this process.
      try {
        database::sync_schema(storage, film_schema());
      } catch (...) {
        log::error(true, " **** ProfileStorage sync schema error: %s", database::current_failure().text.c_str());
      }
    });
  }
  return storage;
}

std::vector<std::string> ProfileStorage::get_ids(int /*unused*/) const {
  std::unique_lock lock(mutex_);
  return unsafe_run(
      [&](SQLite::Database& storage) {
        std::vector<std::string> ids;
        for (auto& row : get_all(storage, listing_video_only_)) {
          // A listed row is kept only if get_by_id(id, -1) would answer a profile for it.
          if (found_by_id(storage, row.id)) ids.push_back(std::move(row.id));
        }
        return ids;
      },
      [&](const database::Failure&) {
        // Whatever the failure, the log reads unknown and the answer is an empty list.
        log::error(true, " **** ProfileStorage[%s] Error: %s", file_name_.c_str(), "unknown");
        return std::vector<std::string>();
      });
}

expected<ProfileInfo> ProfileStorage::get_by_id(const std::string& id, int min_db_version) const {
  std::unique_lock lock(mutex_);
  return unsafe_get_by_hash(string_hash(id), min_db_version);
}

expected<ProfileInfo> ProfileStorage::get_by_hash(std::uint64_t hash, int min_db_version) const {
  std::unique_lock lock(mutex_);
  return unsafe_get_by_hash(hash, min_db_version);
}

expected<ProfileInfo> ProfileStorage::unsafe_get_by_hash(std::uint64_t hash, int min_db_version) const {
  return unsafe_find([&](SQLite::Database& storage) { return newest_profile(storage, hash, min_db_version); });
}

expected<ProfileInfo> ProfileStorage::get_by_index(int ordered_index, int min_db_version) const {
  return find([&](SQLite::Database& storage) {
    // ordered_index is the listing position written by renumber, so index 0 is the first profile
    // in get_all's order.
    SQLite::Statement query(storage,
                            "SELECT data FROM profiles WHERE ordered_index = ?1 AND is_actual = 1 "
                            "AND db_version >= ?2 LIMIT 1");
    query.bind(1, ordered_index);
    query.bind(2, min_db_version);
    return first_profile(query);
  });
}

int ProfileStorage::get_index(const ProfileInfo& profile) const {
  return read_or(-1, [&](SQLite::Database& storage) {
    SQLite::Statement query(storage, "SELECT ordered_index FROM profiles WHERE hash = ?1 AND is_actual = 1 LIMIT 1");
    query.bind(1, stored_hash(string_hash(profile.id)));
    // Answers -1 when the profile has no actual row; with no ORDER BY, the query does not choose
    // among several actual revisions by revision.
    return query.executeStep() ? query.getColumn(0).getInt() : -1;
  });
}

Error ProfileStorage::add(const ProfileInfo& profile, bool force) {
  std::unique_lock lock(mutex_);
  return unsafe_add(profile, force);
}

Error ProfileStorage::unsafe_add(const ProfileInfo& profile, bool force) {
  if (read_only_) return database::read_only_refusal();
  return unsafe_run([&](SQLite::Database& storage) { return unsafe_add(storage, profile, force); },
                    [&](const database::Failure& failure) { return logged(failure); });
}

Error ProfileStorage::unsafe_add(SQLite::Database& storage, const ProfileInfo& profile, bool force) {
  if (read_only_) return database::read_only_refusal();
  try {
    const auto hash = string_hash(profile.id);
    SQLite::Statement newest(storage,
                             "SELECT revision, db_version, is_published FROM profiles WHERE hash = ?1 "
                             "AND is_actual = 1 ORDER BY revision DESC LIMIT 1");
    newest.bind(1, stored_hash(hash));
    // Short-circuiting leaves the columns unread when no row exists. Trace: stored revision 4 at
    // film_db_version and published, with an incoming published revision 4 and no force, gives no
    // rewrite.
    const bool rewrite = force || !newest.executeStep() || profile.revision > newest.getColumn(0).getInt() ||
                         newest.getColumn(1).getInt() < film_db_version ||
                         (newest.getColumn(2).getInt() != 0) != profile.is_published;
    // Ends the read so the statement holds no row while the writes below run.
    newest.reset();
    if (!rewrite) {
      log::print(" **** ProfileStorage[%s] profile %s is actual", file_name_.c_str(), profile.id.c_str());
      return {};
    }

    nlohmann::json json;
    profile.dump(json);
    const auto data = morvalen::profile::encode_msgpack(json);

    // A savepoint rather than a transaction, because check_profiles calls this inside its own open
    // transaction.
    database::Savepoint step(storage);
    // Deletes by id every revision up to the incoming one, the equal one included, so a forced
    // rewrite replaces its row instead of adding a second.
    SQLite::Statement remove(storage, "DELETE FROM profiles WHERE id = ?1 AND revision <= ?2");
    remove.bind(1, profile.id);
    remove.bind(2, profile.revision);
    remove.exec();
    SQLite::Statement insert(storage,
                             "INSERT INTO profiles (ordered_index, updated_at, id, caption, hash, revision, is_actual, "
                             "data, db_version, is_published, is_video_enabled, is_photo_enabled, color_type, "
                             "film_type) VALUES (0, ?1, ?2, ?3, ?4, ?5, 1, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    insert.bind(1, static_cast<std::int64_t>(time::now_utc()));
    insert.bind(2, profile.id);
    insert.bind(3, profile.caption);
    insert.bind(4, stored_hash(hash));
    insert.bind(5, static_cast<std::uint16_t>(profile.revision));
    insert.bind(6, data.data(), static_cast<int>(data.size()));
    insert.bind(7, film_db_version);
    insert.bind(8, profile.is_published);
    insert.bind(9, profile.is_video_enabled);
    insert.bind(10, profile.is_photo_enabled);
    insert.bind(11, profile.color_type);
    insert.bind(12, profile.film_type);
    insert.exec();
    // Renumbering inside the savepoint makes the new row and the positions commit or roll back
    // together.
    renumber(storage);
    step.release();
    log::print(" **** ProfileStorage[%s] profile %s is updated", file_name_.c_str(), profile.id.c_str());
    return {};
  } catch (...) {
    // By the time this runs, an unreleased Savepoint has already rolled back in its destructor.
    return logged(database::current_failure());
  }
}

void ProfileStorage::renumber(SQLite::Database& storage) const {
  const auto rows = get_all(storage, listing_video_only_);
  SQLite::Statement update(storage, "UPDATE profiles SET ordered_index = ?1 WHERE \"index\" = ?2");
  // Positions follow get_all, which orders by id: ids a, c and d get 0, 1 and 2, and rows left out
  // of that listing keep the ordered_index they had.
  for (std::size_t position = 0; position < rows.size(); ++position) {
    update.bind(1, static_cast<std::int32_t>(position));
    update.bind(2, rows[position].index);
    update.exec();
    update.reset();
  }
}

}  // namespace morvalen::platform::film

namespace morvalen::platform::print {

// Print profiles use the same code and schema, with their own file name.
ProfileStorage::ProfileStorage(const std::string& storage_dir, bool read_only)
    : film::ProfileStorage(storage_dir, "print_profiles_1_3.db", read_only) {}

}  // namespace morvalen::platform::print
