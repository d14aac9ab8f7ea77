/*
 * Checks the function table built into the program and the one the bundle's library file hands
 * out. Each name must appear once, with a run function and a thread limit that is a whole multiple
 * of the execution width. Lookup matches only exact names. The library's entry point must return a
 * table with the same names in the same order. Changing the ABI version, the argument table size
 * or the magic alone must make is_compatible reject a table.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shaders/runtime/Registry.h"
#include "support/GpuTest.h"

namespace morvalen::shaders {
namespace {

TEST(LibraryTable, BuiltInTableListsEveryFunctionOnce) {
  const FunctionTable& table = builtin_function_table();
  EXPECT_TRUE(is_compatible(table));
  std::set<std::string> names;
  for (std::size_t i = 0; i < table.count; ++i) {
    const FunctionEntry& entry = *table.entries[i];
    EXPECT_TRUE(names.insert(entry.name).second) << "listed twice: " << entry.name;
    EXPECT_NE(entry.run, nullptr) << entry.name;
    EXPECT_EQ(entry.max_total_threads_per_threadgroup % entry.thread_execution_width, 0u) << entry.name;
  }
  EXPECT_TRUE(names.contains("kernel_morvalen_pass"));
}

TEST(LibraryTable, FindsByExactName) {
  const FunctionTable& table = builtin_function_table();
  const FunctionEntry* pass = find_function(table, "kernel_morvalen_pass");
  ASSERT_NE(pass, nullptr);
  ASSERT_EQ(pass->argument_count, 2u);
  EXPECT_STREQ(pass->arguments[0].name, "source");
  EXPECT_EQ(pass->arguments[1].index, 1u);
  EXPECT_EQ(pass->arguments[1].type, ArgumentType::texture);
  // Neither a prefix of a listed name nor a qualified form of it matches, so lookup compares whole
  // names only.
  EXPECT_EQ(find_function(table, "kernel_morvalen"), nullptr);
  EXPECT_EQ(find_function(table, "Corvexa::kernel_morvalen_pass"), nullptr);
}

// The bundle's library file is built from the same list.
TEST(LibraryTable, LibraryFileHandsOutTheSameTable) {
  // RTLD_NOW resolves every symbol at load, so an unresolved one fails here; RTLD_LOCAL keeps the
  // library's symbols from resolving later loads.
  void* handle = ::dlopen(morvalen::test::bundle_library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  const auto entry_point = reinterpret_cast<LibraryEntryPoint>(::dlsym(handle, library_entry_point));
  ASSERT_NE(entry_point, nullptr);
  const FunctionTable* table = entry_point();
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(is_compatible(*table));
  const FunctionTable& builtin = builtin_function_table();
  ASSERT_EQ(table->count, builtin.count);
  for (std::size_t i = 0; i < builtin.count; ++i) EXPECT_STREQ(table->entries[i]->name, builtin.entries[i]->name);
}

TEST(LibraryTable, TablesOfOtherBuildsAreIncompatible) {
  FunctionTable table = builtin_function_table();
  table.abi_version += 1;
  EXPECT_FALSE(is_compatible(table));
  // The table is copied afresh before each change, so each rejection comes from one altered field
  // alone.
  table = builtin_function_table();
  table.argument_table_bytes -= 8;
  EXPECT_FALSE(is_compatible(table));
  table = builtin_function_table();
  table.magic = 0;
  EXPECT_FALSE(is_compatible(table));
}

}  // namespace
}  // namespace morvalen::shaders
