/*
 * Parses the command-line host's arguments into a CommandLine, checks them for usage errors, and
 * expands file-name patterns with number fields. scan_pattern is the one walker of patterns: it
 * hands literal characters and number fields to callbacks. looks_like_pattern, plain_path and
 * numbered_path each build on it with their own callbacks. parse_command_line reads the arguments
 * in one pass, filling the fields. It then runs the checks that need the whole line, such as a
 * missing output or --start without a sequence. Errors come back as an empty result with
 * UsageError's message set.
 */
#include "host/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <set>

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
    "file; for several frames it is a numbered pattern such as out.%04d.png. In INPUT and OUTPUT,\n"
    "%% stands for a %. The output keeps the input's bit depth where its format can (8/16-bit\n"
    "PNG and TIFF, float TIFF and EXR); PNG is written at zlib's fastest level, float TIFF\n"
    "uncompressed. An output never replaces an input, however either is spelt (other folder\n"
    "names, links), not even with -y.\n"
    "\n"
    "options:\n"
    "  -o, --output OUTPUT  where to write the frames\n"
    "  --start N, --end N   first and last number of the input sequences (default: from the\n"
    "                       first of 0 and 1 that exists, up to the last one in a row; a note\n"
    "                       says when later frames exist past a gap)\n"
    "  --frames N           how many built-in test frames to render (default 1)\n"
    "  --set ID=VALUE       sets a parameter, by id or by name (\"Gate Weave/Enabled\" where a\n"
    "                       name is in both effects); repeatable. Checkboxes take on/off,\n"
    "                       pop-ups an entry or its index, points x,y\n"
    "  --preset EFFECT=NAME picks a preset of an effect (\"Film Undula\", \"Gate Weave\")\n"
    "  --state FILE         renders every frame with this plug-in state document (JSON, at\n"
    "                       most 16 MB) instead of the effect's state at each frame; it holds\n"
    "                       every parameter, so --set and --preset cannot be given with it\n"
    "  --list-params        lists every parameter with id, name, kind, range and default\n"
    "  --threads N          threads that render and encode frames (default: the CPUs this\n"
    "                       process may run on, at most 16)\n"
    "  --memory MB          the memory the frames in flight may take together (default: half\n"
    "                       of the machine's memory); large frames render fewer at a time, and\n"
    "                       a frame that alone needs more is refused\n"
    "  -y                   overwrite outputs that exist\n"
    "  -q                   no progress line\n"
    "  --help, --version\n"
    "\n"
    "exit status:\n"
    "  0  every frame was written\n"
    "  1  a file problem: a frame failed (named with the reason; the frames before it are\n"
    "     written, none after it), or, before any render, an output exists without -y, no\n"
    "     frame of a sequence exists, an output folder is missing or cannot be written, or\n"
    "     the --state document is refused; or the processor lacks AVX2, FMA or F16C\n"
    "  2  a usage error: nothing was rendered\n"
    "  SIGINT or SIGTERM end it by that signal (130 or 143 in a shell), after removing the\n"
    "  file being written\n";

namespace {

constexpr std::int64_t max_frame_number = 999999999;
// 2^24 megabytes is 16777216, the upper bound the --memory message gives.
constexpr std::int64_t max_memory_megabytes = std::int64_t{1} << 24;  // 16 TB

// Accepts only a whole string that is a decimal integer fitting int64_t. "42" and "-3" pass, while
// "", "4x", "+4" and " 4" do not: from_chars takes neither a leading '+' nor spaces, and end must
// reach the string's end.
std::optional<std::int64_t> parse_integer(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "ID=VALUE" split at its first "="; nothing without one or with an empty ID.
std::optional<std::pair<std::string, std::string>> assignment(std::string_view text) {
  // The value may itself contain "=": "a=b=c" gives ("a", "b=c"), "=x" gives nothing and "a="
  // gives ("a", "").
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

// Walks the pattern once, passing each literal character to on_text and each number field's
// zero-pad width to on_field (0 for a plain "%d"). For "f.%04d.png" that is 'f', '.', a field of
// width 4, then '.', 'p', 'n', 'g'.
template <class OnText, class OnField>
PatternScan scan_pattern(std::string_view pattern, OnText on_text, OnField on_field) {
  PatternScan scan;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      on_text(pattern[i]);
      continue;
    }
    // "%%" yields one literal "%" and skips the second.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      on_text('%');
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int width = 0;
    // A "0" must be followed by a width digit from 1 to 9. "%0d" is marked malformed but still
    // counted as a field of width 0. In "%00d" the second "0" is not "d", so the "%" is also
    // passed on as text.
    if (j < pattern.size() && pattern[j] == '0') {
      ++j;
      if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9')
        width = pattern[j++] - '0';
      else
        scan.malformed = true;
    }
    // A "%" that starts no field is passed on as text and scanning resumes at the next character,
    // so "%s" comes out as "%s" and is marked malformed.
    if (j >= pattern.size() || pattern[j] != 'd') {
      scan.malformed = true;
      on_text('%');
      continue;
    }
    ++scan.fields;
    on_field(width);
    // Leaves i on the "d"; the loop's increment then steps past it.
    i = j;
  }
  return scan;
}

}  // namespace

