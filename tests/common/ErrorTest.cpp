/*
 * Checks Error, a value of the library's error category: its truth value, code, message fallback
 * and category identity. It also checks the printf-style formatters, which cap a text at 1023
 * bytes without splitting a UTF-8 character, and the expected<T> wrapper that holds either a value
 * or an Error.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/Error.h"
#include "common/Expected.h"

namespace morvalen {
namespace {

TEST(Error, MessageFallsBackToCategoryText) {
  struct Case {
    CommonError code;
    std::string message;
    bool is_error;
    std::string expected;
  };
  // An empty message falls back to the category text, which is "Unknown error" for codes that have
  // none of their own. A given message wins, even with ok.
  const Case cases[] = {
      {CommonError::ok, "", false, "OK"},
      {CommonError::unsupported_format, "", true, "Not supported format"},
      {CommonError::not_accessible, "", true, "Unknown error"},
      {CommonError::exception_caught, "", true, "Unknown error"},
      {CommonError::ok, "kept", false, "kept"},
      {CommonError::not_found, "no such profile", true, "no such profile"},
  };
  for (const auto& c : cases) {
    const Error error(c.code, c.message);
    // An Error is true only for a code other than ok.
    EXPECT_EQ(static_cast<bool>(error), c.is_error) << static_cast<int>(c.code);
    EXPECT_EQ(error.value(), static_cast<int>(c.code));
    EXPECT_EQ(error.message(), c.expected);
    // Every Error refers to the one category object, compared here by address.
    EXPECT_EQ(&error.category(), &error_category());
  }
  EXPECT_FALSE(Error{});
}

TEST(Error, CategoryNameAndEquivalence) {
  EXPECT_STREQ(error_category().name(), "Morvalen");
  // Equivalence compares values only, whatever the category of the code.
  EXPECT_TRUE(error_category().equivalent(std::make_error_code(std::errc::io_error), EIO));
  EXPECT_FALSE(error_category().equivalent(std::make_error_code(std::errc::io_error), 504));
  // CommonError converts to an error_condition; parse_failed is 504 and has no text of its own.
  const std::error_condition condition = CommonError::parse_failed;
  EXPECT_EQ(condition.value(), 504);
  EXPECT_EQ(condition.message(), "Unknown error");
}

TEST(Error, FormattersPrefixAndTruncate) {
  EXPECT_EQ(error_string("x %d", 5), "Morvalen error: x 5");
  EXPECT_EQ(message_string("x %d", 5), "x 5");
  const std::string long_text(2000, 'a');
  // The cap applies to the formatted text and not to the prefix: the prefix is followed by 1023 of
  // the 2000 bytes.
  EXPECT_EQ(error_string("%s", long_text.c_str()), "Morvalen error: " + std::string(1023, 'a'));
  EXPECT_EQ(message_string("%s", long_text.c_str()).size(), 1023u);
}

// A text cut at the 1023 bytes a message holds loses the UTF-8 character that the cut splits, not
// the bytes before it; one that is not cut keeps its bytes whatever they are.
TEST(Error, FormattersCutAtTheEndOfACharacter) {
  struct Case {
    std::size_t ascii;
    std::string character;
    std::size_t kept;
  };
  const std::string euro = "\xe2\x82\xac", film = "\xf0\x9f\x8e\x9e";
  // For example, 1021 bytes plus a two-byte é end at byte 1023 and are kept, while 1022 plus é
  // would cross the cap, so é is dropped.
  for (const Case& c :
       {Case{1022, "\xc3\xa9", 1022}, Case{1021, "\xc3\xa9", 1023}, Case{1021, euro, 1021}, Case{1022, euro, 1022},
        Case{1020, euro, 1023}, Case{1020, film, 1020}, Case{1022, film, 1022}, Case{1019, film, 1023}}) {
    const std::string text = std::string(c.ascii, 'a') + c.character + std::string(10, 'b');
    const std::string cut = message_string("%s", text.c_str());
    EXPECT_EQ(cut, text.substr(0, c.kept)) << c.ascii << " bytes before a character of " << c.character.size();
  }
  // Only a cut drops bytes: a text ending in a lone lead byte fits under the cap and comes back as
  // it was.
  EXPECT_EQ(message_string("%s", "a\xc3"), "a\xc3");
}

TEST(Error, ExpectedCarriesValueOrError) {
  const expected<int> value = 3;
  const expected<int> failure = unexpected_error(Error(CommonError::not_found, "gone"));
  EXPECT_EQ(*value, 3);
  ASSERT_FALSE(failure);
  // not_found has the value 502, and the message travels with the error.
  EXPECT_EQ(failure.error().value(), 502);
  EXPECT_EQ(failure.error().message(), "gone");
}

}  // namespace
}  // namespace morvalen
