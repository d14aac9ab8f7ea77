#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morvalen::test {

// Where a message would first show a terminal anything but printable characters: the offset of
// its first control character (C0, DEL or a C1 control, U+0080 to U+009F) or of the first byte
// that begins no well-formed UTF-8 character (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a sequence cut short); nothing when there is none. The
// tests' own reading of UTF-8, by the code points it decodes.
inline std::optional<std::size_t> terminal_unsafe_at(std::string_view text) {
  constexpr char32_t least_of_length[] = {0, 0, 0x80, 0x800, 0x10000};
  std::size_t at = 0;
  while (at < text.size()) {
    const auto first = static_cast<std::uint8_t>(text[at]);
    std::size_t length = 1;
    char32_t code = first;
    if ((first & 0xe0) == 0xc0) {
      length = 2, code = first & 0x1f;
    } else if ((first & 0xf0) == 0xe0) {
      length = 3, code = first & 0x0f;
    } else if ((first & 0xf8) == 0xf0) {
      length = 4, code = first & 0x07;
    } else if (first >= 0x80) {
      return at;
    }
    if (text.size() - at < length) return at;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<std::uint8_t>(text[at + i]);
      if ((next & 0xc0) != 0x80) return at;
      code = code << 6 | (next & 0x3f);
    }
    const bool well_formed = code >= least_of_length[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    const bool control = code < 0x20 || (code >= 0x7f && code <= 0x9f);
    if (!well_formed || control) return at;
    at += length;
  }
  return std::nullopt;
}

}  // namespace morvalen::test
