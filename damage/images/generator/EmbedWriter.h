#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvalen::patchgen {

struct EncodedItem {
  std::string name;
  std::vector<std::uint8_t> png;
};

// Writes what the build needs to embed one set's images, in `directory`:
//   morvalen_<table>.bin        every PNG file of the set back to back, in table order;
//   morvalen_<table>_data.s     an assembler unit defining each image as a global byte array
//                               named after it (taken from the .bin by .incbin) and its
//                               32-bit `<name>_len`;
//   morvalen_<table>_items.inc  MORVALEN_PATCH_ITEM(<name>) for each image, in table order.
// Each file is written under a temporary name and then renamed, so an interrupted run leaves no
// half-written file. Throws std::runtime_error when a file cannot be written.
void write_embedding(const std::filesystem::path& directory, std::string_view table,
                     const std::vector<EncodedItem>& items);

// Writes `bytes` to `path` through a temporary file and a rename.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace morvalen::patchgen