// Also true for a lone "%": "50%.png" counts as a pattern and is later refused as a bad one, while
// "50%%.png" does not.
bool looks_like_pattern(std::string_view path) {
  const auto scan = scan_pattern(
      path, [](char) {}, [](int) {});
  return scan.fields > 0 || scan.malformed;
}

// "a%%b" gives "a%b"; any field or stray "%" gives nothing.
std::optional<std::string> plain_path(std::string_view path) {
  std::string plain;
  const auto scan = scan_pattern(
      path, [&](char c) { plain += c; }, [](int) {});
  if (scan.fields > 0 || scan.malformed) return std::nullopt;
  return plain;
}

// The number is written after its sign and zero-padded to the width only if it is shorter. With
// "out.%04d.png", 7 gives "out.0007.png", -7 gives "out.-0007.png" and 12345 gives
// "out.12345.png".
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
  // Requires exactly one field: both "a.png" and "%d_%d.png" give nothing.
  if (scan.malformed || scan.fields != 1) return std::nullopt;
  return path;
}

// On a usage error the result is empty and error.message says why. A line asking for help or the
// version is returned before the cross-checks.
std::optional<CommandLine> parse_command_line(std::span<const std::string_view> arguments, UsageError& error) {
  CommandLine line;
  // Sets the message and yields an empty optional, so each refusal is a single return fail(...).
  const auto fail = [&](std::string message) {
    error.message = std::move(message);
    return std::nullopt;
  };
  bool options_ended = false;
  // The options given so far that take one value (-o and --output are one option): a second value
  // would silently replace the first, so it is refused.
  std::set<std::string_view> valued_options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // After "--", an argument is always an input. So are empty arguments, arguments not starting
    // with "-", and a lone "-".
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
    // Only long options are split at "=": "-o=x" stays one name and is refused as unknown.
    if (argument.starts_with("--")) {
      if (const auto equals = argument.find('='); equals != std::string_view::npos) {
        name = argument.substr(0, equals);
        inline_value = argument.substr(equals + 1);
      }
    }
    // A flag given a value, such as "--help=1", is refused; a flag given twice is simply set
    // again.
    const auto flag = [&](bool& target) {
      if (inline_value) return false;
      target = true;
      return true;
    };
    // Without an inline value, the next argument is consumed whatever it is, so "-o -y" sets the
    // output to "-y".
    const auto value = [&]() -> std::optional<std::string_view> {
      if (inline_value) return inline_value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    const auto bad = [&] { return fail("unknown or incomplete argument \"" + std::string(argument) + "\""); };
    // Records the option. On its second use the message is set here, and the caller returns
    // without going through fail.
    const auto repeated = [&](std::string_view option) {
      if (valued_options.insert(option).second) return false;
      error.message = std::string(option) + " is given more than once: it takes one value";
      return true;
    };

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
      // -o and --output are recorded under one key, so giving each of them once counts as a
      // repeat.
      const std::string_view option = name == "--state" ? "--state" : "-o/--output";
      if (repeated(option)) return std::nullopt;
      (name == "--state" ? line.state_file : line.output) = std::string(*text);
    } else if (name == "--start" || name == "--end" || name == "--frames" || name == "--threads" ||
               name == "--memory") {
      const auto text = value();
      // An empty inline value ("--start=") gets past this check and is refused by parse_integer as
      // not a whole number. The repeat check comes before parsing.
      if (!text) return bad();
      if (repeated(name)) return std::nullopt;
      const auto number = parse_integer(*text);
      if (!number) return fail(std::string(name) + " takes a whole number, not \"" + std::string(*text) + "\"");
      // --start and --end must lie within the numbers a frame may have, 0 to 999999999.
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
      if (name == "--memory") {
        if (*number < 1 || *number > max_memory_megabytes) return fail("--memory takes megabytes from 1 to 16777216");
        line.memory_megabytes = static_cast<std::uint64_t>(*number);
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
  // Help and version skip every later check, even a missing output.
  if (line.help || line.version) return line;

  // Input patterns are checked even with --list-params. numbered_path with 0 serves only to test
  // that a pattern has exactly one well-formed field.
  for (const auto& input : line.inputs) {
    if (looks_like_pattern(input) && !numbered_path(input, 0)) {
      return fail("\"" + input + "\" is not a numbered sequence: use one %d or %0Nd (and %% for a %)");
    }
  }
  // Listing the parameters needs no output.
  if (line.list_params) return line;
  if (line.output.empty()) return fail("no output given (-o OUTPUT)");
  if (looks_like_pattern(line.output) && !numbered_path(line.output, 0)) {
    return fail("\"" + line.output + "\" is not a numbered output: use one %d or %0Nd (and %% for a %)");
  }
  // --frames applies only when no INPUT is given.
  if (line.frames && !line.inputs.empty()) return fail("--frames counts built-in frames: give it without INPUT");
  if (!line.state_file.empty() && (!line.settings.empty() || !line.presets.empty())) {
    return fail("--state renders with the document's parameters: --set and --preset cannot change them");
  }
  const bool sequence = std::ranges::any_of(line.inputs, [](const std::string& in) { return looks_like_pattern(in); });
  // Either bound needs at least one pattern among the inputs.
  if ((line.start || line.end) && !sequence) return fail("--start and --end need a numbered INPUT such as in.%04d.png");
  // Equal bounds are allowed and select one frame.
  if (line.start && line.end && *line.start > *line.end) return fail("--start is after --end");
  return line;
}

}  // namespace morvalen::host
