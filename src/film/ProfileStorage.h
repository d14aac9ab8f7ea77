#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <source_location>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Expected.h"
#include "src/film/ProfileTables.h"
#include "src/profile/ProfileInfo.h"

namespace SQLite {
class Database;
}

namespace morvalen::platform::database {
struct Failure;
}

namespace morvalen::platform::film {

// The rows of the listing: actual rows with db_version >= -1, video-enabled ones only when
// `video_only` is set, published ones unless MORVALEN_TEST_MODE_PROFILES is set at the call;
// ordered by id.
std::vector<common::profile::ProfilesTable> get_all(SQLite::Database& storage, bool video_only);

// The film profile catalogue over one database file of the storage folder ("film_profiles_1_3.db"
// unless another name is given). Each row is one revision of one profile. Every operation opens
// the file for its own run and closes it at the end; operations of one storage run one at a time.
//
// A read-only storage opens the file read-only and never creates, synchronises, checks or writes
// it: a missing file makes look-ups fail with 400 and lists come back empty; writes return 504.
// A writable storage synchronises the schema once per file and process and checks every row
// against its LUT file when it is built. A record whose local_path leaves the storage folder is
// treated as absent and its file is never opened.
class ProfileStorage {
public:
  // The film file, read-only.
  explicit ProfileStorage(const std::string& storage_dir);
  ProfileStorage(const std::string& storage_dir, bool read_only);
  ProfileStorage(const std::string& storage_dir, const std::string& file_name, bool read_only);

  // Ids of the listing, in its order, that get_by_id(id, -1) finds: a damaged record or one
  // whose local_path leaves the storage folder is not listed. Empty on a failure.
  std::vector<std::string> get_ids(int unused = 0) const;
  // The actual row of the id's hash with the highest revision and db_version >= min_db_version:
  // 502 "Film profile has not been found..." when there is none, 400 with the failure's text on a
  // database failure or a damaged row.
  expected<common::profile::ProfileInfo> get_by_id(const std::string& id, int min_db_version) const;
  expected<common::profile::ProfileInfo> get_by_hash(std::uint64_t hash, int min_db_version) const;
  expected<common::profile::ProfileInfo> get_by_index(int ordered_index, int min_db_version) const;
  // The ordered index of the profile's actual row; -1 when there is none or on a failure.
  int get_index(const common::profile::ProfileInfo& profile) const;
  // Writes a new row for the record unless its newest actual row is as new (same or higher
  // revision, db_version 36, same publication) and `force` is not set; then renumbers the listing.
  Error add(const common::profile::ProfileInfo& profile, bool force);

  // Key frames: profiles bound to an effect instance, as a whole or at a time (kept to 1/10000 of
  // the time unit). Lookups answer through get_by_hash with no version limit.
  Error set_for(int instance, const common::profile::ProfileInfo& profile);
  Error set_at(int instance, double time, const common::profile::ProfileInfo& profile);
  expected<common::profile::ProfileInfo> get_for(int instance) const;
  expected<common::profile::ProfileInfo> get_at(int instance, double time) const;
  std::vector<double> get_keys(int instance) const;
  Error delete_for(int instance);
  Error delete_keys(int instance);
  Error make_keys_updated(int instance);
  // The newest updated_at of the profiles; the current time when there is none.
  std::int64_t get_last_update() const;
  // Whether a profile was written after the instance's binding or its newest key frame.
  bool need_keys_update(int instance) const;

  // The operations below take no lock: their callers hold the storage's mutex.
  expected<common::profile::ProfileInfo> unsafe_get_by_hash(std::uint64_t hash, int min_db_version) const;
  Error unsafe_add(const common::profile::ProfileInfo& profile, bool force);
  Error unsafe_add(SQLite::Database& storage, const common::profile::ProfileInfo& profile, bool force);
  // A new connection to the file; with `sync` on a writable storage, the schema is first brought
  // up to date (once per file and process).
  SQLite::Database get_storage(bool sync) const;
  // Marks each row actual when the LUT file of its profile's newest revision is readable, reads
  // the expand settings of records that lack them from their LUT files, and renumbers the listing.
  void check_profiles();

private:
  void renumber(SQLite::Database& storage) const;

  // The loggers of a failure; `where` is the operation that reports it.
  // " **** ProfileStorage[file] Error: ..." with the place:
  void log_failure(const database::Failure& failure,
                   std::source_location where = std::source_location::current()) const;
  // " **** film::ProfileStorage Error: ..." with the place, for the key-frame clean-ups:
  void log_keys_failure(const database::Failure& failure, std::source_location where) const;
  // " **** ProfileStorage[file] Error: ..." with the failure's text only:
  void log_failure_text(const database::Failure& failure, std::source_location where) const;
  using FailureLog = void (ProfileStorage::*)(const database::Failure&, std::source_location) const;

  // The shapes of the operations (defined in StorageOperations.h). Each runs `operation` on a new
  // connection to the file, under the storage's lock unless named unsafe_:
  // write refuses a read-only storage with 504; a failure is logged and answered with 400.
  template <typename Operation>
  Error write(Operation&& operation, FailureLog log = &ProfileStorage::log_failure,
              std::source_location where = std::source_location::current());
  // find answers with the operation's record; a failure is logged and answered with 400.
  template <typename Operation>
  expected<common::profile::ProfileInfo> find(Operation&& operation, FailureLog log = &ProfileStorage::log_failure,
                                              std::source_location where = std::source_location::current()) const;
  template <typename Operation>
  expected<common::profile::ProfileInfo> unsafe_find(
      Operation&& operation, FailureLog log = &ProfileStorage::log_failure,
      std::source_location where = std::source_location::current()) const;
  // read_or answers a failure with `fallback`, unlogged.
  template <typename T, typename Operation>
  T read_or(T fallback, Operation&& operation) const;
  // No lock, no log: the bare run of one operation; a failure is answered by `on_failure`.
  template <typename Operation, typename OnFailure>
  auto unsafe_run(Operation&& operation, OnFailure&& on_failure) const;
  // Logs the failure with `log` and answers it with 400.
  Error logged(const database::Failure& failure, FailureLog log = &ProfileStorage::log_failure,
               std::source_location where = std::source_location::current()) const;

  bool read_only_;
  std::string storage_dir_;
  std::string file_name_;
  std::string db_path_;
  bool listing_video_only_ = true;
  mutable std::shared_mutex mutex_;
};

}  // namespace morvalen::platform::film

namespace morvalen::platform::print {

// The print profile catalogue: the film storage over "print_profiles_1_3.db".
class ProfileStorage : public film::ProfileStorage {
public:
  ProfileStorage(const std::string& storage_dir, bool read_only);
};

}  // namespace morvalen::platform::print
