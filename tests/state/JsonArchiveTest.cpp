/*
 * Exercises JsonInputArchive and the project's JSON output options through cereal. The tests check
 * that special float values round-trip, and that failures surface as cereal::Exception with fixed
 * texts. They also check that numbers are rewritten into canonical form and that in-range numbers
 * read as correctly rounded doubles. Further tests show that deep nesting does not exhaust the
 * stack and that an oversized damage list is not allocated up front. read_number and failure_of
 * both wrap a single field "a" in an object, and exact supplies the reference value through
 * std::from_chars.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "state/JsonArchive.h"
#include "support/StateDocuments.h"

namespace morvalen::states {
namespace {

// Places the text as the value of key "a" and reads it into a double; a parse failure propagates
// as cereal::Exception.
double read_number(const std::string& number) {
  JsonInputArchive archive("{\"a\": " + number + "}");
  double value = 0;
  archive(cereal::make_nvp("a", value));
  return value;
}

// The correctly rounded value of a JSON number, as the reader must produce it.
double exact(const std::string& number) {
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // Maps an out-of-range result to a zero carrying the text's sign, since an underflow such as
  // -1e-400 rounds to -0.0.
  if (result.ec == std::errc::result_out_of_range) return number.starts_with('-') ? -0.0 : 0.0;  // underflow only
  return value;
}

// Compares bit patterns, so -0.0 and 0.0 count as different.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Reads a bool named "a" and returns the exception text, or "no failure" if reading succeeds.
std::string failure_of(const std::string& text) {
  try {
    JsonInputArchive archive(text);
    bool flag = false;
    archive(cereal::make_nvp("a", flag));
  } catch (const cereal::Exception& failure) {
    return failure.what();
  }
  return "no failure";
}

TEST(JsonArchive, WritesAndReadsNotANumberInfinitiesAndNegativeZero) {
  const float written[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           -0.0f,
                           0.1f,
                           2.0f};
  std::ostringstream out;
  {
    // The inner block ends the output archive's lifetime, so the document is complete before
    // out.str() is read.
    cereal::JSONOutputArchive archive(out, json_archive_options());
    for (int i = 0; i < 6; ++i) archive(cereal::make_nvp(("f" + std::to_string(i)).c_str(), written[i]));
  }
  const std::string text = out.str();
  for (const char* literal : {"\"f0\": NaN", "\"f1\": Infinity", "\"f2\": -Infinity", "\"f3\": -0.0",
                              "\"f4\": 0.10000000149011612", "\"f5\": 2.0"}) {
    EXPECT_NE(text.find(literal), std::string::npos) << literal << " in " << text;
  }
  JsonInputArchive archive(text);
  for (int i = 0; i < 6; ++i) {
    float read = 1;
    archive(cereal::make_nvp(("f" + std::to_string(i)).c_str(), read));
    // NaN never compares equal to itself, so it is checked with isnan.
    if (std::isnan(written[i])) {
      EXPECT_TRUE(std::isnan(read));
    } else {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(written[i])) << i;
    }
  }
}

TEST(JsonArchive, FailuresAreExceptionsWithTheLibrarysTexts) {
  const std::string not_object = "rapidjson internal assertion failure: IsObject()";
  // Any text that does not parse as a complete object gives the IsObject text: empty, invalid, a
  // bare number, truncated, or holding a number beyond double range.
  EXPECT_EQ(failure_of(""), not_object);
  EXPECT_EQ(failure_of("not json"), not_object);
  EXPECT_EQ(failure_of("5"), not_object);
  EXPECT_EQ(failure_of("{\"a\": true"), not_object);
  EXPECT_EQ(failure_of("{\"a\": 1e400}"), not_object);  // beyond any double
  // A key of the wrong type gives the IsBool text; a missing key or an array root gives the "not
  // found" text.
  EXPECT_EQ(failure_of("{\"a\": 1}"), "rapidjson internal assertion failure: IsBool()");
  EXPECT_EQ(failure_of("{\"b\": true}"), "JSON Parsing failed - provided NVP (a) not found");
  EXPECT_EQ(failure_of("[true]"), "JSON Parsing failed - provided NVP (a) not found");
}

TEST(JsonArchive, CanonicalNumbers) {
  struct Case {
    const char* text;
    const char* canonical;
  };
  // Integers in 64-bit range stay integral, and larger ones become doubles with ".0", e.g.
  // -9223372036854775809 rounds to -9223372036854775808.0. Decimals are shortened, underflow
  // becomes a signed zero, and strings and malformed numbers pass through unchanged.
  const Case cases[] = {
      {"{\"a\": 1, \"b\": -17}", "{\"a\": 1, \"b\": -17}"},
      {"[18446744073709551615, -9223372036854775808]", "[18446744073709551615, -9223372036854775808]"},
      {"[18446744073709551616, -9223372036854775809]", "[18446744073709551616.0, -9223372036854775808.0]"},
      {"[0.1, 2.50, 1E3, 1e-7, -0.0, 0.0e-272]", "[0.1, 2.5, 1000.0, 1e-07, -0.0, 0.0]"},
      {"[1e400, -1e-400, 2.4703282292062327e-324]", "[1e400, -0.0, 0.0]"},
      {"[1.00000000000000000000000000000000000001]", "[1.0]"},
      {"{\"1.50\": \"2.50 \\\" 3.50\"}", "{\"1.50\": \"2.50 \\\" 3.50\"}"},  // strings untouched
      {"[NaN, -Infinity, Infinity, true, null]", "[NaN, -Infinity, Infinity, true, null]"},
      {"[1., .5, 01.5, -, 1e, 2.5e+]", "[1., .5, 01.5, -, 1e, 2.5e+]"},  // not numbers: left to the parser
      // A number running into what could continue it stays apart from it: the text stays broken.
      {"[0.0e-5-1]", "[0.0 -1]"},
      {"[0e3e308, 2.50.5, 1e3E3]", "[0.0 e308, 2.5 .5, 1000.0 E3]"},
  };
  // Tests the rewriting step alone; no parsing takes place.
  for (const auto& c : cases) EXPECT_EQ(detail::canonical_json_numbers(c.text), c.canonical) << c.text;
}

// Numbers on which RapidJSON's own full-precision conversion reads out of bounds or overflows
// read here as their correctly rounded values.
TEST(JsonArchive, NumbersThatBreakTheLibrarysConversionReadExactly) {
  // Long mantissas, extreme exponents, and values close to the largest and smallest magnitudes a
  // double can hold.
  for (const char* number :
       {"0.0e-165", "0.0e-272", "-0.0e177", "81.600807602300460300809100847009864616007720984120686840e-346",
        "0.00000000001e-2147483639", "1e-2147483648", "123456789012345678901234567890e-330", "4.9406564584124654e-324",
        "2.2250738585072011e-308", "1.7976931348623157e308"}) {
    EXPECT_TRUE(same_bits(read_number(number), exact(number))) << number;
  }
}

TEST(JsonArchive, RandomNumbersReadCorrectlyRounded) {
  // The fixed seed makes all 20000 numbers the same on every run, so any failure reproduces.
  std::mt19937_64 rng(5);
  for (int round = 0; round < 20000; ++round) {
    std::string number = (rng() % 2) ? "-" : "";
    // Every tenth round allows up to 800 fraction digits; the others allow up to 25.
    const int digits = 1 + static_cast<int>(rng() % (round % 10 == 0 ? 800 : 25));
    // Zero to three integer digits; with zero a single "0" is written, and otherwise the first
    // digit is nonzero, so no leading zeros are produced.
    const int integer_digits = static_cast<int>(rng() % 4);
    if (integer_digits == 0) number += "0";
    for (int i = 0; i < integer_digits; ++i) number += static_cast<char>('0' + (i == 0 ? 1 + rng() % 9 : rng() % 10));
    number += '.';
    // About one third of the digits are forced to zero, on top of the zeros drawn at random, to
    // produce runs of zeros.
    for (int i = 0; i < digits; ++i) number += static_cast<char>('0' + (rng() % 3 == 0 ? 0 : rng() % 10));
    if (rng() % 2) {
      number += 'e';
      // Exponents from -360 to 359.
      number += std::to_string(static_cast<int>(rng() % 720) - 360);
    }
    const double expected = exact(number);
    if (std::isinf(expected)) continue;
    double read = 0;
    try {
      read = read_number(number);
    } catch (const cereal::Exception&) {
      // Only numbers beyond the range of a double are refused.
      double ignored = 0;
      // An exception is accepted only when from_chars also finds the number out of range.
      EXPECT_EQ(std::from_chars(number.data(), number.data() + number.size(), ignored).ec,
                std::errc::result_out_of_range)
          << number;
      continue;
    }
    // ASSERT ends the test at the first mismatch rather than reporting thousands of them.
    ASSERT_TRUE(same_bits(read, expected)) << number;
  }
}

TEST(JsonArchive, DeepNestingIsParsedWithoutRecursion) {
  constexpr int depth = 200000;  // far beyond what a recursive parser survives on a thread's stack
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  // Reaching the type check on "a" shows the 200000-deep array was parsed to the end.
  EXPECT_EQ(failure_of("{\"a\": " + nested + "}"), "rapidjson internal assertion failure: IsBool()");
  EXPECT_EQ(failure_of("{\"a\": " + std::string(depth, '[')), "rapidjson internal assertion failure: IsObject()");
  std::string objects;
  for (int i = 0; i < depth; ++i) objects += "{\"a\": ";
  objects += "true" + std::string(depth, '}');
  // The outermost "a" holds an object, not a bool, so only the type check fails.
  EXPECT_EQ(failure_of(objects), "rapidjson internal assertion failure: IsBool()");
}

TEST(JsonArchive, AHugeDamageListAllocatesOnlyWhatItReads) {
  std::string document = test::write_state_document(State{});
  const std::string list_key = "\"damage_types\": [";
  // start is just after the list's opening bracket; end is the last ']' in the document.
  const auto start = document.find(list_key) + list_key.size();
  const auto end = document.rfind(']');
  std::string empty_objects = "{}";
  for (int i = 1; i < 500000; ++i) empty_objects += ",{}";
  // Replaces the list's contents with 500000 empty objects.
  document.replace(start, end - start, empty_objects);

  State state;
  try {
    test::read_state_document(document, state);
    ADD_FAILURE() << "an empty damage-type object was read";
  } catch (const cereal::Exception& failure) {
    // An empty object lacks the version field, so the first element already fails to read.
    EXPECT_STREQ(failure.what(), "JSON Parsing failed - provided NVP (cereal_class_version) not found");
  }
  // After the failure the list holds at most three entries, so the reader did not size it to the
  // 500000 elements in the text beforehand.
  EXPECT_LE(state.film_damage.damage_types.size(), 3u);
}

}  // namespace
}  // namespace morvalen::states
