/*
 * Checks the embedded patch tables against an expected listing: each table holds each named image
 * array once, byte for byte, in the listed order, with no stray or duplicate arrays. The first
 * test walks expected_sets(), looks each item up by name in embedded_arrays() and compares it with
 * the table element at the same index. The second test indexes the tables directly, using the
 * generated array symbols and their lengths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ExpectedPatchImages.h"
#include "damage/images/PatchArrays.h"
#include "damage/images/PatchTables.h"

namespace morvalen::test {
namespace {

// True only when the sizes match and every byte agrees; the size check comes first, so std::equal
// never reads past the end of the shorter span.
bool same_bytes(const std::vector<unsigned char>& element, std::span<const unsigned char> array) {
  return element.size() == array.size() && std::equal(element.begin(), element.end(), array.begin());
}

TEST(PatchTables, HoldEveryImageOnceInAscendingNameOrder) {
  const auto& arrays = embedded_arrays();
  std::size_t expected_total = 0;
  for (const ExpectedSet& set : expected_sets()) {
    SCOPED_TRACE(set.name);
    expected_total += set.items.size();
    // ASSERT rather than EXPECT: if the table were shorter than the listing, indexing it with k
    // below would go out of range.
    ASSERT_EQ(set.table->size(), set.items.size());
    for (std::size_t k = 0; k < set.items.size(); ++k) {
      const auto array = arrays.find(set.items[k].name);
      // A missing name stops this set, because the next lines would otherwise dereference the end
      // iterator.
      ASSERT_NE(array, arrays.end()) << "no array named " << set.items[k].name;
      EXPECT_FALSE(array->second.empty()) << set.items[k].name;
      EXPECT_TRUE(same_bytes((*set.table)[k], array->second)) << "element " << k << " is not " << set.items[k].name;
    }
  }
  // No array beyond the expected ones, and no two arrays with the same image.
  EXPECT_EQ(arrays.size(), expected_total);
  std::vector<std::span<const unsigned char>> all;
  for (const auto& [name, bytes] : arrays) all.push_back(bytes);
  // Sorting the spans lexicographically puts identical images next to each other, so a single
  // adjacent_find pass finds any duplicate without comparing every pair.
  std::sort(all.begin(), all.end(),
            [](auto a, auto b) { return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()); });
  // Returns the first neighbouring pair with equal bytes, or end() when every neighbour differs.
  const auto repeat =
      std::adjacent_find(all.begin(), all.end(), [](auto a, auto b) { return std::ranges::equal(a, b); });
  EXPECT_EQ(repeat, all.end()) << "two arrays hold the same image";
}

// A few positions written out by hand, so an error in the expected order above cannot hide one
// in the tables. The arrays are named directly: each must exist under exactly this name.
TEST(PatchTables, KnownPositions) {
  struct Case {
    const PatchTable& table;
    std::size_t index;
    const unsigned char* array;
    std::uint32_t length;
    const char* name;
  };
// Expands one symbol into three initialisers, filling Case's array, length and name in that order:
// the array, its name##_len length and the name as a string.
#define ITEM(name) name, name##_len, #name
  // The dust positions show that the order is by string, not by number: 32_1, 32_10, 32_100 and
  // 32_101 sit at 400 to 403, and 32_99 comes last at 599.
  const Case cases[] = {
      {morvalen_dust_default_patches, 0, ITEM(morvalen_dust_128_001)},
      {morvalen_dust_default_patches, 199, ITEM(morvalen_dust_128_200)},
      {morvalen_dust_default_patches, 200, ITEM(morvalen_dust_16_001)},
      {morvalen_dust_default_patches, 400, ITEM(morvalen_dust_32_1)},
      {morvalen_dust_default_patches, 401, ITEM(morvalen_dust_32_10)},
      {morvalen_dust_default_patches, 402, ITEM(morvalen_dust_32_100)},
      {morvalen_dust_default_patches, 403, ITEM(morvalen_dust_32_101)},
      {morvalen_dust_default_patches, 599, ITEM(morvalen_dust_32_99)},
      {morvalen_dust_default_patches, 600, ITEM(morvalen_dust_64_1)},
      {morvalen_dust_default_patches, 799, ITEM(morvalen_dust_64_99)},
      {morvalen_hairs_default_patches, 0, ITEM(morvalen_hair_128_001)},
      {morvalen_hairs_default_patches, 200, ITEM(morvalen_hair_256_001)},
      {morvalen_hairs_default_patches, 400, ITEM(morvalen_hair_64_001)},
      {morvalen_hairs_default_patches, 599, ITEM(morvalen_hair_64_200)},
      {morvalen_scratches_default_patches, 0, ITEM(morvalen_scratches_1024x256_01)},
      {morvalen_scratches_default_patches, 50, ITEM(morvalen_scratches_128x64_01)},
      {morvalen_scratches_default_patches, 100, ITEM(morvalen_scratches_256x128_01)},
      {morvalen_scratches_default_patches, 150, ITEM(morvalen_scratches_512x128_01)},
      {morvalen_scratches_default_patches, 199, ITEM(morvalen_scratches_512x128_50)},
  };
#undef ITEM
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ASSERT keeps an index beyond the table from reaching the comparison below.
    ASSERT_LT(c.index, c.table.size());
    EXPECT_TRUE(same_bytes(c.table[c.index], {c.array, c.length}));
  }
}

}  // namespace
}  // namespace morvalen::test
