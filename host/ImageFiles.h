#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Expected.h"

namespace morvalen::host {

// The whole content of a file; 505 when it is missing, empty, a directory or cannot be read.
expected<std::vector<std::uint8_t>> read_file(const std::string& path);

// Writes RGBA float texels (rows packed) as a 16-bit RGB PNG, clamping to [0, 1]. The file is
// written to a new file of a fresh name beside the target and renamed over it, so a failure
// never leaves half an image under the target's name, and no file or link that already exists
// beside it is written through. The written file has the mode a newly created file gets.
Error write_png(const std::string& path, const std::vector<float>& rgba, std::size_t width, std::size_t height);

}  // namespace morvalen::host
