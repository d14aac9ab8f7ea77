/*
 * Lists every embedded scratch image as an array with its length, and turns them through
 * copy_embedded_patches into byte vectors during static initialization.
 */
#include "damage/images/EmbeddedPatch.h"
#include "damage/images/PatchArrays.h"
#include "damage/images/PatchTables.h"

namespace {

constexpr morvalen::EmbeddedPatch items[] = {
#define MORVALEN_PATCH_ITEM(name) {name, &name##_len},
#include "damage/images/morvalen_scratches_items.inc"
#undef MORVALEN_PATCH_ITEM
};

}  // namespace

const std::vector<std::vector<unsigned char>> morvalen_scratches_default_patches =
    morvalen::copy_embedded_patches(items);
