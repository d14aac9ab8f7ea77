/*
 * Percent-encodes and decodes strings byte by byte: encode keeps ASCII letters, digits and "-._~"
 * and writes any other byte as "%XY", and decode reverses this through from_hex and also turns "+"
 * into a space.
 */
#include "common/Url.h"

#include <cctype>

namespace morvalen::url {

std::string encode(const std::string& text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Each byte grows to at most three characters.
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 0x0F];
    }
  }
  return out;
}

char from_hex(char c) {
  if (std::isdigit(static_cast<unsigned char>(c))) return static_cast<char>(c - '0');
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)) - 87);
}

std::string decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Without two characters after it, only the "%" is dropped; what follows is copied as it
      // stands.
      if (i + 2 < text.size()) {
        out += static_cast<char>(from_hex(text[i + 1]) * 16 + from_hex(text[i + 2]));
        i += 2;
      }
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace morvalen::url
