/*
 * Chooses the SQLite open flags: read-only alone, or read-write together with create.
 */
#include "src/database/Connection.h"

namespace morvalen::platform::database {

SQLite::Database open_database(const std::string& path, bool read_only) {
  return SQLite::Database(path, read_only ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
}

}  // namespace morvalen::platform::database
