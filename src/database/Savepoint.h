#pragma once

#include <SQLiteCpp/Database.h>

namespace morvalen::platform::database {

// Makes a group of statements atomic whether or not a transaction is already open on the
// connection: the changes stay when release() is called and are undone when the guard is left
// without it (an exception on the way).
class Savepoint {
public:
  explicit Savepoint(SQLite::Database& db) : db_(db) { db_.exec("SAVEPOINT morvalen_step"); }
  ~Savepoint() {
    if (released_) return;
    try {
      db_.exec("ROLLBACK TO morvalen_step; RELEASE morvalen_step");
    } catch (...) {
      // The connection is closed by its owner right after; closing rolls back what is left.
    }
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  void release() {
    db_.exec("RELEASE morvalen_step");
    released_ = true;
  }

private:
  SQLite::Database& db_;
  bool released_ = false;
};

}  // namespace morvalen::platform::database
