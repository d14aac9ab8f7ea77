#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvalen::host {

// What the command line asks of the command-line host:
//   morvalen-host [options] INPUT... -o OUTPUT
struct CommandLine {
  std::vector<std::string> inputs;  // images and numbered sequences; none: the built-in frame
  std::string output;
  std::optional<std::int64_t> start;  // first and last number of the sequences
  std::optional<std::int64_t> end;
  std::optional<std::int64_t> frames;                         // built-in frames
  std::vector<std::pair<std::string, std::string>> settings;  // --set ID=VALUE, in order
  std::vector<std::pair<std::string, std::string>> presets;   // --preset EFFECT=NAME, in order
  std::string state_file;
  std::optional<unsigned> threads;
  std::optional<std::uint64_t> memory_megabytes;  // --memory: the budget of the frames in flight
  bool overwrite = false;
  bool quiet = false;
  bool list_params = false;
  bool help = false;
  bool version = false;
};

// Reads the arguments (without the program name). Options may come before, between or after the
// inputs; "--" ends the options. A long option takes its value as the next argument or after
// "=". The error is the message of a usage error.
struct UsageError {
  std::string message;
};
std::optional<CommandLine> parse_command_line(std::span<const std::string_view> arguments, UsageError& error);

extern const char* const usage_text;
extern const char* const help_text;

// A numbered file name: the path with its one "%d" or "%0Nd" (N from 1 to 9) replaced by
// `number`, and "%%" by "%". Nothing when the path is not a pattern: it has no number field,
// more than one, or any other "%" sequence.
std::optional<std::string> numbered_path(std::string_view pattern, std::int64_t number);
// Whether the path has a number field (a pattern, or a mistake in one): a "%" that does not
// start "%%".
bool looks_like_pattern(std::string_view path);
// The file a path without a number field names: each "%%" stands for "%". Nothing when a "%"
// stands alone.
std::optional<std::string> plain_path(std::string_view path);

}  // namespace morvalen::host
