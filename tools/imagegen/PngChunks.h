#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The PNG file's frame: the signature, then chunks of a length, a four-letter type, the data and
// the CRC-32 of type and data, numbers big-endian.
namespace morvalen::png_chunks {

inline constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Starts a chunk of `type` at the end of `out`, where its data is then appended; returns where it
// starts, for end_chunk.
inline std::size_t begin_chunk(std::vector<std::uint8_t>& out, std::string_view type) {
  const std::size_t at = out.size();
  put_u32(out, 0);
  out.insert(out.end(), type.begin(), type.end());
  return at;
}

// Ends the chunk begun at `at` with the data appended since: its length and its CRC.
inline void end_chunk(std::vector<std::uint8_t>& out, std::size_t at) {
  const std::size_t length = out.size() - at - 8;
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  put_u32(out, static_cast<std::uint32_t>(::crc32_z(0L, out.data() + at + 4, length + 4)));
}

inline void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  const std::size_t at = begin_chunk(out, type);
  out.insert(out.end(), data.begin(), data.end());
  end_chunk(out, at);
}

}  // namespace morvalen::png_chunks
