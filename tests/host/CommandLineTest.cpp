/*
 * Tests the command-line parser and its path helpers without starting the host. numbered_path
 * fills a printf-like number field, plain_path and looks_like_pattern handle names without one,
 * and parse_command_line turns arguments into a CommandLine or fills a UsageError. The local parse
 * wrapper joins these so that each case checks either the parsed fields or the exact refusal
 * message.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/CommandLine.h"

namespace morvalen::host {
namespace {

// The optional `message` lets a case read the refusal text. A null pointer skips the copy, so
// callers that only test success can omit it.
std::optional<CommandLine> parse(std::vector<std::string_view> arguments, std::string* message = nullptr) {
  UsageError error;
  auto line = parse_command_line(arguments, error);
  // The message is copied whether or not parsing succeeded. Callers such as the one in
  // PlainPathsReadDoublePercentAsOne stream it only to explain an unexpected failure.
  if (message != nullptr) *message = error.message;
  return line;
}

// A nullopt `path` means the pattern is refused. The width pads digits only: %03d with -4 gives
// "-004", not printf's "-04". A width below the digit count never truncates: %02d with 12345 gives
// "12345". INT64 min is printed in full.
TEST(CommandLineTest, NumberedPaths) {
  struct Case {
    std::string_view pattern;
    std::int64_t number;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"f.%04d.png", 7, "f.0007.png"},
      {"f.%d.png", 123, "f.123.png"},
      {"f.%02d.png", 12345, "f.12345.png"},
      {"100%%/f.%03d.exr", 5, "100%/f.005.exr"},
      {"f.png", 1, std::nullopt},        // no number field
      {"f.%d.%d.png", 1, std::nullopt},  // two
      {"f.%s.png", 1, std::nullopt},     // not a number
      {"f.%n.%d.png", 1, std::nullopt},  // printf's writes are never honoured
      {"f.%0d.png", 1, std::nullopt},    // a zero without a width
      {"f.%010d.png", 1, std::nullopt},  // wider than 9
      {"f.%", 1, std::nullopt},
      {"f.%03d.png", -4, "f.-004.png"},
      {"f.%d.png", std::numeric_limits<std::int64_t>::min(), "f.-9223372036854775808.png"},  // no overflow
  };
  for (const Case& c : cases) EXPECT_EQ(numbered_path(c.pattern, c.number), c.path) << c.pattern;
}

// A name without a number field is a plain file name, each "%%" standing for "%".
TEST(CommandLineTest, PlainPathsReadDoublePercentAsOne) {
  // `pattern` is what looks_like_pattern should report. `plain` is what plain_path should give,
  // and it is nullopt for anything that looks like a pattern.
  struct Case {
    std::string_view path;
    bool pattern;
    std::optional<std::string> plain;
  };
  // "100%.png" counts as a pattern although it has no valid number field, so a lone '%' is never a
  // plain name. In "%%d.%d.png" the "%%" is read first, and only the later "%d" is a field.
  const Case cases[] = {
      {"100%%.png", false, "100%.png"}, {"a%%%%b.png", false, "a%%b.png"},  {"plain.png", false, "plain.png"},
      {"100%.png", true, std::nullopt}, {"f.%04d.png", true, std::nullopt}, {"%%d.%d.png", true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looks_like_pattern(c.path), c.pattern) << c.path;
    EXPECT_EQ(plain_path(c.path), c.plain) << c.path;
  }
  // The whole parser accepts plain names holding "%%" for both input and output. --memory 512 is
  // stored as megabytes.
  std::string message;
  const auto line = parse({"100%%.png", "-o", "out%%.png", "--memory", "512"}, &message);
  ASSERT_TRUE(line.has_value()) << message;
  EXPECT_EQ(line->memory_megabytes, 512u);
}

// Options may come before, between and after inputs, and a value may be a separate argument or
// follow '='. After "--", "-odd.png" is taken as an input, not as -o with a value.
TEST(CommandLineTest, ReadsOptionsAnywhereAndInOrder) {
  const auto line =
      parse({"-q", "in.%04d.png", "--set", "Exposure=20", "--start=3", "--end", "9", "-o", "out.%04d.png",
             "--set=1006=off", "--preset", "Gate Weave=Projector", "-y", "--threads", "4", "--", "-odd.png"});
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->inputs, (std::vector<std::string>{"in.%04d.png", "-odd.png"}));
  EXPECT_EQ(line->output, "out.%04d.png");
  EXPECT_EQ(line->start, 3);
  EXPECT_EQ(line->end, 9);
  // Settings keep their given order, and names and numeric ids are stored alike. "--set=1006=off"
  // splits at its first '=' only.
  EXPECT_EQ(line->settings, (std::vector<std::pair<std::string, std::string>>{{"Exposure", "20"}, {"1006", "off"}}));
  EXPECT_EQ(line->presets, (std::vector<std::pair<std::string, std::string>>{{"Gate Weave", "Projector"}}));
  EXPECT_EQ(line->threads, 4u);
  EXPECT_TRUE(line->quiet && line->overwrite);
}

TEST(CommandLineTest, RefusesWhatItCannotRun) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string message;
  };
  // Every case must fail with exactly this text. "-q=1" shows that a flag taking no value refuses
  // one. "--output=" shows that an empty value counts as incomplete.
  const Case cases[] = {
      {{"-q=1", "-o", "o.png"}, "unknown or incomplete argument \"-q=1\""},
      {{"--threads", "0", "-o", "o.png"}, "--threads takes a number from 1 to 16"},
      {{"--threads", "17", "-o", "o.png"}, "--threads takes a number from 1 to 16"},
      {{"--frames", "9999999999999999999999", "-o", "o.png"},
       "--frames takes a whole number, not \"9999999999999999999999\""},
      {{"in.%d.png", "--start", "-1", "-o", "o.%d.png"}, "--start takes a number from 0 to 999999999"},
      {{"in.%d.png", "--start", "5", "--end", "4", "-o", "o.%d.png"}, "--start is after --end"},
      {{"in.png", "-o", "o.%d.%d.png"},
       "\"o.%d.%d.png\" is not a numbered output: use one %d or %0Nd (and %% for a %)"},
      {{"--preset", "=x", "-o", "o.png"}, "--preset takes EFFECT=NAME, not \"=x\""},
      {{"--output="}, "unknown or incomplete argument \"--output=\""},
      {{"--memory", "0", "-o", "o.png"}, "--memory takes megabytes from 1 to 16777216"},
      {{"--state", "s.json", "--set", "1006=off", "-o", "o.png"},
       "--state renders with the document's parameters: --set and --preset cannot change them"},
      {{"--preset", "Gate Weave=Handheld", "--state", "s.json", "-o", "o.png"},
       "--state renders with the document's parameters: --set and --preset cannot change them"},
      // An option that takes one value, given again, would silently replace the first value.
      {{"--state", "a.json", "--state=b.json", "-o", "o.png"}, "--state is given more than once: it takes one value"},
      {{"-o", "a.png", "-o", "b.png"}, "-o/--output is given more than once: it takes one value"},
      {{"--output=a.png", "in.png", "-o", "a.png"}, "-o/--output is given more than once: it takes one value"},
      {{"in.%d.png", "--start", "1", "--start", "2", "-o", "o.%d.png"},
       "--start is given more than once: it takes one value"},
      {{"in.%d.png", "--end=4", "--end=4", "-o", "o.%d.png"}, "--end is given more than once: it takes one value"},
      {{"--frames", "2", "--frames", "3", "-o", "o.%d.png"}, "--frames is given more than once: it takes one value"},
      {{"--threads", "2", "--threads", "3", "-o", "o.png"}, "--threads is given more than once: it takes one value"},
      {{"--memory", "64", "--memory=64", "-o", "o.png"}, "--memory is given more than once: it takes one value"},
  };
  for (const Case& c : cases) {
    std::string message;
    // The expected message is streamed so that a case that parses unexpectedly can be identified.
    EXPECT_FALSE(parse(c.arguments, &message).has_value()) << c.message;
    EXPECT_EQ(message, c.message);
  }
  // Help, version and the parameter list need no output.
  for (const std::string_view flag : {"--help", "--version", "--list-params"}) EXPECT_TRUE(parse({flag}).has_value());
}

}  // namespace
}  // namespace morvalen::host
