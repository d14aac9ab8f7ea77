#pragma once

#include <SQLiteCpp/Database.h>

#include <string>

namespace morvalen::platform::database {

// Opens a profile database for one operation. A read-only connection opens an existing file
// without creating it and can never write; a missing file throws the database's "unable to open
// database file" error. A writable connection creates the file when it is missing.
SQLite::Database open_database(const std::string& path, bool read_only);

}  // namespace morvalen::platform::database
