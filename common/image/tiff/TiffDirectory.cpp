/*
 * Reads a TIFF's first image file directory straight from the bytes, before libtiff does, through
 * a small bounds-checked reader that knows the byte order. first_directory checks the header, the
 * count and the span of the entries, then decodes each entry and keeps only the first of each tag.
 * numbers_of reads an entry's unsigned values, and value_ranges gathers the bytes of out-of-place
 * values into sorted, merged ranges. type_size decides both whether a value fits in place and how
 * many bytes are read.
 */
#include "common/image/tiff/TiffDirectory.h"

#include <tiffio.h>

#include <algorithm>
#include <string>

#include "common/image/base/ByteOrder.h"

namespace morvalen::image_codecs::tiff {

namespace {

// libtiff's sanity limit on the entries of one directory.
constexpr std::uint64_t most_entries = 4096;

class DirectoryBytes {
public:
  DirectoryBytes(std::span<const std::uint8_t> bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

  // Compares size with the bytes left after at rather than computing at + size, so huge offsets
  // cannot wrap into a pass: with 100 bytes, at 90 and size 20, 20 > 10 refuses.
  bool holds(std::uint64_t at, std::uint64_t size) const { return at <= bytes_.size() && size <= bytes_.size() - at; }

  // The unsigned number of `size` bytes at `at`, which the caller has checked lie in the bytes.
  std::uint64_t number(std::uint64_t at, unsigned size) const {
    return load_number(bytes_.data() + at, size, big_endian_);
  }

private:
  std::span<const std::uint8_t> bytes_;
  bool big_endian_;
};

std::unexpected<Refusal> unreadable(const std::string& what) {
  return std::unexpected(damaged(ImageFormat::tiff, "the first directory", what));
}

}  // namespace

const DirectoryEntry* Directory::find(std::uint16_t tag) const {
  const auto found = std::ranges::find(entries, tag, &DirectoryEntry::tag);
  return found == entries.end() ? nullptr : &*found;
}

std::uint64_t Directory::number_or(std::uint16_t tag, std::uint64_t otherwise) const {
  const DirectoryEntry* entry = find(tag);
  // An entry that exists but has no number, being of a non-integer type or a count other than 1,
  // also gives otherwise.
  return entry != nullptr && entry->number ? *entry->number : otherwise;
}

std::uint64_t type_size(std::uint16_t type) {
  switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
      return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT:
      return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_IFD:
      return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_DOUBLE:
    case TIFF_LONG8:
    case TIFF_SLONG8:
    case TIFF_IFD8:
      return 8;
    default:
      return 0;
  }
}

Decoded<Directory> first_directory(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) return unreadable("the header is cut short");
  // Only a first byte of 'M' selects big-endian; any other byte is read as little-endian.
  const DirectoryBytes order(bytes, bytes[0] == 'M');
  // Version 43 marks BigTIFF; any other version is read as classic TIFF.
  const bool big_tiff = order.number(2, 2) == 43;
  if (big_tiff && bytes.size() < 16) return unreadable("the header is cut short");
  // Classic TIFF: a 2-byte count of 12-byte entries, each value in place when it fits in 4
  // bytes; BigTIFF: an 8-byte count of 20-byte entries, in place within 8 bytes.
  const unsigned offset_size = big_tiff ? 8 : 4, count_size = big_tiff ? 8 : 2;
  const std::uint64_t entry_size = big_tiff ? 20 : 12;
  const std::uint64_t at = order.number(big_tiff ? 8 : 4, offset_size);
  if (!order.holds(at, count_size)) return unreadable("it lies outside the file");
  const std::uint64_t count = order.number(at, count_size);
  if (count > most_entries) return unreadable(std::to_string(count) + " entries, more than libtiff reads");
  // The count is at most 4,096 here, so count * entry_size cannot overflow.
  if (!order.holds(at + count_size, count * entry_size)) return unreadable("its entries lie outside the file");

  Directory directory;
  directory.big_endian = bytes[0] == 'M';
  // The end is clipped to the file, since a cut-short file may lack the link to the next
  // directory: classic, at 8, 10 entries gives 8 + 2 + 120 + 4 = 134.
  directory.place = {at, std::min<std::uint64_t>(at + count_size + count * entry_size + offset_size, bytes.size())};
  directory.entries.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry_at = at + count_size + i * entry_size;
    DirectoryEntry entry;
    entry.tag = static_cast<std::uint16_t>(order.number(entry_at, 2));
    entry.type = static_cast<std::uint16_t>(order.number(entry_at + 2, 2));
    entry.count = order.number(entry_at + 4, offset_size);
    const std::uint64_t size = type_size(entry.type);
    // Testing the count first keeps count * size from wrapping below the limit. Classic SHORT: a
    // count of 2 (4 bytes) is in place, a count of 3 (6 bytes) is pointed to.
    entry.in_place = entry.count <= offset_size && entry.count * size <= offset_size;
    entry.values_at =
        entry.in_place ? entry_at + 4 + offset_size : order.number(entry_at + 4 + offset_size, offset_size);
    // libtiff takes a number of its own of any integer type (a negative one it refuses).
    const bool whole_number = entry.type == TIFF_BYTE || entry.type == TIFF_SBYTE || entry.type == TIFF_SHORT ||
                              entry.type == TIFF_SSHORT || entry.type == TIFF_LONG || entry.type == TIFF_SLONG ||
                              entry.type == TIFF_LONG8 || entry.type == TIFF_SLONG8;
    if (whole_number && entry.count == 1) entry.number = order.number(entry.values_at, static_cast<unsigned>(size));
    // Later repeats of a tag are dropped, so find returns the file's first.
    if (directory.find(entry.tag) == nullptr) directory.entries.push_back(entry);
  }
  return directory;
}

std::optional<std::vector<std::uint64_t>> numbers_of(const Directory& directory, const DirectoryEntry& entry,
                                                     std::span<const std::uint8_t> bytes, std::uint64_t most) {
  if (entry.type != TIFF_BYTE && entry.type != TIFF_SHORT && entry.type != TIFF_LONG && entry.type != TIFF_LONG8) {
    return std::nullopt;
  }
  const unsigned size = static_cast<unsigned>(type_size(entry.type));
  // Values past most are neither checked nor read.
  const std::uint64_t count = std::min(entry.count, most);
  const DirectoryBytes order(bytes, directory.big_endian);
  // The division refuses any count whose count * size would overflow before holds sees it.
  if (count > bytes.size() / size || !order.holds(entry.values_at, count * size)) return std::nullopt;
  std::vector<std::uint64_t> numbers(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) numbers[i] = order.number(entry.values_at + i * size, size);
  return numbers;
}

std::vector<ByteRange> value_ranges(const Directory& directory, std::uint64_t file_bytes) {
  std::vector<ByteRange> ranges;
  for (const DirectoryEntry& entry : directory.entries) {
    const std::uint64_t size = type_size(entry.type);
    // Values in place, of unknown type, or pointed past the file's end add no range.
    if (entry.in_place || size == 0 || entry.values_at >= file_bytes) continue;
    const std::uint64_t length =
        entry.count > (file_bytes - entry.values_at) / size ? file_bytes - entry.values_at : entry.count * size;
    ranges.push_back({entry.values_at, entry.values_at + length});
  }
  std::ranges::sort(ranges, {}, &ByteRange::begin);
  std::vector<ByteRange> merged;
  for (const ByteRange& range : ranges) {
    // Ranges that merely touch, one's begin equal to the previous end, are merged too.
    if (!merged.empty() && range.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, range.end);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

}  // namespace morvalen::image_codecs::tiff
