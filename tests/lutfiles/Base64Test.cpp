#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lutfiles/Base64.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(Base64, DecodeSkipsEverythingOutsideTheAlphabet) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"QUJD", "ABC"},
      {"QUJD\r\nQUJD", "ABCABC"},
      {"QQ==", "A"},
      {"QQ", "A"},
      {"Q", ""},
      {"=,,=", ""},
      {"", ""},
      // "=" is skipped like any other byte, so it does not end a group.
      {"QQ==QUJD", std::string("A\x04\x14$")},
      {"QQQUJD", std::string("A\x04\x14$")},
      // Bytes below "+", above "z" and inside the range but outside the alphabet.
      {std::string("Q\x00U\xffJ{D*:", 10), "ABC"},
      {"YW Jj\tZA", "abcd"},
  };
  for (const auto& c : cases) {
    Bytes out = {9, 9};  // replaced, not appended to
    base64::decode(bytes_of(c.text), out);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << '"' << c.text << '"';
    std::string text_out = "old";
    base64::decode(c.text, text_out);
    EXPECT_EQ(text_out, c.expected);
  }
}

TEST(Base64, EncodeBreaksLines) {
  struct Case {
    std::string input;
    int linesize;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", 72, "YWJj\r\n"},
      {"ab", 72, "YWI="},
      {"a", 72, "YQ=="},
      {"", 72, ""},
      {"abcdef", 4, "YWJj\r\nZGVm\r\n"},
      {"abcd", 72, "YWJjZA=="},         // a last partial group on a line that is not full stays open
      {"abcd", 4, "YWJj\r\nZA==\r\n"},  // ... but a full line is closed
      {"abcdefg", 8, "YWJjZGVm\r\nZw=="},
      {"abcdef", 0, "YWJj\r\nZGVm\r\n"},  // no whole group per line: a break after every group
      {"abcdef", 7, "YWJj\r\nZGVm\r\n"},
  };
  for (const auto& c : cases) {
    Bytes out = {1};
    base64::encode(bytes_of(c.input), out, c.linesize);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << '"' << c.input << "\" " << c.linesize;
    std::string text_out = "old";
    base64::encode(c.input, text_out, c.linesize);
    EXPECT_EQ(text_out, c.expected);
  }
}

TEST(Base64, DecodingTableFollowsTheAlphabet) {
  const std::string alphabet = base64::cb64;
  ASSERT_EQ(alphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
  ASSERT_EQ(std::string(base64::cd64).size(), 80u);
  for (int code = 43; code <= 122; ++code) {
    const auto position = alphabet.find(static_cast<char>(code));
    const char expected = position == std::string::npos ? '$' : static_cast<char>(62 + position);
    EXPECT_EQ(base64::cd64[code - 43], expected) << "character " << code;
  }
}

TEST(Base64, EveryByteSurvivesARoundTrip) {
  std::mt19937 engine(7);
  for (std::size_t length = 0; length < 100; ++length) {
    Bytes input(length);
    for (auto& byte : input) byte = static_cast<std::uint8_t>(engine());
    for (const int linesize : {0, 4, 72, 76}) {
      Bytes text;
      Bytes output;
      base64::encode(input, text, linesize);
      base64::decode(text, output);
      EXPECT_EQ(output, input) << "length " << length << " line size " << linesize;
    }
  }
}

}  // namespace
}  // namespace morvalen
