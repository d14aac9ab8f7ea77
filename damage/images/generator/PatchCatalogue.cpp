/*
 * Lists the three image sets with their size groups, and expands a set into named items sorted in
 * the order the embedded tables use. patch_sets builds its list once, on its first call, and
 * returns the same object every time.
 */
#include "damage/images/generator/PatchCatalogue.h"

#include <algorithm>

namespace morvalen::patchgen {

const std::vector<PatchSet>& patch_sets() {
  // Scratch group names give the height first; the images are portrait.
  static const std::vector<PatchSet> sets{
      {"dust",
       "morvalen_dust_",
       DamageKind::dust,
       {{"16", 16, 16, 200, 3}, {"32", 32, 32, 200, 0}, {"64", 64, 64, 200, 0}, {"128", 128, 128, 200, 3}}},
      {"hairs",
       "morvalen_hair_",
       DamageKind::hair,
       {{"64", 64, 64, 200, 3}, {"128", 128, 128, 200, 3}, {"256", 256, 256, 200, 3}}},
      {"scratches",
       "morvalen_scratches_",
       DamageKind::scratch,
       {{"128x64", 64, 128, 50, 2},
        {"256x128", 128, 256, 50, 2},
        {"512x128", 128, 512, 50, 2},
        {"1024x256", 256, 1024, 50, 2}}},
  };
  return sets;
}

std::vector<PatchItem> table_items(const PatchSet& set) {
  std::vector<PatchItem> items;
  for (const PatchGroup& group : set.groups) {
    for (int number = 1; number <= group.count; ++number) {
      std::string digits = std::to_string(number);
      // With digits 3, the number 7 becomes "007". With digits 0 it stays "7", so in those groups
      // "..._10" sorts before "..._2".
      if (static_cast<int>(digits.size()) < group.digits) digits.insert(0, group.digits - digits.size(), '0');
      items.push_back(
          {std::string(set.item_prefix) + std::string(group.name) + "_" + digits, group.width, group.height});
    }
  }
  // The sort compares the names byte by byte. Dust group "128" therefore sorts before "16", which
  // gives the table order 128, 16, 32, 64.
  std::sort(items.begin(), items.end(), [](const PatchItem& a, const PatchItem& b) { return a.name < b.name; });
  return items;
}

}  // namespace morvalen::patchgen
