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
  // Where its values start: within the entry when they fit there, else where the entry points.
  std::uint64_t values_at = 0;
  bool in_place = true;
};

// Bytes [begin, end) of the file.
struct ByteRange {
  std::uint64_t begin = 0, end = 0;
};

struct Directory {
  // The first entry of each tag, in the order the file gives them: libtiff ignores repeats.
  std::vector<DirectoryEntry> entries;
  // The directory's own bytes: its count of entries, every entry (repeats too) and the link to
  // the next directory.
  ByteRange place;
  bool big_endian = false;

  const DirectoryEntry* find(std::uint16_t tag) const;
  // The one number of `tag`, or `otherwise` when the directory gives none.
  std::uint64_t number_or(std::uint16_t tag, std::uint64_t otherwise) const;
};

// The first `most` values of `entry`, an entry of an unsigned integer type (BYTE, SHORT, LONG or
// LONG8) of `directory` in the file `bytes`, as unsigned numbers: none where they do not all lie
// within the file or the type is another.
std::optional<std::vector<std::uint64_t>> numbers_of(const Directory& directory, const DirectoryEntry& entry,
                                                     std::span<const std::uint8_t> bytes, std::uint64_t most);

// The bytes of the values of the directory's entries that lie outside it, within the file of
// `file_bytes`: sorted, overlaps merged.
std::vector<ByteRange> value_ranges(const Directory& directory, std::uint64_t file_bytes);

// The size of one value of a TIFF data type, or 0 for a type TIFF does not define.
std::uint64_t type_size(std::uint16_t type);

// The first directory of classic TIFF or BigTIFF bytes in either byte order, or why it cannot be
// read: its header, count or entries lie outside the bytes, or it has more entries than libtiff
// reads (4,096).
Decoded<Directory> first_directory(std::span<const std::uint8_t> bytes);

}  // namespace morvalen::image_codecs::tiff
