#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace morvalen {

// A 3D LUT read from a cube text stream into RGBA float entries (red, green, blue, 1.0) in file
// order, red fastest. Lines end at a line feed (a carriage return before it is dropped) and are
// trimmed; blank lines and lines beginning with "#" are skipped; the first word, in any case,
// says what a line is: "title" (ignored), "lut_1d_size" and "lut_2d_size" (refused, 300),
// "lut_3d_size N", "domain_min r g b", "domain_max r g b", and otherwise a data line of three
// numbers. The domains are read and kept, not applied. The table holds as many entries as there
// were data lines; whether that matches the size is the reader's business.
struct CubeParser {
  std::vector<float> data;
  std::uint64_t lut_size = 0;
  std::uint64_t channels = 4;
  std::array<float, 3> domain_min = {0.0f, 0.0f, 0.0f};
  std::array<float, 3> domain_max = {1.0f, 1.0f, 1.0f};
  // The largest size a size line may give (the largest 3D texture of the device); a larger one
  // is refused as an incorrect size line. Room for at most `reserve_limit` entries is reserved
  // up front, the rest as data lines arrive.
  std::uint64_t max_lut_size = 2048;
  static constexpr std::uint64_t reserve_limit = 65 * 65 * 65;
};

// Empties the table and reads the stream to its end. Every failure is thrown as an Error
// (code 300 or 504), a data line it cannot read quoted escaped (common/EscapedText.h); what was
// read before it stays in the parser.
std::istream& operator>>(std::istream& stream, CubeParser& parser);

// Reads a 32-bit float from the start of the word in the classic locale; false for an empty
// word or one that does not begin with a number, leaving `value` unchanged.
bool to_float(float& value, const std::string& word);

}  // namespace morvalen
