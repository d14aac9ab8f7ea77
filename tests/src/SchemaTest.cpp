/*
 * Checks the schema layer. sync_schema must create tables and indexes, add missing columns to
 * existing tables and roll back a failed run. SchemaOnce must run a callback once per database
 * path under concurrency, and open_database must honour read-only mode. Each test opens its own
 * file in a temporary folder.
 */
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "src/database/Connection.h"
#include "src/database/Schema.h"
#include "src/database/SchemaOnce.h"
#include "support/TempDir.h"

namespace morvalen::platform::database {
namespace {

// One table with an autoincrement primary key, a column with a declared default of 7, and two
// indexes, the first one unique. The column order here is the order in which sync must create the
// columns.
Schema sample_schema() {
  return {
      .indexes = {{"idx_items_name", "items", {"name"}, true}, {"idx_items_pair", "items", {"name", "size"}}},
      .tables = {{"items",
                  {{"index", "INTEGER", Column::Key::primary_autoincrement},
                   {"name", "TEXT"},
                   {"size", "INTEGER", Column::Key::none, "7"},
                   {"data", "BLOB"},
                   {"label", "TEXT"}}}},
  };
}

std::vector<std::string> column_names(SQLite::Database& db, const std::string& table) {
  std::vector<std::string> names;
  SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?)");
  query.bind(1, table);
  while (query.executeStep()) names.push_back(query.getColumn(0).getString());
  return names;
}

TEST(Schema, SyncCreatesMissingTablesAndIndexes) {
  test::TempDir dir;
  auto db = open_database(dir / "fresh.db", false);
  sync_schema(db, sample_schema());
  sync_schema(db, sample_schema());  // a second run changes nothing
  EXPECT_EQ(column_names(db, "items"), (std::vector<std::string>{"index", "name", "size", "data", "label"}));
  EXPECT_TRUE(db.execAndGet("SELECT count(*) FROM sqlite_master WHERE name = 'idx_items_name'").getInt() == 1);
  EXPECT_TRUE(db.execAndGet("SELECT count(*) FROM sqlite_master WHERE name = 'idx_items_pair'").getInt() == 1);
}

TEST(Schema, SyncAddsMissingColumnsAndKeepsRowsAndExtraColumns) {
  test::TempDir dir;
  auto db = open_database(dir / "old.db", false);
  db.exec(
      "CREATE TABLE items (\"index\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT NOT NULL, "
      "legacy TEXT NOT NULL DEFAULT ('kept'))");
  db.exec("INSERT INTO items (name) VALUES ('a'), ('b')");
  sync_schema(db, sample_schema());

  // Missing columns are appended after the existing ones, and the legacy column, which the schema
  // does not list, stays.
  EXPECT_EQ(column_names(db, "items"), (std::vector<std::string>{"index", "name", "legacy", "size", "data", "label"}));
  SQLite::Statement rows(db, "SELECT name, legacy, size, length(data), label FROM items ORDER BY \"index\"");
  for (const char* name : {"a", "b"}) {
    ASSERT_TRUE(rows.executeStep());
    EXPECT_EQ(rows.getColumn(0).getString(), name);
    EXPECT_EQ(rows.getColumn(1).getString(), "kept");
    EXPECT_EQ(rows.getColumn(2).getInt(), 7);  // declared default
    EXPECT_EQ(rows.getColumn(3).getInt(), 0);  // zero value of a column without default
    EXPECT_EQ(rows.getColumn(4).getString(), "");
  }
  EXPECT_FALSE(rows.executeStep());
}

TEST(Schema, FailedSyncLeavesTheFileAsItWas) {
  test::TempDir dir;
  auto db = open_database(dir / "dup.db", false);
  db.exec("CREATE TABLE items (\"index\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT NOT NULL)");
  db.exec("INSERT INTO items (name) VALUES ('same'), ('same')");
  // Two equal names block the unique index. The checks below show that the whole sync was undone,
  // including the columns it would have added.
  EXPECT_THROW(sync_schema(db, sample_schema()), SQLite::Exception);  // the unique index cannot be built
  EXPECT_EQ(column_names(db, "items"), (std::vector<std::string>{"index", "name"}));
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM items").getInt(), 2);
}

TEST(SchemaOnce, RunsOncePerPathAcrossThreads) {
  SchemaOnce once;
  std::atomic<int> runs_a{0};
  std::atomic<int> runs_b{0};
  std::vector<std::thread> threads;
  // Eight threads race over the same two paths; each callback must run exactly once per path,
  // whichever thread arrives first.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      once.run("/a.db", [&] { ++runs_a; });
      once.run("/b.db", [&] { ++runs_b; });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(runs_a, 1);
  EXPECT_EQ(runs_b, 1);
}

TEST(Connection, ReadOnlyNeverCreatesAFile) {
  test::TempDir dir;
  const auto path = dir / "missing.db";
  // The failure may surface at open or at the first query, so both are inside the try.
  try {
    auto db = open_database(path, true);
    db.execAndGet("SELECT 1");
    FAIL() << "a missing file opened read-only";
  } catch (const SQLite::Exception& e) {
    EXPECT_STREQ(e.what(), "unable to open database file");
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  { open_database(path, false).exec("CREATE TABLE t (x)"); }
  auto db = open_database(path, true);
  // An existing file opened read-only still refuses writes.
  EXPECT_THROW(db.exec("INSERT INTO t VALUES (1)"), SQLite::Exception);
}

}  // namespace
}  // namespace morvalen::platform::database
