/*
 * Encodes bytes as base64 text in three-byte groups through encodeblock, and decodes through
 * six_bit_value and decodeblock. The string overloads copy through a byte vector and call the
 * vector forms. encode pads the last group and adds CRLF after each full line. decode ignores
 * every character outside the alphabet, gathers 6-bit values four at a time and turns a trailing
 * partial group into fewer bytes.
 */
#include "lutfiles/Base64.h"

#include <algorithm>

namespace morvalen::base64 {

const char cb64[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char cd64[81] = "|$$$}rstuvwxyz{$$$$$$$>?@ABCDEFGHIJKLMNOPQRSTUVW$$$$$$XYZ[\\]^_`abcdefghijklmnopq";

namespace {

constexpr int first_code = 43;
constexpr int last_code = 122;
constexpr int not_in_alphabet = -1;

// Looks the code up in cd64 relative to first_code: codes outside 43–122 and '$' entries give
// not_in_alphabet, and any other entry gives its own code minus 62.
int six_bit_value(std::uint8_t c) {
  if (c < first_code || c > last_code) return not_in_alphabet;
  const char entry = cd64[c - first_code];
  return entry == '$' ? not_in_alphabet : entry - 62;
}

template <typename Text>
std::vector<std::uint8_t> to_bytes(const Text& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

void encodeblock(const std::uint8_t in[3], std::uint8_t out[4], int count) {
  const std::uint8_t b0 = in[0];
  // The 24 bits of b0 b1 b2 are cut into four 6-bit alphabet indices, high bits first; missing
  // bytes count as zero, and their characters become '='.
  const std::uint8_t b1 = count > 1 ? in[1] : 0;
  const std::uint8_t b2 = count > 2 ? in[2] : 0;
  out[0] = static_cast<std::uint8_t>(cb64[b0 >> 2]);
  out[1] = static_cast<std::uint8_t>(cb64[((b0 & 0x03) << 4) | (b1 >> 4)]);
  out[2] = static_cast<std::uint8_t>(count > 1 ? cb64[((b1 & 0x0f) << 2) | (b2 >> 6)] : '=');
  out[3] = static_cast<std::uint8_t>(count > 2 ? cb64[b2 & 0x3f] : '=');
}

void decodeblock(const std::uint8_t in[4], std::uint8_t out[3]) {
  out[0] = static_cast<std::uint8_t>(in[0] << 2 | in[1] >> 4);
  out[1] = static_cast<std::uint8_t>(in[1] << 4 | in[2] >> 2);
  // The mask keeps in[2]'s low two bits at the top of the third byte, where in[3] fills the low
  // six.
  out[2] = static_cast<std::uint8_t>(((in[2] << 6) & 0xc0) | in[3]);
}

void encode(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, int linesize) {
  out.clear();
  // A linesize below 4 gives 0 here, so the check below ends a line after every group.
  const int groups_per_line = linesize / 4;
  const std::size_t size = in.size();
  const std::size_t group_count = (size + 2) / 3;
  // This count only sizes the reserve: the +1 covers a partial last line, and the max stops a zero
  // groups_per_line from dividing by zero.
  const std::size_t line_count = group_count / static_cast<std::size_t>(std::max(groups_per_line, 1)) + 1;
  out.reserve(group_count * 4 + line_count * 2);
  int groups = 0;
  for (std::size_t start = 0; start < size; start += 3) {
    const std::size_t count = size - start < 3 ? size - start : 3;
    std::uint8_t group[3] = {in[start], 0, 0};
    for (std::size_t i = 1; i < count; ++i) group[i] = in[start + i];
    std::uint8_t text[4];
    encodeblock(group, text, static_cast<int>(count));
    out.insert(out.end(), text, text + 4);
    ++groups;
    // A final full group also ends its line. With linesize 76, 6 input bytes give eight characters
    // and then CRLF, while 5 bytes give eight characters ending in '=' and no line break.
    const bool ended_at_end = count == 3 && start + 3 == size;
    if (groups >= groups_per_line || ended_at_end) {
      if (groups != 0) {
        out.push_back('\r');
        out.push_back('\n');
      }
      groups = 0;
    }
  }
}

void decode(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
  out.clear();
  out.reserve(in.size() / 4 * 3 + 3);
  std::uint8_t values[4];
  int collected = 0;
  for (const std::uint8_t c : in) {
    const int value = six_bit_value(c);
    if (value == not_in_alphabet) continue;
    values[collected++] = static_cast<std::uint8_t>(value);
    if (collected == 4) {
      std::uint8_t bytes[3];
      decodeblock(values, bytes);
      out.insert(out.end(), bytes, bytes + 3);
      collected = 0;
    }
  }
  // A single leftover value holds only 6 bits, so it is dropped; 2 or 3 leftovers give 1 or 2
  // bytes. For example, 6 alphabet characters decode to 3 + 1 = 4 bytes.
  if (collected > 1) {
    for (int i = collected; i < 4; ++i) values[i] = 0;
    std::uint8_t bytes[3];
    decodeblock(values, bytes);
    out.insert(out.end(), bytes, bytes + collected - 1);
  }
}

void encode(const std::string& in, std::string& out, int linesize) {
  std::vector<std::uint8_t> text;
  encode(to_bytes(in), text, linesize);
  out.assign(text.begin(), text.end());
}

void decode(const std::string& in, std::string& out) {
  std::vector<std::uint8_t> bytes;
  decode(to_bytes(in), bytes);
  out.assign(bytes.begin(), bytes.end());
}

}  // namespace morvalen::base64
