#include "state/JsonArchive.h"

#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <system_error>

namespace morvalen::states::detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool continues_number(char c) { return is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

// The parts of a JSON number at the start of a text, by the JSON grammar:
// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
struct NumberToken {
  std::size_t length = 0;  // 0 when the text does not start with a number
  std::string_view integer;
  std::string_view fraction;
  std::string_view exponent;  // digits only
  bool negative = false;
  bool negative_exponent = false;
};

NumberToken scan_number(std::string_view text) {
  NumberToken token;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    token.negative = true;
    ++i;
  }
  const std::size_t integer_start = i;
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (i < text.size() && is_digit(text[i])) {
    while (i < text.size() && is_digit(text[i])) ++i;
  } else {
    return token;
  }
  token.integer = text.substr(integer_start, i - integer_start);
  if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) {
    const std::size_t start = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    token.fraction = text.substr(start, i - start);
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool negative_exponent = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative_exponent = text[j++] == '-';
    if (j < text.size() && is_digit(text[j])) {
      const std::size_t start = j;
      while (j < text.size() && is_digit(text[j])) ++j;
      token.exponent = text.substr(start, j - start);
      token.negative_exponent = negative_exponent;
      i = j;
    }
  }
  token.length = i;
  return token;
}

bool fits_64_bits(const NumberToken& token, std::string_view text) {
  const char* first = text.data();
  const char* last = first + token.length;
  if (token.negative) {
    std::int64_t value;
    return std::from_chars(first, last, value).ec == std::errc{};
  }
  std::uint64_t value;
  return std::from_chars(first, last, value).ec == std::errc{};
}

// Whether a number whose conversion is out of range is too large (rather than too small): the
// position of its first significant digit relative to the decimal point, plus its exponent.
bool overflows(const NumberToken& token) {
  std::int64_t first_significant = 0;  // digits before the point minus leading zeros
  std::int64_t position = static_cast<std::int64_t>(token.integer.size());
  bool found = false;
  for (std::size_t k = 0; k < token.integer.size() + token.fraction.size() && !found; ++k) {
    const char digit = k < token.integer.size() ? token.integer[k] : token.fraction[k - token.integer.size()];
    if (digit != '0') {
      first_significant = position - static_cast<std::int64_t>(k);
      found = true;
    }
  }
  std::int64_t exponent = 0;
  for (char digit : token.exponent) {
    exponent = exponent * 10 + (digit - '0');
    if (exponent > 100000) break;  // far beyond any double; the sign decides
  }
  return first_significant + (token.negative_exponent ? -exponent : exponent) > 0;
}

void append_number(std::string& out, const NumberToken& token, std::string_view text) {
  const bool integer = token.fraction.empty() && token.exponent.empty();
  if (integer && fits_64_bits(token, text)) {
    out.append(text.substr(0, token.length));
    return;
  }
  double value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + token.length, value);
  if (parsed.ec == std::errc::result_out_of_range) {
    if (overflows(token)) {
      out.append(token.negative ? "-1e400" : "1e400");
    } else {
      out.append(token.negative ? "-0.0" : "0.0");
    }
    return;
  }
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view shortest(buffer, static_cast<std::size_t>(written.ptr - buffer));
  out.append(shortest);
  // Keep a number with a fraction or an exponent a double for the reader.
  if (shortest.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

}  // namespace

std::string canonical_json_numbers(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += (text[j] == '\\') ? 2 : 1;
      j = std::min(j + 1, text.size());
      out.append(text.substr(i, j - i));
      i = j;
    } else if (c == '-' || is_digit(c)) {
      const auto rest = text.substr(i);
      const NumberToken token = scan_number(rest);
      if (token.length == 0) {
        out.push_back(c);
        ++i;
      } else {
        const std::size_t start = out.size();
        append_number(out, token, rest);
        const bool rewritten = out.compare(start, std::string::npos, rest.substr(0, token.length)) != 0;
        i += token.length;
        // In valid JSON nothing that could continue a number follows one. In a broken text a
        // space keeps a rewritten number from running into what follows ("0e3e308" would
        // otherwise become "0.0e308", a zero with a fraction and an exponent).
        if (rewritten && i < text.size() && continues_number(text[i])) out.push_back(' ');
      }
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

CanonicalJsonStream::CanonicalJsonStream(std::istream& in)
    : stream(
          canonical_json_numbers(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()))) {}

}  // namespace morvalen::states::detail
