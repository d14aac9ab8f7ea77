// The check that a writable film or print storage runs when it is built: which rows still have
// their LUT file, the expand settings of records that lack them, and the listing's numbering.
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <unistd.h>

#include "common/FileUtils.h"
#include "common/Log.h"
#include "lutfiles/MLutXmp.h"
#include "src/database/Failure.h"
#include "src/film/ProfileStorage.h"
#include "src/film/StorageRows.h"
#include "src/profile/LocalPath.h"

namespace morvalen::platform::film {

namespace {

void log_check_failure(const std::string& file_name, const std::string& db_path, int line) {
  try {
    throw;
  } catch (const SQLite::Exception& e) {
    log::error(true, " **** ProfileStorage[%s] Error: %s %s %s:%i", file_name.c_str(), e.what(), db_path.c_str(),
               __FILE__, line);
  } catch (const std::exception& e) {
    log::error(true, " **** ProfileStorage[%s] Error: %s: %s:%i", file_name.c_str(), e.what(), __FILE__, line);
  } catch (...) {
    log::error(true, " **** ProfileStorage[%s] Error: %s", file_name.c_str(), "unknown");
  }
}

}  // namespace

void ProfileStorage::check_profiles() {
  try {
    auto storage = get_storage(true);
    std::vector<common::profile::ProfilesTable> rows;
    {
      SQLite::Statement query(storage, std::string("SELECT ") + profiles_columns + " FROM profiles ORDER BY id ASC");
      while (query.executeStep()) rows.push_back(read_profiles_row(query));
    }
    if (rows.empty()) return;

    SQLite::Transaction transaction(storage);
    SQLite::Statement update(storage, "UPDATE profiles SET is_actual = ?1 WHERE \"index\" = ?2");
    for (const auto& row : rows) {
      // The newest actual revision of the row's profile, read on a second connection.
      auto record = unsafe_get_by_hash(row.hash, -1);
      const std::string lut_path = record ? storage_dir_ + record->local_path : std::string();
      const bool is_actual = record.has_value() && !platform::access(lut_path, R_OK);
      update.bind(1, is_actual);
      update.bind(2, row.index);
      update.exec();
      update.reset();

      if (is_actual && record->expand_mode < 0) {
        if (const auto container = MLutXmp::Open(lut_path)) {
          record->expand_mode = container->get_expand_mode();
          record->expand_impact = container->get_expand_impact();
          // A record that cannot be rewritten is logged by unsafe_add; the check goes on with
          // the next row, and the record keeps its expand settings unread until the next check.
          ignore_error(unsafe_add(storage, *record, true));
        }
      }
    }
    transaction.commit();
  } catch (...) {
    log_check_failure(file_name_, db_path_, __LINE__);
  }

  try {
    auto storage = get_storage(false);
    SQLite::Transaction transaction(storage);
    renumber(storage);
    transaction.commit();
  } catch (...) {
    log_check_failure(file_name_, db_path_, __LINE__);
  }
}

}  // namespace morvalen::platform::film
