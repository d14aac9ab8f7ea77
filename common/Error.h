#pragma once

#include <string>
#include <system_error>

namespace morvalen {

// Codes of the program's error category. Every operation that can fail reports one of these.
enum class CommonError : int {
  ok = 0,
  unsupported_format = 300,  // also an auxiliary application that cannot be launched
  exception_caught = 400,    // the message is the exception's text
  not_found = 502,
  out_of_range = 503,
  parse_failed = 504,  // also a store that is read-only
  not_accessible = 505,
};

}  // namespace morvalen

template <>
struct std::is_error_condition_enum<morvalen::CommonError> : std::true_type {};

namespace morvalen {

class ErrorCategory : public std::error_category {
public:
  ~ErrorCategory() override = default;
  const char* name() const noexcept override;
  // Compares values only: a code of any category is equivalent to a condition of equal value.
  bool equivalent(const std::error_code& code, int condition) const noexcept override;
  std::string message(int code) const override;
};

const ErrorCategory& error_category();
std::error_condition make_error_condition(CommonError code);

// The error value returned by every operation that can fail. True when its code is not 0. A
// result left unread is a warning: a caller that ignores one on purpose says so with
// ignore_error, and why in a comment.
class [[nodiscard]] Error {
public:
  Error() : Error(CommonError::ok) {}
  Error(std::error_condition condition, std::string message = {})
      : value_(condition.value()), category_(&condition.category()), message_(std::move(message)) {}
  Error(CommonError code, std::string message = {}) : Error(make_error_condition(code), std::move(message)) {}

  int value() const { return value_; }
  const std::error_category& category() const { return *category_; }
  // The stored message when there is one, else the category's text for the code.
  std::string message() const;
  explicit operator bool() const { return value_ != 0; }

private:
  int value_;
  const std::error_category* category_;
  std::string message_;
};

// Drops a result that the caller ignores on purpose.
inline void ignore_error(const Error&) {}

// printf-style formatting into at most 1023 characters; error_string adds "Morvalen error: ".
[[gnu::format(printf, 1, 2)]] std::string error_string(const char* format, ...);
[[gnu::format(printf, 1, 2)]] std::string message_string(const char* format, ...);

}  // namespace morvalen
