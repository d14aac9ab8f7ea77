#pragma once

// The one header through which the project uses cereal's JSON archives. It fixes the behaviour
// of cereal and RapidJSON that stored render states rely on, so it must come before any cereal
// or RapidJSON header in every source file that uses them:
// - RapidJSON's internal checks throw cereal::RapidJSONException with the text
//   "rapidjson internal assertion failure: " followed by the failed check;
// - not-a-number and the infinities are written as NaN, Infinity and -Infinity and read back;
// - numbers are parsed at full precision, and documents are parsed iteratively, so that deep
//   nesting costs heap memory instead of stack; documents are read through JsonInputArchive
//   below, which hands RapidJSON only number forms that its conversion reads exactly;
// - cereal's process-wide class-version table is locked, so concurrent writers are safe.
#if defined(CEREAL_MACROS_HPP_) || defined(RAPIDJSON_RAPIDJSON_H_)
#error "state/JsonArchive.h must be included before any cereal or RapidJSON header"
#endif

#define CEREAL_THREAD_SAFE 1
#define RAPIDJSON_ASSERT_THROWS
#define RAPIDJSON_ASSERT(x)                                                          \
  if (!(x)) {                                                                        \
    throw ::cereal::RapidJSONException("rapidjson internal assertion failure: " #x); \
  }
#define RAPIDJSON_PARSE_DEFAULT_FLAGS kParseFullPrecisionFlag | kParseNanAndInfFlag | kParseIterativeFlag
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag

#include <cereal/archives/json.hpp>
#include <cereal/cereal.hpp>
#include <istream>
#include <sstream>
#include <string>
#include <string_view>

namespace morvalen::states {

// The options of every render-state document: indented with 4 spaces per level, numbers with
// up to 324 decimal places (RapidJSON's maximum), so that every number is written in full.
inline cereal::JSONOutputArchive::Options json_archive_options() {
  return cereal::JSONOutputArchive::Options(324, cereal::JSONOutputArchive::Options::IndentChar::space, 4);
}

namespace detail {

// The text with every JSON number that is not a 64-bit integer rewritten in the shortest form
// that reads back to the same double (std::from_chars, correctly rounded). RapidJSON's own
// full-precision conversion reads out of bounds or overflows on some inputs (a zero with a
// fraction and an exponent, long mantissas near the underflow limit, ten-digit exponents); the
// forms written here are the ones it reads exactly. A number beyond the range of a double is
// written as 1e400, which RapidJSON refuses; one that underflows becomes a signed zero. A
// rewritten number that runs straight into a character that could continue it (a broken text)
// is followed by a space, so that its new form cannot merge with it. Strings, literals and anything that is
// not a number pass through unchanged.
std::string canonical_json_numbers(std::string_view text);

// Holds the canonical text while the archive parses it (built before the archive).
struct CanonicalJsonStream {
  explicit CanonicalJsonStream(std::istream& in);
  explicit CanonicalJsonStream(std::string_view text) : stream(canonical_json_numbers(text)) {}
  std::istringstream stream;
};

}  // namespace detail

// The JSON input archive for documents that come from outside (host blobs, preset files,
// preset lists): a cereal::JSONInputArchive over the canonical form of the text. Every problem
// of the text, its structure or its values is thrown as cereal::Exception (RapidJSONException
// for a value of the wrong type or a text that does not parse), never a crash.
class JsonInputArchive : private detail::CanonicalJsonStream, public cereal::JSONInputArchive {
public:
  explicit JsonInputArchive(std::istream& in) : detail::CanonicalJsonStream(in), cereal::JSONInputArchive(stream) {}
  explicit JsonInputArchive(std::string_view text)
      : detail::CanonicalJsonStream(text), cereal::JSONInputArchive(stream) {}
};

}  // namespace morvalen::states
