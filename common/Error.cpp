/*
 * Implements the program's error category, the message fallback of Error, and printf-style
 * formatting. Formatting goes into a fixed 1024-byte buffer, and text that overflows it is cut at
 * a UTF-8 character boundary.
 */
#include "common/Error.h"

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace morvalen {

const char* ErrorCategory::name() const noexcept { return "Morvalen"; }

// Compares values only, whatever the code's category.
bool ErrorCategory::equivalent(const std::error_code& code, int condition) const noexcept {
  return code.value() == condition;
}

// Only 0 and 300 have texts of their own; other codes show "Unknown error" unless the Error
// carries a message.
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
  // One instance, so every condition made here refers to the same category object.
  static const ErrorCategory instance;
  return instance;
}

std::error_condition make_error_condition(CommonError code) { return {static_cast<int>(code), error_category()}; }

std::string Error::message() const { return message_.empty() ? category_->message(value_) : message_; }

namespace {

// The length of `text` without a UTF-8 character that its end cuts short.
std::size_t whole_characters(std::string_view text) {
  std::size_t start = text.size();
  // Steps back over at most three trailing continuation bytes to reach the possible lead byte.
  while (start > 0 && text.size() - start < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xc0) == 0x80) {
    --start;
  }
  if (start == 0) return text.size();
  const auto first = static_cast<unsigned char>(text[start - 1]);
  const std::size_t needed = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 1;
  // For text ending in E2 82, the lead E2 needs 3 bytes but only 2 are present, so both are cut.
  return text.size() - (start - 1) < needed ? start - 1 : text.size();
}

// A text longer than the buffer is cut at a character's end, so that a message whose quoted text
// is UTF-8 stays UTF-8.
std::string format_into_buffer(const char* format, va_list args) {
  std::array<char, 1024> buffer{};
  const int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  std::string_view text(buffer.data());
  // vsnprintf returns the full length it wanted; 1024 or more means the buffer holds only the
  // first 1023 characters.
  if (length >= static_cast<int>(buffer.size())) text = text.substr(0, whole_characters(text));
  return std::string(text);
}

}  // namespace

std::string error_string(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_into_buffer(format, args);
  va_end(args);
  // The prefix is added after formatting, so it does not count against the 1023-character limit.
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
