// The Huffman decoder of PIZ chunks set against OpenEXR's own coding: every block OpenEXR's
// encoder makes decodes to the words it was made from, a block of codes of every length decodes
// as OpenEXR's decoder decodes it, and a block whose bits do not make exactly its words is
// refused.
#include <OpenEXR/ImfHuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/image/openexr/OpenExrHuffman.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;

// `words` as OpenEXR's encoder codes them.
Bytes openexr_coded(const Words& words) {
  // The code lengths take at most 6 bits for each symbol; no code is longer than 58 bits.
  std::vector<char> coded(words.size() * 8 + (1 << 16));
  const int size = Imf::hufCompress(words.data(), static_cast<int>(words.size()), coded.data());
  return Bytes(coded.begin(), coded.begin() + size);
}

// `block` decoded here into `count` words, or nothing when the decoder refuses it.
std::optional<Words> decoded_words(const Bytes& block, std::size_t count) {
  Words words(count);
  image_codecs::openexr::HuffmanDecoder decoder;
  if (!decoder.decode(block, words)) return std::nullopt;
  return words;
}

Words repeated(std::size_t count, std::uint16_t word) { return Words(count, word); }

Words concatenated(std::initializer_list<Words> parts) {
  Words words;
  for (const Words& part : parts) words.insert(words.end(), part.begin(), part.end());
  return words;
}

// Word k appearing `counts[k]` times, in an order drawn from a fixed seed (so that few are runs).
Words shuffled_histogram(const std::vector<std::size_t>& counts, std::uint16_t first = 0) {
  Words words;
  for (std::size_t k = 0; k < counts.size(); ++k)
    words.insert(words.end(), counts[k], static_cast<std::uint16_t>(first + k));
  std::shuffle(words.begin(), words.end(), std::mt19937(20240917u));
  return words;
}

// Counts in the Fibonacci sequence, which make the deepest codes for their total: from 1 bit up
// to one less than their number.
std::vector<std::size_t> fibonacci_counts(int count) {
  std::vector<std::size_t> counts{1, 1};
  while (static_cast<int>(counts.size()) < count) counts.push_back(counts.back() + counts[counts.size() - 2]);
  return counts;
}

Words random_words(std::size_t count, std::uint16_t alphabet, std::uint32_t seed) {
  std::mt19937 random(seed);
  Words words(count);
  for (std::uint16_t& word : words) word = static_cast<std::uint16_t>(random() % alphabet);
  return words;
}

// Round trips through OpenEXR's encoder: blocks whose codes are all 12 bits or shorter (where the
// all-zero pattern after the last code is itself a code) and longer ones, short data (of 128 bits
// or fewer) and long, runs anywhere.
TEST(OpenExrHuffman, DecodesEveryBlockOfOpenExrsEncoderToItsWords) {
  Words ramp(1 << 16);
  std::iota(ramp.begin(), ramp.end(), std::uint16_t{0});
  Words half_ramp;
  for (int i = 0; i < 4000; ++i) half_ramp.push_back(static_cast<std::uint16_t>(0x3800 + i / 7));
  Words alternating;
  for (int i = 0; i < 999; ++i) alternating.push_back(i % 2 == 0 ? 3 : 40000);
  std::vector<std::size_t> geometric;
  for (int k = 0; k < 16; ++k) geometric.push_back(std::size_t{1} << (16 - k));

  const struct {
    const char* name;
    Words words;
  } cases[] = {
      {"the one word 0", {0}},
      {"the one word 65535", {65535}},
      {"three words", {1, 2, 3}},
      {"a constant", repeated(5000, 0x3C00)},
      {"a constant of 256 words, one run", repeated(256, 7)},
      {"every word once", ramp},
      {"a ramp of half floats, each word repeated", half_ramp},
      {"two words alternating", alternating},
      {"a geometric histogram", shuffled_histogram(geometric, 100)},
      {"a skewed histogram of codes up to 27 bits", shuffled_histogram(fibonacci_counts(28))},
      {"random words of 100, codes of about 7 bits", random_words(10000, 100, 1)},
      {"random words of 5, a few bytes", random_words(40, 5, 2)},
      {"random words of 3000, codes of about 12 bits", random_words(50000, 3000, 3)},
      {"runs at the start and the end", concatenated({repeated(600, 7), random_words(500, 50, 4), repeated(600, 9)})},
      {"a run after one word at the end", concatenated({random_words(300, 20, 5), repeated(2, 11)})},
  };
  for (const auto& c : cases) {
    const auto words = decoded_words(openexr_coded(c.words), c.words.size());
    EXPECT_TRUE(words && *words == c.words) << c.name << (words ? ": other words" : ": refused");
  }
}

