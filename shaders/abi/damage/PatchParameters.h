#pragma once

#include <cstddef>
#include <cstdint>

// The parameters of one film-damage patch, bound to the patch overlay functions as a 68-byte
// buffer: little-endian, packed without gaps. Positions are fractions of the destination's
// width and height; scales multiply the patch texture's own size in pixels; the rotation is in
// radians about the patch's centre; the warp matrix maps the patch's unit square onto its
// warped quad, nine floats column by column.
namespace morvalen::shaders::abi {

struct MVLN_PatchParameters {
  float position[2];
  float scale[2];
  float rotation;
  float warp[9];
  float opacity;
  float chromaticity;
  bool flip_x;
  bool flip_y;
  bool negative;
  std::uint8_t reserved;  // always 0
};

static_assert(sizeof(MVLN_PatchParameters) == 68);
static_assert(offsetof(MVLN_PatchParameters, position) == 0);
static_assert(offsetof(MVLN_PatchParameters, scale) == 8);
static_assert(offsetof(MVLN_PatchParameters, rotation) == 16);
static_assert(offsetof(MVLN_PatchParameters, warp) == 20);
static_assert(offsetof(MVLN_PatchParameters, opacity) == 56);
static_assert(offsetof(MVLN_PatchParameters, chromaticity) == 60);
static_assert(offsetof(MVLN_PatchParameters, flip_x) == 64);
static_assert(offsetof(MVLN_PatchParameters, flip_y) == 65);
static_assert(offsetof(MVLN_PatchParameters, negative) == 66);
static_assert(offsetof(MVLN_PatchParameters, reserved) == 67);
static_assert(sizeof(bool) == 1);

}  // namespace morvalen::shaders::abi
