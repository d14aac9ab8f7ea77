#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/image/base/ImageInfo.h"

// The entries of a TIFF's first image file directory as the file gives them, read here before
// libtiff reads them: what libtiff will allocate for them, and how many strip or tile offsets the
// file really gives, are known from them alone.
namespace morvalen::image_codecs::tiff {

struct DirectoryEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint64_t count = 0;
  // The first value, when the entry holds one integer in place (as unsigned).
  std::optional<std::uint64_t> number;
};

struct Directory {
  // The first entry of each tag, in the order the file gives them: libtiff ignores repeats.
  std::vector<DirectoryEntry> entries;

  const DirectoryEntry* find(std::uint16_t tag) const;
  // The one number of `tag`, or `otherwise` when the directory gives none.
  std::uint64_t number_or(std::uint16_t tag, std::uint64_t otherwise) const;
};

// The size of one value of a TIFF data type, or 0 for a type TIFF does not define.
std::uint64_t type_size(std::uint16_t type);

// The first directory of classic TIFF or BigTIFF bytes in either byte order, or why it cannot be
// read: its header, count or entries lie outside the bytes, or it has more entries than libtiff
// reads (4,096).
Decoded<Directory> first_directory(std::span<const std::uint8_t> bytes);

}  // namespace morvalen::image_codecs::tiff
