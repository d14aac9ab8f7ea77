#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "fxplug/sdk/ImageTile.h"
#include "mtl/Types.h"

namespace morvalen::host {

namespace sdk = fxplug::sdk;

// A host image on the system's default GPU: a width × height texture of `format` whose pixel
// bounds are its size, zero-filled. Throws std::runtime_error when the texture cannot be made, whose
// message says so when the machine ran out of memory for it.
sdk::FxImageTile make_tile(std::size_t width, std::size_t height,
                           mtl::PixelFormat format = mtl::PixelFormat::rgba32_float);

// The same holding `texels` (RGBA 32-bit float, rows packed, width × height × 4 values).
sdk::FxImageTile make_tile(std::size_t width, std::size_t height, const std::vector<float>& texels);

// Copies `texels` (RGBA 32-bit float, rows packed) into an RGBA 32-bit float tile of the
// default GPU whose size they fill.
void write_tile(const sdk::FxImageTile& tile, const std::vector<float>& texels);

// The storage of an RGBA 32-bit float tile on the default GPU, rows packed, to be read or
// written in place: width × height × 4 values. Valid while the tile lives and no render runs
// on it.
std::span<float> tile_texels(const sdk::FxImageTile& tile);

// The texels of an RGBA 32-bit float tile on the default GPU, rows packed.
std::vector<float> read_tile(const sdk::FxImageTile& tile);
// The same into `texels`, whose storage is kept when it holds the size already (frame after
// frame, no fresh memory).
void read_tile(const sdk::FxImageTile& tile, std::vector<float>& texels);

}  // namespace morvalen::host