// A block built by hand: a canonical code in OpenEXR's order (the longest codes first, from 0;
// within a length in the order of the symbols) whose symbol s has a code of `lengths[s]` bits,
// the last symbol standing for runs; `symbols` coded in order, a run's length after its symbol.
Bytes hand_coded(const std::vector<int>& lengths, const std::vector<std::uint32_t>& symbols) {
  constexpr int longest = 58;
  std::vector<std::uint64_t> next(longest + 2, 0), codes(lengths.size());
  for (const int length : lengths) ++next[length];
  std::uint64_t code = 0;
  for (int length = longest; length > 0; --length) {
    const std::uint64_t after = (code + next[length]) >> 1;
    next[length] = code;
    code = after;
  }
  for (std::size_t s = 0; s < lengths.size(); ++s) codes[s] = next[lengths[s]]++;

  Bytes bits;
  int used = 0;
  const auto put = [&](std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used % 8 == 0) bits.push_back(0);
      bits.back() |= static_cast<std::uint8_t>((value >> i & 1) << (7 - used % 8));
      ++used;
    }
  };
  for (const int length : lengths) put(static_cast<std::uint64_t>(length), 6);
  const auto table_bytes = static_cast<std::uint32_t>(bits.size());
  used = static_cast<int>(bits.size()) * 8;
  const int data_start = used;
  const std::uint32_t run = static_cast<std::uint32_t>(lengths.size()) - 1;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    put(codes[symbols[i]], lengths[symbols[i]]);
    if (symbols[i] == run) put(symbols[++i], 8);
  }
  Bytes block;
  for (const std::uint32_t value : {0u, run, table_bytes, static_cast<std::uint32_t>(used - data_start), 0u}) {
    for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  block.insert(block.end(), bits.begin(), bits.end());
  return block;
}

