#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace morvalen::image_codecs::openexr {

// OpenEXR's Huffman coding of 16-bit words, as PIZ stores it: a header (the range of symbols, the
// bits of data), the code lengths of the symbols (with runs of unused ones), then the codes, the
// largest symbol standing for a run of the word before. Decoded through a table of short codes
// and the canonical code's bases for long ones, as OpenEXR's C++ reader's fast decoder does, and
// held to what OpenEXR's core library requires: the lengths within the data and making a
// prefix-free code, every code a symbol's, every run within the words, and the data's bits
// making exactly `words` words. Its tables serve one call after another.
class HuffmanDecoder {
public:
  // Whether `data` decoded into exactly the words of `words`, every one of which it then set.
  bool decode(std::span<const std::uint8_t> data, std::span<std::uint16_t> words);

private:
  bool read_code_lengths(const std::uint8_t*& at, const std::uint8_t* end, std::uint32_t first, std::uint32_t last);
  bool build_codes();
  // Where the decoding is: the words, the next word and the bits read.
  struct Cursor {
    std::uint16_t* begin;
    std::uint16_t* out;
    std::uint16_t* end;
    std::uint64_t position;
  };
  // The data's bytes from index `first` on, at least `reach` of them past `end_bit`.
  struct Bytes {
    const std::uint8_t* data;
    std::uint64_t first;
    std::uint64_t end_bit;
  };
  // Decodes codes from `cursor` while its position lies before `bytes.end_bit`; false at a
  // code that is none, runs past `bit_count` or past the words.
  bool decode_bits(const Bytes& bytes, std::uint64_t bit_count, std::uint32_t run_symbol, Cursor& cursor) const;

  static constexpr int max_length = 58;
  static constexpr int table_bits = 12;

  // The symbols that have codes, in order, each with its code's length (symbol << 8 | length).
  std::vector<std::uint32_t> coded_;
  // For each code of at most table_bits, every table_bits-bit pattern it begins: its symbol and
  // length (symbol << 8 | length), 0 where a longer code begins.
  std::vector<std::uint32_t> table_;
  // The symbols in order of length, and within one length in order of code.
  std::vector<std::uint32_t> symbols_;
  // For each length: its first code, left-justified in 64 bits, its first code, its number of
  // codes, and where its symbols start in symbols_.
  std::uint64_t left_base_[max_length + 1]{};
  std::uint64_t first_code_[max_length + 1]{};
  std::uint32_t count_[max_length + 1]{};
  std::uint32_t offset_[max_length + 1]{};
  int longest_ = 0;
  // More than the decoding reads past the position where it last checked it against its end.
  static constexpr std::uint64_t reach = 32;
};

}  // namespace morvalen::image_codecs::openexr
