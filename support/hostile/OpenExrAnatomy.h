#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A single-part scan-line OpenEXR file as OpenEXR's writer lays it out, taken apart into its
// header and chunks so that either can be changed, and put back together with a fresh table of
// chunk offsets.
namespace morvalen::test {

struct OpenExrAnatomy {
  struct Chunk {
    std::int32_t y = 0;  // the first line, as the chunk's leader says
    std::vector<std::uint8_t> data;
  };

  // The magic number and version through the header's closing null byte.
  std::vector<std::uint8_t> header;
  // In the order of the offset table.
  std::vector<Chunk> chunks;

  // Adds an attribute at the end of the header: its name, type, the size it declares and the bytes
  // that follow (which may be more or fewer than that size says).
  void add_attribute(const std::string& name, const std::string& type, std::uint32_t declared_size,
                     std::span<const std::uint8_t> value);
  // The bytes of the named attribute's value in the header, to change in place.
  std::span<std::uint8_t> attribute_value(const std::string& name);
};

OpenExrAnatomy take_apart(std::span<const std::uint8_t> bytes);

// The header, an offset table for the chunks and each chunk after it: leader (line, size) and data.
std::vector<std::uint8_t> put_together(const OpenExrAnatomy& anatomy);

// The little-endian bytes of a 32-bit value, as OpenEXR stores them.
void append_le32(std::vector<std::uint8_t>& bytes, std::uint32_t value);

}  // namespace morvalen::test
