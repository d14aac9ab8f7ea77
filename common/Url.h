#pragma once

#include <string>

namespace morvalen::url {

// Letters, digits and "-._~" pass; every other byte becomes "%" and two upper-case hex digits.
std::string encode(const std::string& text);
// "+" becomes a space and "%XY" the byte of its two digits; a "%" without two more is dropped.
std::string decode(const std::string& text);
// A decimal digit's value, else the lower-case code minus 87 ("a" to "f" give 10 to 15).
char from_hex(char c);

}  // namespace morvalen::url
