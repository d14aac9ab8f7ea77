#pragma once

#include <cstddef>

namespace morvalen {

// The texture size limits of a device for one texture type.
struct TextureInfo {
  std::size_t max_width = 0;
  std::size_t max_height = 0;
  std::size_t max_depth = 0;
};

}  // namespace morvalen
