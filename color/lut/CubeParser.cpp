/*
 * Parses cube LUT text line by line into a CubeParser. Each line is trimmed, split into
 * whitespace-separated words and dispatched on its lowercased first word to a size, domain or data
 * rule. Numbers are read through read_number in the classic locale, and every failure leaves as a
 * thrown Error, so the stream operator either reads to the end or throws.
 */
#include "color/lut/CubeParser.h"

#include <algorithm>
#include <cctype>
#include <locale>
#include <sstream>

#include "common/Error.h"
#include "common/EscapedText.h"

namespace morvalen {

namespace {

constexpr const char* whitespace = " \t\n\v\f\r";

std::string trimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(whitespace);
  if (first == std::string::npos) return {};
  const std::size_t last = line.find_last_not_of(whitespace);
  return line.substr(first, last - first + 1);
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  // The last word has no whitespace after it, so end is npos, substr takes the rest and the next
  // search from npos ends the loop; "  0.1 0.2 " gives two words.
  while ((at = line.find_first_not_of(whitespace, at)) != std::string::npos) {
    const std::size_t end = line.find_first_of(whitespace, at);
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string lower(std::string word) {
  std::ranges::transform(word, word.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return word;
}

template <typename T>
bool read_number(T& value, const std::string& word) {
  if (word.empty()) return false;
  std::istringstream in(word);
  in.imbue(std::locale::classic());
  T read{};
  // Reading into a temporary leaves value untouched on failure; trailing characters are not
  // checked, so "1.5x" still reads 1.5.
  if (!(in >> read)) return false;
  value = read;
  return true;
}

// Three floats from words 1 to 3.
bool read_triple(std::array<float, 3>& values, const std::vector<std::string>& words) {
  // Works on a copy so that a bad third word leaves all three values as they were; callers check
  // first that there are four words.
  std::array<float, 3> read = values;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!to_float(read[i], words[i + 1])) return false;
  }
  values = read;
  return true;
}

[[noreturn]] void fail(const std::string& message) { throw Error(CommonError::parse_failed, message); }

}  // namespace

bool to_float(float& value, const std::string& word) { return read_number(value, word); }

std::istream& operator>>(std::istream& stream, CubeParser& parser) {
  // Only the table is emptied; lut_size and the domains keep what an earlier read left in them.
  parser.data.clear();
  int line_number = 0;
  std::string line;
  while (stream.good()) {
    if (!std::getline(stream, line, stream.widen('\n'))) break;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = trimmed(line);
    // A '#' counts only as the first non-blank character; one later in a line is read as part of a
    // word.
    if (line.empty() || line.front() == '#') continue;

    const std::vector<std::string> words = words_of(line);
    const std::string keyword = lower(words.front());
    if (keyword == "title") continue;
    if (keyword == "lut_1d_size") throw Error(CommonError::unsupported_format, "1D Cube format is not supported");
    if (keyword == "lut_2d_size") throw Error(CommonError::unsupported_format, "2D Cube format is not supported");
    if (keyword == "lut_3d_size") {
      std::uint64_t size = 0;
      // A size beyond the device's 3D textures is refused before anything is reserved; it also
      // keeps size³ × 4 far from overflowing.
      if (words.size() != 2 || words[1].front() == '-' || !read_number(size, words[1]) || size > parser.max_lut_size) {
        fail(error_string("3D lut size is not correct at line: %i", line_number));
      }
      parser.lut_size = size;
      // For size 33, 35937 entries of 4 channels reserve 143748 floats; size 129 is capped at
      // 274625 entries.
      parser.data.reserve(std::min(size * size * size, CubeParser::reserve_limit) * parser.channels);
    } else if (keyword == "domain_min") {
      if (words.size() != 4 || !read_triple(parser.domain_min, words)) {
        fail(error_string("3D lut domain min is not correct at line: %i", line_number));
      }
    } else if (keyword == "domain_max") {
      if (words.size() != 4 || !read_triple(parser.domain_max, words)) {
        fail(error_string("3D lut domain max is not correct at line: %i", line_number));
      }
    } else {
      // Any line whose first word is no keyword lands here, so an unknown keyword fails as a bad
      // data line.
      std::array<float, 3> rgb{};
      if (words.size() != 3 || !to_float(rgb[0], words[0]) || !to_float(rgb[1], words[1]) ||
          !to_float(rgb[2], words[2])) {
        fail(error_string("3D lut data [%s] is not correct at line: %i", escaped_text(line).c_str(), line_number));
      }
      parser.data.insert(parser.data.end(), {rgb[0], rgb[1], rgb[2], 1.0f});
    }
  }
  // A stream with no size line fails here after all its data lines were stored.
  if (parser.lut_size == 0) fail(error_string("3D lut has 0 size..."));
  return stream;
}

}  // namespace morvalen
