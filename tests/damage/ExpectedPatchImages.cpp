/*
 * Lists, apart from the generator, which items each embedded patch table must hold, and maps every
 * embedded array's name to its bytes. `expected_sets` expands each set's groups into numbered item
 * names with their pixel sizes, then sorts each set by name so that its order matches the table
 * order. `embedded_arrays` expands the three item lists into a constant table of name, data
 * pointer and length pointer, and from it builds a name-keyed map. Both return function-local
 * statics, built once on first call and shared by every caller.
 */
#include "ExpectedPatchImages.h"

#include <algorithm>
#include <cstdint>

#include "damage/images/PatchArrays.h"
#include "damage/images/PatchTables.h"

namespace morvalen::test {

namespace {

// One size group of a set: `count` items of `width` by `height` pixels, named after `name`.
struct Group {
  std::string name;
  int width;
  int height;
  int count;
  int digits;  // 0: numbers without leading zeros
};

// Builds every item of the groups, numbered 1 to `count` and padded to `digits` places, then sorts
// them all by name.
std::vector<ExpectedItem> items_of(const std::string& prefix, const std::vector<Group>& groups) {
  std::vector<ExpectedItem> items;
  for (const Group& g : groups) {
    for (int n = 1; n <= g.count; ++n) {
      std::string number = std::to_string(n);
      while (static_cast<int>(number.size()) < g.digits) number = "0" + number;
      // With prefix "morvalen_dust_", group "16" and 3 digits, item 7 is named
      // "morvalen_dust_16_007"; in group "32", which has 0 digits, it is "morvalen_dust_32_7".
      items.push_back({prefix + g.name + "_" + number, g.name, g.width, g.height});
    }
  }
  // Strings compare byte by byte, so "morvalen_dust_128_001" comes before "morvalen_dust_16_001"
  // ('2' < '6'), and in an unpadded group "_10" comes before "_2".
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return items;
}

}  // namespace

const std::vector<ExpectedSet>& expected_sets() {
  // For scratches the group name puts the height first: "128x64" holds images 64 wide and 128
  // tall.
  static const std::vector<ExpectedSet> sets{
      {"dust", &morvalen_dust_default_patches,
       items_of("morvalen_dust_",
                {{"16", 16, 16, 200, 3}, {"32", 32, 32, 200, 0}, {"64", 64, 64, 200, 0}, {"128", 128, 128, 200, 3}})},
      {"hairs", &morvalen_hairs_default_patches,
       items_of("morvalen_hair_", {{"64", 64, 64, 200, 3}, {"128", 128, 128, 200, 3}, {"256", 256, 256, 200, 3}})},
      {"scratches", &morvalen_scratches_default_patches,
       items_of("morvalen_scratches_", {{"128x64", 64, 128, 50, 2},
                                        {"256x128", 128, 256, 50, 2},
                                        {"512x128", 128, 512, 50, 2},
                                        {"1024x256", 256, 1024, 50, 2}})},
  };
  return sets;
}

namespace {

// A plain table of addresses: a map built from 1,600 braced initialisers of strings and spans
// takes the compiler many minutes under the sanitizers.
struct EmbeddedArray {
  const char* name;
  const unsigned char* data;
  const std::uint32_t* length;
};

constexpr EmbeddedArray embedded_array_table[] = {
#define MORVALEN_PATCH_ITEM(name) {#name, name, &name##_len},
#include "damage/images/morvalen_dust_items.inc"
#include "damage/images/morvalen_hairs_items.inc"
#include "damage/images/morvalen_scratches_items.inc"
#undef MORVALEN_PATCH_ITEM
};

}  // namespace

const std::map<std::string, std::span<const unsigned char>>& embedded_arrays() {
  // A constant table rather than one long initializer of the map, which compilers take ages over.
  struct Named {
    const char* name;
    const unsigned char* data;
    const std::uint32_t* length;
  };
  static constexpr Named named[] = {
#define MORVALEN_PATCH_ITEM(name) {#name, name, &name##_len},
#include "damage/images/morvalen_dust_items.inc"
#include "damage/images/morvalen_hairs_items.inc"
#include "damage/images/morvalen_scratches_items.inc"
#undef MORVALEN_PATCH_ITEM
  };
  // The lambda runs once, on the first call; after that every call returns the same map.
  static const auto arrays = [] {
    std::map<std::string, std::span<const unsigned char>> by_name;
    // The length is read through its pointer when the map is built, and `emplace` keeps the first
    // entry if a name appears twice.
    for (const Named& n : named) by_name.emplace(n.name, std::span<const unsigned char>(n.data, *n.length));
    return by_name;
  }();
  return arrays;
}

}  // namespace morvalen::test
