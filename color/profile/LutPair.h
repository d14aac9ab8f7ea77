#pragma once

#include <memory>

namespace morvalen {

class TextureHolder;

// Two 3D LUTs of one size and format laid node by node into one texture of twice the width:
// node (r, g, b) of `first` at texel (2r, g, b), that of `second` at (2r + 1, g, b). The film
// profile function reads both responses of a lattice corner from there in one cache line.
// Empty unless both hold half or float texels of one size and format that can be read.
std::shared_ptr<TextureHolder> make_lut_pair(const void* command_queue, const TextureHolder& first,
                                             const TextureHolder& second);

}  // namespace morvalen
