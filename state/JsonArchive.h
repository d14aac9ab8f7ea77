#pragma once

// The one header through which the project uses cereal's JSON archives. It fixes the behaviour
// of cereal and RapidJSON that stored render states rely on, so it must come before any cereal
// or RapidJSON header in every source file that uses them:
// - RapidJSON's internal checks throw cereal::RapidJSONException with the text
//   "rapidjson internal assertion failure: " followed by the failed check;
// - not-a-number and the infinities are written as NaN, Infinity and -Infinity and read back;
// - numbers are parsed at full precision, and documents are parsed iteratively, so that deep
//   nesting costs heap memory instead of stack;
// - cereal's process-wide class-version table is locked, so concurrent writers are safe.
#if defined(CEREAL_MACROS_HPP_) || defined(RAPIDJSON_RAPIDJSON_H_)
#error "state/JsonArchive.h must be included before any cereal or RapidJSON header"
#endif

#define CEREAL_THREAD_SAFE 1
#define RAPIDJSON_ASSERT_THROWS
#define RAPIDJSON_ASSERT(x)                                                                   \
  if (!(x)) {                                                                                 \
    throw ::cereal::RapidJSONException("rapidjson internal assertion failure: " #x);         \
  }
#define RAPIDJSON_PARSE_DEFAULT_FLAGS kParseFullPrecisionFlag | kParseNanAndInfFlag | kParseIterativeFlag
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag

#include <cereal/cereal.hpp>
#include <cereal/archives/json.hpp>

namespace morvalen::states {

// The options of every render-state document: indented with 4 spaces per level, numbers with
// up to 324 decimal places (RapidJSON's maximum), so that every number is written in full.
inline cereal::JSONOutputArchive::Options json_archive_options() {
  return cereal::JSONOutputArchive::Options(324, cereal::JSONOutputArchive::Options::IndentChar::space, 4);
}

}  // namespace morvalen::states
