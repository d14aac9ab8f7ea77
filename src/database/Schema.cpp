#include "src/database/Schema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <set>

namespace morvalen::platform::database {

namespace {

std::string quoted(const std::string& name) { return '"' + name + '"'; }

// The default is a parameter so that adding a column can pass a fallback; e.g. name x, type
// INTEGER and default 0 give "x" INTEGER NOT NULL DEFAULT (0).
std::string column_sql(const Column& column, const std::string& default_value) {
  std::string sql = quoted(column.name) + " " + column.type;
  if (column.key == Column::Key::primary) sql += " PRIMARY KEY";
  if (column.key == Column::Key::primary_autoincrement) sql += " PRIMARY KEY AUTOINCREMENT";
  sql += " NOT NULL";
  if (!default_value.empty()) sql += " DEFAULT (" + default_value + ")";
  return sql;
}

std::string zero_value(const std::string& type) {
  if (type == "TEXT") return "''";
  if (type == "BLOB") return "x''";
  return "0";
}

// A table that does not exist yields no rows, so an empty set is how sync_schema tells that a
// table is missing.
std::set<std::string> existing_columns(SQLite::Database& db, const std::string& table) {
  std::set<std::string> names;
  SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?)");
  query.bind(1, table);
  while (query.executeStep()) names.insert(query.getColumn(0).getString());
  return names;
}

// A new table has no rows to keep, so only the declared defaults are written.
std::string create_table_sql(const Table& table) {
  std::string sql = "CREATE TABLE " + quoted(table.name) + " (";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += column_sql(table.columns[i], table.columns[i].default_value);
  }
  return sql + ")";
}

std::string create_index_sql(const Index& index) {
  std::string sql = index.unique ? "CREATE UNIQUE INDEX IF NOT EXISTS " : "CREATE INDEX IF NOT EXISTS ";
  sql += quoted(index.name) + " ON " + quoted(index.table) + " (";
  for (std::size_t i = 0; i < index.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += quoted(index.columns[i]);
  }
  return sql + ")";
}

}  // namespace

void sync_schema(SQLite::Database& db, const Schema& schema) {
  SQLite::Transaction transaction(db);
  for (const auto& table : schema.tables) {
    const auto present = existing_columns(db, table.name);
    if (present.empty()) {
      db.exec(create_table_sql(table));
      continue;
    }
    for (const auto& column : table.columns) {
      if (present.contains(column.name)) continue;
      // A NOT NULL column added to a table that already has rows needs a default; e.g. a TEXT
      // column without a declared default gets ''.
      const auto& fallback = column.default_value.empty() ? zero_value(column.type) : column.default_value;
      db.exec("ALTER TABLE " + quoted(table.name) + " ADD COLUMN " + column_sql(column, fallback));
    }
  }
  for (const auto& index : schema.indexes) db.exec(create_index_sql(index));
  transaction.commit();
}

}  // namespace morvalen::platform::database
