#include "host/CommandLine.h"

#include <algorithm>
#include <charconv>

namespace morvalen::host {

const char* const usage_text = "usage: morvalen-host [options] [INPUT...] -o OUTPUT\n";

const char* const help_text =
    "usage: morvalen-host [options] [INPUT...] -o OUTPUT\n"
    "\n"
    "Renders images through the film-look effect, as a video editor does: it asks the effect\n"
    "for its state at each frame and renders the frame with it.\n"
    "\n"
    "INPUT is a PNG, JPEG, TIFF or OpenEXR image, or a numbered sequence such as frame.%04d.png.\n"
    "Without INPUT the built-in 1920x1080 test frame is rendered. OUTPUT is a .png, .tif or .exr\n"
    "file; for several frames it is a numbered pattern such as out.%04d.png. The output keeps\n"
    "the input's bit depth where its format can (8/16-bit PNG and TIFF, float TIFF and EXR).\n"
    "\n"
    "options:\n"
    "  -o, --output OUTPUT  where to write the frames\n"
    "  --start N, --end N   first and last number of the input sequences (default: from the\n"
    "                       first of 0 and 1 that exists, up to the last one in a row)\n"
    "  --frames N           how many built-in test frames to render (default 1)\n"
    "  --set ID=VALUE       sets a parameter, by id or by name (\"Gate Weave/Enabled\" where a\n"
    "                       name is in both effects); repeatable. Checkboxes take on/off,\n"
    "                       pop-ups an entry or its index, points x,y\n"
    "  --preset EFFECT=NAME picks a preset of an effect (\"Film Undula\", \"Gate Weave\")\n"
    "  --state FILE         renders every frame with this plug-in state document\n"
    "  --list-params        lists every parameter with id, name, kind, range and default\n"
    "  --threads N          frames rendered at once (default: every core, at most 16)\n"
    "  -y                   overwrite outputs that exist\n"
    "  -q                   no progress line\n"
    "  --help, --version\n"
    "\n"
    "exit status: 0 done, 1 a frame failed (named with the reason), 2 usage error\n";

namespace {

constexpr std::int64_t max_frame_number = 999999999;

std::optional<std::int64_t> parse_integer(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "ID=VALUE" split at its first "="; nothing without one or with an empty ID.
std::optional<std::pair<std::string, std::string>> assignment(std::string_view text) {
  const auto equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) return std::nullopt;
  return std::pair{std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

// The places of the number fields and stray "%" of a pattern: how many number fields, and
// whether anything else follows a "%".
struct PatternScan {
  int fields = 0;
  bool malformed = false;
};

template <class OnText, class OnField>
PatternScan scan_pattern(std::string_view pattern, OnText on_text, OnField on_field) {
  PatternScan scan;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      on_text(pattern[i]);
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      on_text('%');
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int width = 0;
    if (j < pattern.size() && pattern[j] == '0') {
      ++j;
      if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9')
        width = pattern[j++] - '0';
      else
        scan.malformed = true;
    }
    if (j >= pattern.size() || pattern[j] != 'd') {
      scan.malformed = true;
      on_text('%');
      continue;
    }
    ++scan.fields;
    on_field(width);
    i = j;
  }
  return scan;
}

}  // namespace

bool looks_like_pattern(std::string_view path) { return path.find('%') != std::string_view::npos; }

std::optional<std::string> numbered_path(std::string_view pattern, std::int64_t number) {
  std::string path;
  // The magnitude in unsigned arithmetic: negating the smallest number would overflow.
  const std::uint64_t magnitude =
      number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  const std::string digits = std::to_string(magnitude);
  const auto scan = scan_pattern(
      pattern, [&](char c) { path += c; },
      [&](int width) {
        if (number < 0) path += '-';
        if (static_cast<int>(digits.size()) < width) path.append(static_cast<std::size_t>(width) - digits.size(), '0');
        path += digits;
      });
  if (scan.malformed || scan.fields != 1) return std::nullopt;
  return path;
}

std::optional<CommandLine> parse_command_line(std::span<const std::string_view> arguments, UsageError& error) {
  CommandLine line;
  const auto fail = [&](std::string message) {
    error.message = std::move(message);
    return std::nullopt;
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (options_ended || argument.empty() || argument[0] != '-' || argument == "-") {
      line.inputs.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    std::string_view name = argument;
    std::optional<std::string_view> inline_value;
    if (argument.starts_with("--")) {
      if (const auto equals = argument.find('='); equals != std::string_view::npos) {
        name = argument.substr(0, equals);
        inline_value = argument.substr(equals + 1);
      }
    }
    const auto flag = [&](bool& target) {
      if (inline_value) return false;
      target = true;
      return true;
    };
    const auto value = [&]() -> std::optional<std::string_view> {
      if (inline_value) return inline_value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    const auto bad = [&] { return fail("unknown or incomplete argument \"" + std::string(argument) + "\""); };

    if (name == "-y") {
      if (!flag(line.overwrite)) return bad();
    } else if (name == "-q") {
      if (!flag(line.quiet)) return bad();
    } else if (name == "--help" || name == "-h") {
      if (!flag(line.help)) return bad();
    } else if (name == "--version") {
      if (!flag(line.version)) return bad();
    } else if (name == "--list-params") {
      if (!flag(line.list_params)) return bad();
    } else if (name == "-o" || name == "--output" || name == "--state") {
      const auto text = value();
      if (!text || text->empty()) return bad();
      (name == "--state" ? line.state_file : line.output) = std::string(*text);
    } else if (name == "--start" || name == "--end" || name == "--frames" || name == "--threads") {
      const auto text = value();
      if (!text) return bad();
      const auto number = parse_integer(*text);
      if (!number) return fail(std::string(name) + " takes a whole number, not \"" + std::string(*text) + "\"");
      if ((name == "--start" || name == "--end") && (*number < 0 || *number > max_frame_number)) {
        return fail(std::string(name) + " takes a number from 0 to 999999999");
      }
      if (name == "--start") line.start = *number;
      if (name == "--end") line.end = *number;
      if (name == "--frames") {
        if (*number < 1 || *number > 1000000) return fail("--frames takes a number from 1 to 1000000");
        line.frames = *number;
      }
      if (name == "--threads") {
        if (*number < 1 || *number > 16) return fail("--threads takes a number from 1 to 16");
        line.threads = static_cast<unsigned>(*number);
      }
    } else if (name == "--set" || name == "--preset") {
      const auto text = value();
      if (!text) return bad();
      const auto pair = assignment(*text);
      if (!pair) {
        return fail(std::string(name) + " takes " + (name == "--set" ? "ID=VALUE" : "EFFECT=NAME") + ", not \"" +
                    std::string(*text) + "\"");
      }
      (name == "--set" ? line.settings : line.presets).push_back(*pair);
    } else {
      return bad();
    }
  }
  if (line.help || line.version) return line;

  for (const auto& input : line.inputs) {
    if (looks_like_pattern(input) && !numbered_path(input, 0)) {
      return fail("\"" + input + "\" is not a numbered sequence: use one %d or %0Nd (and %% for a %)");
    }
  }
  if (line.list_params) return line;
  if (line.output.empty()) return fail("no output given (-o OUTPUT)");
  if (looks_like_pattern(line.output) && !numbered_path(line.output, 0)) {
    return fail("\"" + line.output + "\" is not a numbered output: use one %d or %0Nd (and %% for a %)");
  }
  if (line.frames && !line.inputs.empty()) return fail("--frames counts built-in frames: give it without INPUT");
  const bool sequence = std::ranges::any_of(line.inputs, [](const std::string& in) { return looks_like_pattern(in); });
  if ((line.start || line.end) && !sequence) return fail("--start and --end need a numbered INPUT such as in.%04d.png");
  if (line.start && line.end && *line.start > *line.end) return fail("--start is after --end");
  return line;
}

}  // namespace morvalen::host
