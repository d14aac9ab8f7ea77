#pragma once

#include <cstdint>

// The embedded legend images: each a PNG file held in a global byte array
// (morvalen_falsecolor_gradient_1K, morvalen_falsecolor_scale_8K, ...) with a 32-bit byte count
// named like the array followed by _len. The build draws them and assembles the arrays; the
// three size classes of one kind share one image. Only the unit that fills the tables
// (OverlayImageTables.h) reads them.
#define MORVALEN_OVERLAY_IMAGE(name)     \
  extern "C" const unsigned char name[]; \
  extern "C" const std::uint32_t name##_len;
#include "kernels/overlay/images/morvalen_falsecolor_gradient_items.inc"
#include "kernels/overlay/images/morvalen_falsecolor_scale_items.inc"
#undef MORVALEN_OVERLAY_IMAGE
