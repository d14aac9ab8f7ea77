// The command-line host's arguments: NUL bytes split the input into arguments.
//   - A refused command line says why.
//   - An accepted one, written back as arguments in a canonical order, reads as the same.
//   - A numbered path gives a different path for every number, and only patterns have them.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/CommandLine.h"
#include "support/Harness.h"

namespace {

using morvalen::host::CommandLine;
namespace fuzz = morvalen::fuzz;
namespace host = morvalen::host;

// The command line as arguments: every option once, in a fixed order, then "--" and the inputs.
std::vector<std::string> canonical(const CommandLine& line) {
  std::vector<std::string> arguments;
  // Each option becomes two arguments, the flag and then its value, which is how the parser is fed
  // back the value it read.
  const auto option = [&](const char* name, const std::string& value) {
    arguments.emplace_back(name);
    arguments.push_back(value);
  };
  if (!line.output.empty()) option("-o", line.output);
  if (!line.state_file.empty()) option("--state", line.state_file);
  // Numeric options are written only when set, in decimal, so an absent option stays absent after
  // the round trip.
  if (line.start) option("--start", std::to_string(*line.start));
  if (line.end) option("--end", std::to_string(*line.end));
  if (line.frames) option("--frames", std::to_string(*line.frames));
  if (line.threads) option("--threads", std::to_string(*line.threads));
  if (line.memory_megabytes) option("--memory", std::to_string(*line.memory_megabytes));
  for (const auto& [id, value] : line.settings) option("--set", id + "=" + value);
  for (const auto& [effect, name] : line.presets) option("--preset", effect + "=" + name);
  if (line.overwrite) arguments.emplace_back("-y");
  if (line.quiet) arguments.emplace_back("-q");
  if (line.list_params) arguments.emplace_back("--list-params");
  if (line.help) arguments.emplace_back("--help");
  if (line.version) arguments.emplace_back("--version");
  // The "--" is written even when there are no inputs, so every input after it is handed back
  // exactly as it was read.
  arguments.emplace_back("--");
  arguments.insert(arguments.end(), line.inputs.begin(), line.inputs.end());
  return arguments;
}

// Compares the same fifteen fields that canonical writes, so any field lost or changed by the
// round trip fails the check.
bool same(const CommandLine& a, const CommandLine& b) {
  return a.inputs == b.inputs && a.output == b.output && a.start == b.start && a.end == b.end && a.frames == b.frames &&
         a.settings == b.settings && a.presets == b.presets && a.state_file == b.state_file && a.threads == b.threads &&
         a.memory_megabytes == b.memory_megabytes && a.overwrite == b.overwrite && a.quiet == b.quiet &&
         a.list_params == b.list_params && a.help == b.help && a.version == b.version;
}

// Tries six numbers, including both ends of the int64 range, to see how numbered_path behaves at
// the extremes.
void check_numbered_paths(std::string_view path) {
  static constexpr std::int64_t numbers[] = {
      0, 7, 123456789, -42, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
  std::vector<std::string> paths;
  for (const std::int64_t number : numbers) {
    const auto numbered = host::numbered_path(path, number);
    // A refusal is allowed only on the first number. For example, if 0 and 7 give paths but -42 is
    // refused, paths holds two entries and the check fails.
    if (!numbered) {
      fuzz::require(paths.empty(), "a pattern numbers every number or none", path);
      return;
    }
    // Any number that gives a path requires the input to look like a pattern.
    fuzz::require(host::looks_like_pattern(path), "only a pattern is numbered", path);
    // Pairwise comparison with earlier paths; with six numbers this is at most fifteen
    // comparisons.
    for (const std::string& earlier : paths) {
      fuzz::require(earlier != *numbered, "different numbers give different paths", *numbered);
    }
    paths.push_back(*numbered);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> arguments = fuzz::split_arguments(fuzz::text_of(data, size));
  // Every argument is checked as a numbered path, not only the ones the parser would treat as
  // paths.
  for (const std::string_view argument : arguments) check_numbered_paths(argument);

  host::UsageError error;
  const auto line = host::parse_command_line(arguments, error);
  if (!line) {
    fuzz::require(!error.message.empty(), "a refused command line says why");
    return 0;
  }
  const std::vector<std::string> written = canonical(*line);
  // The views point into written, so written must outlive the second parse.
  const std::vector<std::string_view> views(written.begin(), written.end());
  host::UsageError again_error;
  const auto again = host::parse_command_line(views, again_error);
  fuzz::require(again.has_value(), "a command line written back is accepted", again_error.message);
  fuzz::require(same(*line, *again), "a command line written back reads as the same");
  return 0;
}
