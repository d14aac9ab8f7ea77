#pragma once

#include <cstdint>
#include <vector>

namespace morvalen::states {

// The kind of a patch; every built-in bundle holds patches of the standard kind.
enum class PatchType : std::uint32_t {
  standard = 0,
};

// One patch image of a bundle: its encoded PNG bytes and the size they decode to. Shared
// between the bundle and its users, and never changed once stored.
struct PatchImage {
  std::uint64_t id = 0;             // the string hash of the owning damage kind's id
  std::vector<unsigned char> data;  // the encoded PNG file, not decoded pixels
  std::uint64_t width = 0;          // decoded size in pixels
  std::uint64_t height = 0;
  std::uint64_t channels = 0;  // channels of the decoded patch pixel format (4)
  PatchType type = PatchType::standard;
};

}  // namespace morvalen::states
