#pragma once

#include <cstdint>

// The embedded dust, hair and scratch images: each a PNG file held in a global byte array named
// after it (morvalen_dust_16_001, morvalen_hair_256_200, morvalen_scratches_1024x256_01) with a
// 32-bit byte count named like the array followed by _len. The build draws them and assembles
// the arrays; the item lists name them in the order of their tables. Only the units that fill
// the tables (PatchTables.h) read them.
#define MORVALEN_PATCH_ITEM(name)        \
  extern "C" const unsigned char name[]; \
  extern "C" const std::uint32_t name##_len;
#include "damage/images/morvalen_dust_items.inc"
#include "damage/images/morvalen_hairs_items.inc"
#include "damage/images/morvalen_scratches_items.inc"
#undef MORVALEN_PATCH_ITEM
