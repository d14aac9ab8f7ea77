#pragma once

#include <cstdint>
#include <mutex>
#include <source_location>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Expected.h"
#include "src/camera/ProfileInfo.h"
#include "src/camera/References.h"

namespace SQLite {
class Database;
}

namespace morvalen::platform::camera {

// The camera profile catalogue of the user's library: "camera_profile_1_3.db" in the storage
// folder, with the tables vendors, models, formats and profiles. Every operation opens the file
// for its own run and closes it at the end; operations of one storage run one at a time.
//
// A read-only storage opens the file read-only and never creates, synchronises or writes it: a
// missing file makes look-ups fail with 400 and lists come back empty; writes return 504.
// "Published" in the queries means is_published, or any row when MORVALEN_TEST_MODE_PROFILES was
// set when the storage was built. A record whose local_path leaves the storage folder is treated
// as absent.
class ProfileStorage {
public:
  ProfileStorage(const std::string& storage_dir, bool read_only);

  // Published vendors by name.
  std::vector<morvalen::camera::Vendor> get_vendors() const;
  // Published models of the vendor by name.
  std::vector<morvalen::camera::Model> get_models(const std::string& vendor_id) const;
  // Ids of the published, video-enabled profiles by caption.
  std::vector<std::string> get_ids() const;
  // Published, video-enabled profiles of the vendor and model with db_version >= min_db_version,
  // by caption.
  std::vector<morvalen::camera::ProfileInfo> get_list(const std::string& vendor_id, const std::string& model_id,
                                                      std::int32_t min_db_version) const;

  // 502 "Camera profile has not been found..." when no published row matches; 400 with the
  // failure's text on a database failure or a damaged row.
  expected<morvalen::camera::ProfileInfo> get_by_hash(std::uint64_t hash, std::int32_t min_db_version) const;
  expected<morvalen::camera::ProfileInfo> get_by_id(const std::string& id, std::int32_t min_db_version) const;
  expected<morvalen::camera::ProfileInfo> get_by_format_id(const std::string& format_id,
                                                           std::int32_t min_db_version) const;

  // Writes the profile's row, replacing rows of the same id or the same vendor, model and format,
  // and derives the publication flags of its vendor, formats and model. `force` is not used.
  Error add(const morvalen::camera::ProfileInfo& profile, bool force);
  // Replaces the vendors, models and formats; unpublishes profiles whose format is gone; derives
  // the publication flags of every vendor, format and model.
  Error update_references(const morvalen::camera::References& references);

  // The publication steps of add() and update_references(), run on their connection and
  // transaction. An empty id lifts the restriction to one vendor or model. Failures are logged.
  void update_is_published_vendors(SQLite::Database& db, bool published, const std::string& vendor_id);
  void update_is_published_models(SQLite::Database& db, bool published, const std::string& model_id);

private:
  // Opens the database; a writable storage first synchronises the file's schema once per process.
  SQLite::Database connect() const;
  // The shapes of the operations. Each runs `operation` on a new connection under the storage's
  // lock, and logs a failure with the place of the operation (`where`): `list` answers it with an
  // empty list, `find` with 400, and `write`, which runs in one transaction and refuses a
  // read-only storage with 504, with 400.
  template <typename Operation>
  auto list(Operation&& operation, std::source_location where = std::source_location::current()) const;
  template <typename Operation>
  expected<morvalen::camera::ProfileInfo> find(Operation&& operation,
                                               std::source_location where = std::source_location::current()) const;
  template <typename Operation>
  Error write(Operation&& operation, std::source_location where = std::source_location::current());
  void fill_missing_hashes();

  bool read_only_;
  std::string storage_dir_;
  std::string db_path_;
  mutable std::mutex mutex_;
  bool test_mode_;
};

}  // namespace morvalen::platform::camera
