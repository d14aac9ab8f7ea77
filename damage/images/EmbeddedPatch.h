#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace morvalen {

// One embedded image: its byte array and the address of its byte count.
struct EmbeddedPatch {
  const unsigned char* data;
  const std::uint32_t* length;
};

// A table of the images: a copy of each array's bytes (exactly its count), in the given order.
std::vector<std::vector<unsigned char>> copy_embedded_patches(std::span<const EmbeddedPatch> items);

}  // namespace morvalen