// `block` as OpenEXR's decoder decodes it into `count` words (its fast decoder for more than 128
// bits of codes), or nothing where it throws.
std::optional<Words> openexr_decoded(const Bytes& block, std::size_t count) {
  Words words(count);
  try {
    Imf::hufUncompress(reinterpret_cast<const char*>(block.data()), static_cast<int>(block.size()), words.data(),
                       static_cast<int>(count));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return words;
}

// A complete code of every length from 1 to `longest` bits: each length once and the longest
// twice, the last symbol standing for runs.
std::vector<int> every_length_to(int longest) {
  std::vector<int> lengths;
  for (int length = 1; length <= longest; ++length) lengths.push_back(length);
  lengths.push_back(longest);
  return lengths;
}

// Codes of every length from 1 to 58 bits, which OpenEXR's encoder would make only of trillions of
// words: each block decodes as OpenEXR's decoder decodes it. Its decoder of blocks of more than
// 128 bits takes codes of at most 57 bits; the ones of 58 bits come in shorter blocks.
TEST(OpenExrHuffman, DecodesCodesOfEveryLengthAsOpenExrDoes) {
  const std::uint32_t run57 = 57, run58 = 58;
  std::vector<std::uint32_t> every;
  for (std::uint32_t s = 0; s < run57; ++s) {
    every.push_back(s);
    if (s == 20) every.insert(every.end(), {run57, 5});
  }
  std::vector<std::uint32_t> longest_first;
  for (std::uint32_t s = run57; s-- > 0;) longest_first.push_back(s);
  const struct {
    const char* name;
    int longest;
    std::vector<std::uint32_t> symbols;
  } cases[] = {
      {"each length to 57 bits, a run after the 21-bit code", 57, every},
      {"each length to 57 bits, the longest first", 57, longest_first},
      {"a 57-bit code alone", 57, {56}},
      {"a 58-bit code, then a 1-bit one", 58, {57, 0}},
      {"short codes ending in a 58-bit one", 58, {0, 1, 0, 2, 57}},
      {"two 58-bit codes", 58, {57, 57}},
      {"a 1-bit code, then a run of 255 (a 58-bit code)", 58, {0, run58, 255}},
  };
  for (const auto& c : cases) {
    const std::uint32_t run = static_cast<std::uint32_t>(c.longest);
    const Bytes block = hand_coded(every_length_to(c.longest), c.symbols);
    std::size_t count = 0;
    for (std::size_t i = 0; i < c.symbols.size(); ++i) count += c.symbols[i] == run ? c.symbols[++i] : 1;
    const auto expected = openexr_decoded(block, count);
    if (!expected) {
      ADD_FAILURE() << c.name << ": OpenEXR's decoder refuses it";
      continue;
    }
    const auto words = decoded_words(block, count);
    EXPECT_TRUE(words && *words == *expected) << c.name << (words ? ": other words" : ": refused");
  }
}

// A sound block changed one way each: where its bits no longer make exactly its words, refused,
// whatever the padding after its last code would decode to; where they still do, decoded.
TEST(OpenExrHuffman, RefusesBitsThatDoNotMakeExactlyTheWords) {
  const Words short_codes = random_words(3000, 40, 6);
  const Words one_zero = {0};
  const auto bit_count_changed = [](Bytes block, int change) {
    const std::uint32_t bits =
        block[12] | block[13] << 8 | block[14] << 16 | static_cast<std::uint32_t>(block[15]) << 24;
    const auto changed = static_cast<std::uint32_t>(static_cast<std::int64_t>(bits) + change);
    for (int i = 0; i < 4; ++i) block[12 + i] = static_cast<std::uint8_t>(changed >> (8 * i));
    return block;
  };
  const struct {
    const char* name;
    Bytes block;
    std::size_t count;
    bool read;
  } cases[] = {
      {"the one word 0", openexr_coded(one_zero), 1, true},
      {"the one word 0, two words asked for", openexr_coded(one_zero), 2, false},
      {"the one word 0, no word asked for", openexr_coded(one_zero), 0, false},
      {"the one word 0, a padding bit counted", bit_count_changed(openexr_coded(one_zero), 1), 1, false},
      {"the one word 0, a padding bit counted, two words asked for", bit_count_changed(openexr_coded(one_zero), 1), 2,
       true},
      {"the one word 0, its seven padding bits counted, eight words asked for",
       bit_count_changed(openexr_coded(one_zero), 7), 8, true},
      {"short codes, one word more asked for", openexr_coded(short_codes), 3001, false},
      {"short codes, one word fewer asked for", openexr_coded(short_codes), 2999, false},
      {"short codes, the last bit uncounted", bit_count_changed(openexr_coded(short_codes), -1), 3000, false},
      {"short codes, a byte of zeros more counted",
       [&] {
         Bytes block = bit_count_changed(openexr_coded(short_codes), 8);
         block.push_back(0);
         return block;
       }(),
       3000, false},
      {"short codes, a byte cut off",
       [&] {
         Bytes block = openexr_coded(short_codes);
         block.pop_back();
         return block;
       }(),
       3000, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decoded_words(c.block, c.count).has_value(), c.read) << c.name;
  }
}

}  // namespace
}  // namespace morvalen
