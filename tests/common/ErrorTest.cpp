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
    EXPECT_EQ(static_cast<bool>(error), c.is_error) << static_cast<int>(c.code);
    EXPECT_EQ(error.value(), static_cast<int>(c.code));
    EXPECT_EQ(error.message(), c.expected);
    EXPECT_EQ(&error.category(), &error_category());
  }
  EXPECT_FALSE(Error{});
}

TEST(Error, CategoryNameAndEquivalence) {
  EXPECT_STREQ(error_category().name(), "Morvalen");
  // Equivalence compares values only, whatever the category of the code.
  EXPECT_TRUE(error_category().equivalent(std::make_error_code(std::errc::io_error), EIO));
  EXPECT_FALSE(error_category().equivalent(std::make_error_code(std::errc::io_error), 504));
  const std::error_condition condition = CommonError::parse_failed;
  EXPECT_EQ(condition.value(), 504);
  EXPECT_EQ(condition.message(), "Unknown error");
}

TEST(Error, FormattersPrefixAndTruncate) {
  EXPECT_EQ(error_string("x %d", 5), "Morvalen error: x 5");
  EXPECT_EQ(message_string("x %d", 5), "x 5");
  const std::string long_text(2000, 'a');
  EXPECT_EQ(error_string("%s", long_text.c_str()), "Morvalen error: " + std::string(1023, 'a'));
  EXPECT_EQ(message_string("%s", long_text.c_str()).size(), 1023u);
}

TEST(Error, ExpectedCarriesValueOrError) {
  const expected<int> value = 3;
  const expected<int> failure = unexpected_error(Error(CommonError::not_found, "gone"));
  EXPECT_EQ(*value, 3);
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().value(), 502);
  EXPECT_EQ(failure.error().message(), "gone");
}

}  // namespace
}  // namespace morvalen
