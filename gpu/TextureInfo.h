#pragma once

#include <cstddef>

namespace morvalen {

// The texture size limits of a device for one texture type.
struct TextureInfo {
  std::size_t max_width = 0;
  std::size_t max_height = 0;
  std::size_t max_depth = 0;
};

// The largest texture side that any device allows.
inline constexpr std::size_t max_texture_side = 16384;

// The failure of a texture, or an image meant for one, beyond the device's size limits.
inline constexpr const char* texture_size_limit_message = "GPU runtime error: image size limit. \r\n";

}  // namespace morvalen
