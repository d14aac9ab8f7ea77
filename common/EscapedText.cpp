#include "common/EscapedText.h"

#include <cstddef>
#include <cstdint>

namespace morvalen {

namespace {

bool continues(std::uint8_t byte, std::uint8_t low = 0x80, std::uint8_t high = 0xbf) {
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 character that begins `text` and is no control character;
// 0 when its first byte is to be escaped. The second byte's range rules out overlong forms,
// surrogates and code points past U+10FFFF.
std::size_t character_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t first = byte(0);
  if (first < 0x80) return first >= 0x20 && first != 0x7f ? 1 : 0;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xbf;
  if (first >= 0xc2 && first <= 0xdf) {
    length = 2;
  } else if (first >= 0xe0 && first <= 0xef) {
    length = 3;
    if (first == 0xe0) low = 0xa0;
    if (first == 0xed) high = 0x9f;
  } else if (first >= 0xf0 && first <= 0xf4) {
    length = 4;
    if (first == 0xf0) low = 0x90;
    if (first == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || !continues(byte(1), low, high)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!continues(byte(i))) return 0;
  }
  // U+0080 to U+009F, the C1 controls.
  if (first == 0xc2 && byte(1) <= 0x9f) return 0;
  return length;
}

}  // namespace

std::string escaped_text(std::string_view text) {
  constexpr char digits[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    if (text.front() == '\\') {
      shown += "\\\\";
      text.remove_prefix(1);
      continue;
    }
    const std::size_t length = character_length(text);
    if (length > 0) {
      shown.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    const auto byte = static_cast<std::uint8_t>(text.front());
    shown += "\\x";
    shown += digits[byte >> 4];
    shown += digits[byte & 0xf];
    text.remove_prefix(1);
  }
  return shown;
}

}  // namespace morvalen
