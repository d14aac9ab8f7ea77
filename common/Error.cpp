#include "common/Error.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace morvalen {

const char* ErrorCategory::name() const noexcept { return "Morvalen"; }

bool ErrorCategory::equivalent(const std::error_code& code, int condition) const noexcept {
  return code.value() == condition;
}

std::string ErrorCategory::message(int code) const {
  switch (code) {
    case 0:
      return "OK";
    case 300:
      return "Not supported format";
    default:
      return "Unknown error";
  }
}

const ErrorCategory& error_category() {
  static const ErrorCategory instance;
  return instance;
}

std::error_condition make_error_condition(CommonError code) { return {static_cast<int>(code), error_category()}; }

std::string Error::message() const { return message_.empty() ? category_->message(value_) : message_; }

namespace {

std::string format_into_buffer(const char* format, va_list args) {
  std::array<char, 1024> buffer{};
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data());
}

}  // namespace

std::string error_string(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_into_buffer(format, args);
  va_end(args);
  return text.insert(0, "Morvalen error: ");
}

std::string message_string(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_into_buffer(format, args);
  va_end(args);
  return text;
}

}  // namespace morvalen
