/*
 * Fills the two legend tables from the embedded arrays and pairs each array with its _len byte
 * count. Entries are listed in 1k, 4k, 8k order, so each entry's index equals its Resolution
 * value.
 */
#include "kernels/overlay/images/OverlayImageTables.h"

#include "kernels/overlay/images/OverlayArrays.h"

namespace morvalen::overlay {

// Builds array##_len from the same token, so an entry cannot pair one array with another array's
// length.
#define MORVALEN_OVERLAY_ENTRY(resolution, name, array) \
  { resolution, name, array, array##_len }

const std::vector<ItemInfo> false_color_gradients = {
    MORVALEN_OVERLAY_ENTRY(resolution_1k, "falsecolor_gradient_1k", morvalen_falsecolor_gradient_1K),
    MORVALEN_OVERLAY_ENTRY(resolution_4k, "falsecolor_gradient_4k", morvalen_falsecolor_gradient_4K),
    MORVALEN_OVERLAY_ENTRY(resolution_8k, "falsecolor_gradient_8k", morvalen_falsecolor_gradient_8K),
};

const std::vector<ItemInfo> false_color_scales = {
    MORVALEN_OVERLAY_ENTRY(resolution_1k, "falsecolor_scale_1k", morvalen_falsecolor_scale_1K),
    MORVALEN_OVERLAY_ENTRY(resolution_4k, "falsecolor_scale_4k", morvalen_falsecolor_scale_4K),
    MORVALEN_OVERLAY_ENTRY(resolution_8k, "falsecolor_scale_8k", morvalen_falsecolor_scale_8K),
};

#undef MORVALEN_OVERLAY_ENTRY

}  // namespace morvalen::overlay
