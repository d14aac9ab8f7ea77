#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvalen::test {

// `png` with the width and height of its header chunk replaced, and the chunk's checksum made to
// match, so that only the decoder's reading of the pixels could tell the claim is false.
inline std::vector<std::uint8_t> png_claiming(std::vector<std::uint8_t> png, std::uint32_t width,
                                              std::uint32_t height) {
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  std::uint32_t crc = 0xFFFFFFFFu;  // CRC-32 of the chunk's type and data: bytes 12 to 28
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= png[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put(29, ~crc);
  return png;
}

}  // namespace morvalen::test
