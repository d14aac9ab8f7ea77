#pragma once

#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

// The declared shape of a profile database: its tables with their columns, and its indexes.
// Every name is a constant of the program; no part of a statement built here comes from data.
namespace morvalen::platform::database {

struct Column {
  enum class Key { none, primary, primary_autoincrement };

  Column(std::string column_name, std::string sql_type, Key column_key = Key::none, std::string default_literal = {})
      : name(std::move(column_name)),
        type(std::move(sql_type)),
        key(column_key),
        default_value(std::move(default_literal)) {}

  std::string name;
  std::string type;  // "INTEGER", "TEXT" or "BLOB"
  Key key = Key::none;
  std::string default_value;  // a literal, empty when the column has no default
};

struct Table {
  std::string name;
  std::vector<Column> columns;
};

struct Index {
  Index(std::string index_name, std::string table_name, std::vector<std::string> column_names, bool is_unique = false)
      : name(std::move(index_name)),
        table(std::move(table_name)),
        columns(std::move(column_names)),
        unique(is_unique) {}

  std::string name;
  std::string table;
  std::vector<std::string> columns;
  bool unique = false;
};

struct Schema {
  std::vector<Index> indexes;
  std::vector<Table> tables;
};

// Brings the database to the schema and keeps every row: creates missing tables (every column
// NOT NULL, defaults as "DEFAULT (value)") and indexes, and adds the missing columns of existing
// tables (a NOT NULL column without a declared default gets the zero value of its type as
// default, so existing rows stay valid). Columns that the file has beyond the schema are left in
// place. Runs in one transaction; throws the database's exception.
void sync_schema(SQLite::Database& db, const Schema& schema);

}  // namespace morvalen::platform::database
