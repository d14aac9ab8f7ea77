#pragma once

#include <cstdint>

// Fixed pixel-format settings, as numbers of the GPU layer's TextureDesc::PixelFormat.
namespace morvalen::config {

// rgba8: the format the film-damage patch images are decoded into and their textures made in.
inline constexpr std::uint32_t patch_pixel_format = 2;
// rgba16float: reduced-size working textures (fast blur, edges, halation, bloom, grain).
inline constexpr std::uint32_t low_res_pixel_format = 0;

}  // namespace morvalen::config
