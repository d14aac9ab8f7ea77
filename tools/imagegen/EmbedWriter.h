#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvalen::imagegen {

struct EncodedItem {
  std::string name;
  std::vector<std::uint8_t> png;
};

// Who writes an embedding, and the macro its item list calls once per image.
struct EmbeddingStyle {
  std::string_view generator;  // named in the generated files' opening comments
  std::string_view item_macro;
  std::size_t alignment = 1;  // of each item's first byte
};

// Writes what the build needs to embed one table's images, in `directory`:
//   morvalen_<table>.bin        the images' PNG files back to back, in table order; an image
//                               whose bytes equal an earlier one's is stored once;
//   morvalen_<table>_data.s     an assembler unit defining each image as a global byte array
//                               named after it (taken from the .bin by .incbin; images stored
//                               once share their bytes) and its 32-bit `<name>_len`;
//   morvalen_<table>_items.inc  <item_macro>(<name>) for each image, in table order.
// Each file is written under a temporary name and then renamed, so an interrupted run leaves no
// half-written file. Throws std::runtime_error when a file cannot be written.
void write_embedding(const std::filesystem::path& directory, std::string_view table,
                     const std::vector<EncodedItem>& items, const EmbeddingStyle& style);

// Writes `bytes` to `path` through a temporary file and a rename.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace morvalen::imagegen
