#include "common/image/openexr/OpenExrHuffman.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "common/image/base/ByteOrder.h"

namespace morvalen::image_codecs::openexr {

namespace {

// The symbols: every 16-bit word and the run symbol beyond them.
constexpr std::uint32_t symbol_range = (1u << 16) + 1;
constexpr std::size_t header_bytes = 20;
// Code lengths of 59 to 62 stand for runs of 2 to 5 unused symbols; 63 for a longer run, whose
// length less 6 follows in 8 bits.
constexpr std::uint64_t short_unused_run = 59, long_unused_run = 63, shortest_long_run = 6;

}  // namespace

bool HuffmanDecoder::decode(std::span<const std::uint8_t> data, std::span<std::uint16_t> words) {
  if (data.size() < header_bytes) return words.empty();
  const std::uint32_t first = load_little_endian<std::uint32_t>(data.data()),
                      last = load_little_endian<std::uint32_t>(data.data() + 4);
  const std::uint32_t bit_count = load_little_endian<std::uint32_t>(data.data() + 12);
  if (first >= symbol_range || last >= symbol_range) return false;
  const std::uint64_t byte_count = divided_up(bit_count, 8);
  if (header_bytes + byte_count > data.size()) return false;
  const std::uint8_t* at = data.data() + header_bytes;
  const std::uint8_t* const end = data.data() + data.size();
  if (!read_code_lengths(at, end, first, last)) return false;
  if (bit_count > 8 * static_cast<std::uint64_t>(end - at)) return false;
  if (!build_codes()) return false;
  Cursor cursor{words.data(), words.data(), words.data() + words.size(), 0};
  // Reading runs ahead of the position: the data's last bytes are read from a copy followed by
  // zeros.
  const std::uint64_t direct_bytes = byte_count > reach ? byte_count - reach : 0;
  if (!decode_bits({at, 0, std::min<std::uint64_t>(bit_count, direct_bytes * 8)}, bit_count, last, cursor)) {
    return false;
  }
  std::array<std::uint8_t, 2 * reach> tail{};
  const std::uint64_t tail_start = std::min(cursor.position >> 3, byte_count);
  std::memcpy(tail.data(), at + tail_start, byte_count - tail_start);
  if (!decode_bits({tail.data(), tail_start, bit_count}, bit_count, last, cursor)) return false;
  return cursor.out == cursor.end;
}

bool HuffmanDecoder::read_code_lengths(const std::uint8_t*& at, const std::uint8_t* end, std::uint32_t first,
                                       std::uint32_t last) {
  coded_.clear();
  const std::uint8_t* p = at;
  const auto available = static_cast<std::uint64_t>(end - at);
  std::uint64_t held = 0;
  std::uint32_t held_bits = 0;
  // The next `count` bits, or false when the data ends before them.
  const auto take = [&](std::uint32_t count, std::uint64_t& value) {
    while (held_bits < count) {
      if (static_cast<std::uint64_t>(p - at) >= available) return false;
      held = held << 8 | *p++;
      held_bits += 8;
    }
    held_bits -= count;
    value = held >> held_bits & ((1u << count) - 1);
    return true;
  };
  for (std::uint64_t symbol = first; symbol <= last; ++symbol) {
    std::uint64_t length = 0;
    if (!take(6, length)) return false;
    if (length < short_unused_run) {
      if (length != 0) coded_.push_back(static_cast<std::uint32_t>(symbol) << 8 | static_cast<std::uint32_t>(length));
      continue;
    }
    std::uint64_t run = length - short_unused_run + 2;
    if (length == long_unused_run) {
      if (!take(8, run)) return false;
      run += shortest_long_run;
    }
    if (symbol + run > std::uint64_t{last} + 1) return false;
    symbol += run - 1;
  }
  at = p;
  return true;
}

bool HuffmanDecoder::build_codes() {
  std::fill(std::begin(count_), std::end(count_), 0u);
  for (const std::uint32_t coded : coded_) ++count_[coded & 0xFF];
  // Canonical codes: the longest start at 0, each shorter length after the longer ones' codes.
  // An odd number of codes before a shorter one would make a code the prefix of another.
  int shortest = max_length + 1;
  longest_ = 0;
  for (int length = 1; length <= max_length; ++length) {
    if (count_[length] == 0) continue;
    shortest = std::min(shortest, length);
    longest_ = length;
  }
  std::uint64_t code = 0;
  for (int length = max_length; length > 0; --length) {
    first_code_[length] = code;
    const std::uint64_t next = code + count_[length];
    if (count_[length] != 0 && next > (std::uint64_t{1} << length)) return false;
    if ((next & 1) != 0 && length > shortest) return false;
    code = next >> 1;
    left_base_[length] = first_code_[length] << (64 - length);
  }
  std::uint32_t offset = 0;
  for (int length = 1; length <= max_length; ++length) {
    offset_[length] = offset;
    offset += count_[length];
  }
  symbols_.resize(offset);
  std::uint32_t placed[max_length + 1]{};
  for (const std::uint32_t coded : coded_) {
    const std::uint32_t length = coded & 0xFF;
    symbols_[offset_[length] + placed[length]++] = coded >> 8;
  }
  table_.assign(std::size_t{1} << table_bits, 0);
  for (int length = 1; length <= std::min(longest_, table_bits); ++length) {
    for (std::uint32_t k = 0; k < count_[length]; ++k) {
      const std::uint64_t start = (first_code_[length] + k) << (table_bits - length);
      const std::uint32_t entry = symbols_[offset_[length] + k] << 8 | static_cast<std::uint32_t>(length);
      std::fill_n(table_.begin() + static_cast<std::ptrdiff_t>(start), std::size_t{1} << (table_bits - length), entry);
    }
  }
  return true;
}

bool HuffmanDecoder::decode_bits(const Bytes& bytes, std::uint64_t bit_count, std::uint32_t run_symbol,
                                 Cursor& cursor) const {
  std::uint16_t* out = cursor.out;
  std::uint16_t* const begin = cursor.begin;
  std::uint16_t* const end = cursor.end;
  std::uint64_t position = cursor.position;
  // The byte of the data at `index`.
  const auto byte_at = [&](std::uint64_t index) { return bytes.data + (index - bytes.first); };
  // The next `held` bits from `position` at the top of `buffer`, and the byte after them; each
  // refill tops them up to at least 56 (the bits below them are the data's next ones or zeros).
  std::uint64_t buffer = 0;
  unsigned held = 0;
  const std::uint8_t* in = nullptr;
  const auto refill = [&] {
    buffer |= load_big_endian<std::uint64_t>(in) >> held;
    in += (63 - held) >> 3;
    held |= 56;
  };
  const auto restart = [&] {
    in = byte_at(position >> 3);
    buffer = 0;
    held = 0;
    refill();
    const auto skip = static_cast<unsigned>(position & 7);
    buffer <<= skip;
    held -= skip;
  };
  if (position >= bytes.end_bit) return true;
  restart();
  // Codes of up to 56 bits are read from the buffer; longer ones from the data.
  const bool buffered = longest_ <= 56;
  while (position < bytes.end_bit) {
    refill();
    // Short codes of words, as many as the buffer holds, without refilling it in between. The bits
    // after the last code are zeros or other data, which may look like codes: a code that would
    // end past the data's bits is left to the checks below.
    std::uint32_t entry = table_[buffer >> (64 - table_bits)];
    while (entry != 0 && entry >> 8 != run_symbol && held >= table_bits) {
      const unsigned length = entry & 0xFF;
      if (position + length > bit_count) break;
      position += length;
      if (out == end) return false;
      *out++ = static_cast<std::uint16_t>(entry >> 8);
      buffer <<= length;
      held -= length;
      entry = table_[buffer >> (64 - table_bits)];
    }
    if (position >= bit_count) break;
    if (held < table_bits) continue;
    refill();
    std::uint32_t symbol = 0;
    unsigned length = 0;
    if (entry != 0) {
      symbol = entry >> 8;
      length = entry & 0xFF;
    } else {
      std::uint64_t next = buffer;
      if (!buffered) {
        const std::uint8_t* at = byte_at(position >> 3);
        const auto shift = static_cast<unsigned>(position & 7);
        next = load_big_endian<std::uint64_t>(at) << shift;
        if (shift != 0) next |= at[8] >> (8 - shift);
      }
      // The shortest length whose first code the bits reach: longer codes lie below shorter ones.
      int longer = table_bits + 1;
      while (longer <= longest_ && (count_[longer] == 0 || next < left_base_[longer])) ++longer;
      if (longer > longest_) return false;
      const std::uint64_t index = (next >> (64 - longer)) - first_code_[longer];
      if (index >= count_[longer]) return false;
      symbol = symbols_[offset_[longer] + index];
      length = static_cast<unsigned>(longer);
    }
    position += length;
    if (position > bit_count) return false;
    if (symbol != run_symbol) {
      if (out == end) return false;
      *out++ = static_cast<std::uint16_t>(symbol);
      if (buffered) {
        buffer <<= length;
        held -= length;
        continue;
      }
    } else {
      // A run of the word before, its length in the next 8 bits.
      if (position + 8 > bit_count || out == begin) return false;
      const std::uint8_t* run_at = byte_at(position >> 3);
      const auto run = static_cast<std::uint8_t>((run_at[0] << 8 | run_at[1]) >> (8 - (position & 7)));
      position += 8;
      if (run > end - out) return false;
      std::fill_n(out, run, out[-1]);
      out += run;
    }
    restart();
  }
  cursor.out = out;
  cursor.position = position;
  return true;
}

}  // namespace morvalen::image_codecs::openexr
