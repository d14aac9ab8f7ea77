/*
 * Checks escaped_text, which turns arbitrary bytes into a one-line form for messages. It keeps
 * printable ASCII and well-formed UTF-8 characters and shows every control, C1 control and
 * malformed or out-of-range sequence as \xNN, with a backslash doubled. A table of worked cases
 * comes first. Then a random search over boundary bytes checks that the result is always
 * terminal-safe and decodes back to the input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "common/EscapedText.h"
#include "support/TerminalSafeText.h"

namespace morvalen {
namespace {

using namespace std::string_view_literals;

TEST(EscapedText, ShowsControlsAndBytesOfNoCharacterAsHexAndKeepsTheRest) {
  struct Case {
    std::string_view text, shown, what;
  };
  // Each escape is a backslash, x and two lower-case hex digits. A malformed sequence is escaped
  // byte by byte, while a later valid byte, such as X, is kept.
  const Case cases[] = {
      {"", "", "nothing"},
      {"attribute 'channels': type 'chlist'", "attribute 'channels': type 'chlist'", "printable ASCII"},
      {"\x1b[7mX\x07", "\\x1b[7mX\\x07", "ESC and BEL"},
      {"a\0b"sv, "a\\x00b", "NUL"},
      {"\t\n\r", "\\x09\\x0a\\x0d", "tab, line feed and carriage return: a message is one line"},
      {"\x7f", "\\x7f", "DEL"},
      {"\xc2\x9b", "\\xc2\\x9b", "U+009B, a C1 control, in UTF-8"},
      {"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f", "the first and last C1 controls"},
      {"\x9b", "\\x9b", "a raw C1 byte, no UTF-8"},
      {"\xc2\xa0", "\xc2\xa0", "U+00A0, the first character past the C1 controls"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e",
       "two-, three- and four-byte characters"},
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", "U+10FFFF, the last code point"},
      {"\xc0\xaf", "\\xc0\\xaf", "an overlong '/'"},
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf", "an overlong '/' in three bytes"},
      {"\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf", "an overlong '/' in four bytes"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", "a surrogate"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "past U+10FFFF"},
      {"\xf5\xfe\xff", "\\xf5\\xfe\\xff", "bytes that begin no character"},
      {"\xe2\x82", "\\xe2\\x82", "a character cut short at the end"},
      {"\xf0\x9f\x8eX", "\\xf0\\x9f\\x8eX", "a character cut short by another"},
      {"\x80\xbf", "\\x80\\xbf", "continuation bytes alone"},
      {"\\", "\\\\", "a backslash"},
      {"\\x1b", "\\\\x1b", "the text of an escape, which stays apart from the escaped byte"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escaped_text(c.text), c.shown) << c.what;
  }
}

// The escaped form read back: "\\" and "\xNN" as the bytes they stand for.
std::string read_back(std::string_view shown) {
  // The inverse of escaped_text, for text that it produced: a doubled backslash is one backslash,
  // and any other backslash starts a four-character \xNN escape.
  std::string text;
  for (std::size_t at = 0; at < shown.size();) {
    if (shown[at] != '\\') {
      text += shown[at++];
    } else if (shown.substr(at, 2) == "\\\\") {
      text += '\\';
      at += 2;
    } else {
      // Skips the "\x" and parses the two following digits as base 16 to get one byte.
      text += static_cast<char>(std::stoi(std::string(shown.substr(at + 2, 2)), nullptr, 16));
      at += 4;
    }
  }
  return text;
}

std::string hex(std::string_view text) {
  // Renders bytes for failure messages, two lower-case digits and a space each, so that 0x1b shows
  // as "1b ".
  std::string bytes;
  constexpr char digits[] = "0123456789abcdef";
  for (const char byte : text) {
    const auto value = static_cast<std::uint8_t>(byte);
    bytes.append({digits[value >> 4], digits[value & 0xf], ' '});
  }
  return bytes;
}

// Byte strings drawn from the bytes that decide UTF-8's forms: whatever they hold, the escaped
// text shows a terminal only printable characters, and it reads back to the text alone.
TEST(EscapedText, OfAnyBytesIsPlainAndReadsBackToThem) {
  constexpr std::uint8_t deciding[] = {0x00, 0x07, 0x09, 0x1b, 0x20, 'x',  '\\', 0x7e, 0x7f,
                                       0x80, 0x8f, 0x90, 0x9b, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1,
                                       0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  // A fixed seed gives the same 200000 strings on every run, so a failure can be reproduced.
  std::mt19937 random(20240611);
  // Lengths of 0 to 8 are long enough to hold two four-byte sequences or a cut one next to
  // another.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(deciding) - 1), length(0, 8);
  for (int i = 0; i < 200000; ++i) {
    std::string text(length(random), '\0');
    for (char& byte : text) byte = static_cast<char>(deciding[pick(random)]);
    const std::string shown = escaped_text(text);
    const auto unsafe = test::terminal_unsafe_at(shown);
    // *unsafe is streamed only when the assertion fails, which is when the optional holds a
    // position.
    ASSERT_FALSE(unsafe) << "at byte " << *unsafe << " of the escaped text of " << hex(text);
    // A round trip back to the input shows that the escape of a backslash keeps the escaped text
    // apart from the escaped bytes.
    ASSERT_EQ(read_back(shown), text) << hex(text);
    // Only a text with nothing unsafe and no backslash must come out byte for byte unchanged.
    if (!test::terminal_unsafe_at(text) && text.find('\\') == std::string::npos) {
      ASSERT_EQ(shown, text) << "plain text stays as it is";
    }
  }
}

}  // namespace
}  // namespace morvalen
