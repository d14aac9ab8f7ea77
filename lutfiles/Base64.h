#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Base64 text of the standard alphabet, as the LUT container files carry their payloads.
namespace morvalen::base64 {

// The 64 characters of the alphabet, indexed by their 6-bit value; the pad character is "=".
extern const char cb64[65];
// One entry for each character code from 43 ("+") to 122 ("z"): for a character of the
// alphabet, the character whose code is 62 + its 6-bit value; "$" for every other character.
extern const char cd64[81];

// The four characters of one group of `count` (1 to 3) input bytes, padded with "=".
void encodeblock(const std::uint8_t in[3], std::uint8_t out[4], int count);
// The three bytes of four 6-bit values.
void decodeblock(const std::uint8_t in[4], std::uint8_t out[3]);

// Replaces `out` by the base64 text of `in`: lines of linesize / 4 groups, each ended by
// carriage return and line feed; a last line that ends in a partial group is left open.
void encode(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, int linesize);
// Replaces `out` by the bytes of the base64 text `in`. Every byte outside the alphabet ("=",
// line breaks, spaces, ...) is skipped wherever it stands; a last group of k < 4 characters
// gives k - 1 bytes. Decoding never fails.
void decode(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out);

void encode(const std::string& in, std::string& out, int linesize);
void decode(const std::string& in, std::string& out);

}  // namespace morvalen::base64
