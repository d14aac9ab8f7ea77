#pragma once

#include <string>
#include <string_view>
#include <vector>

// The embedded image sets: which images exist, what they are called, their sizes, and the order
// in which their tables list them.
namespace morvalen::patchgen {

enum class DamageKind { dust, hair, scratch };

// One size group of a set: every image of the group has the same size.
struct PatchGroup {
  std::string_view name;  // the group's part of the item names ("16", "1024x256")
  int width = 0;
  int height = 0;
  int count = 0;
  int digits = 0;  // numbers are zero-padded to this many digits; 0 leaves them unpadded
};

struct PatchSet {
  std::string_view table;        // "dust", "hairs", "scratches": the table is morvalen_<table>_default_patches
  std::string_view item_prefix;  // item names start with this ("morvalen_hair_")
  DamageKind kind;
  std::vector<PatchGroup> groups;
};

struct PatchItem {
  std::string name;
  int width = 0;
  int height = 0;
};

// The three sets: dust, hairs, scratches.
const std::vector<PatchSet>& patch_sets();

// Every item of a set in the order of its table: ascending byte order of the item names.
std::vector<PatchItem> table_items(const PatchSet& set);

}  // namespace morvalen::patchgen
