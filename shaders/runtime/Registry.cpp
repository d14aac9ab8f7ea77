/*
 * Expands each FunctionList.inc line into the address of its entry, builds one constant table from
 * them, and finds entries by name with a linear scan.
 */
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

#define MORVALEN_SHADER_FUNCTION(symbol) &symbol,
constexpr const FunctionEntry* entries[] = {
#include "shaders/FunctionList.inc"
};
#undef MORVALEN_SHADER_FUNCTION

constexpr FunctionTable table = function_table(entries);

}  // namespace

const FunctionTable& builtin_function_table() { return table; }

const FunctionEntry* find_function(const FunctionTable& table, std::string_view name) {
  for (std::size_t i = 0; i < table.count; ++i) {
    // The first match is returned, so a later entry with a duplicate name is never found.
    if (name == table.entries[i]->name) return table.entries[i];
  }
  return nullptr;
}

}  // namespace morvalen::shaders
