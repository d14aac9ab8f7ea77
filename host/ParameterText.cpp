/*
 * Turns parameter descriptions into text for a command line and parses text back into values. A
 * parameter is found by id, or by its name alone or after its effect's name; effect names are
 * taken from the groups by effect_names. Values are parsed according to kind and checked against
 * slider ranges or pop-up entries. Presets are the entries of a group's "Profile" pop-up, and
 * describe_parameters lists every parameter in columns. A failure returns nothing and leaves a
 * readable message in `error`.
 */
#include "host/ParameterText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace morvalen::host {

namespace {

// Lowercases byte by byte for case-insensitive matching. With drop_separators, spaces, hyphens and
// underscores are skipped too, so "Gate-Weave" and "gate weave" both give "gateweave".
std::string folded(std::string_view text, bool drop_separators = false) {
  std::string result;
  for (const unsigned char c : text) {
    if (drop_separators && (c == ' ' || c == '-' || c == '_')) continue;
    result += static_cast<char>(std::tolower(c));
  }
  return result;
}

// The name of the effect each parameter belongs to, by id: its group's, or for a parameter
// outside every group, the name of the last group declared before it. An effect declares its
// group and then, after the group's end, the parameters it keeps outside (its hidden
// "Profile id"), so these are named after their own effect.
std::unordered_map<sdk::ParameterID, std::string> effect_names(const std::vector<ParameterDescription>& parameters) {
  std::unordered_map<sdk::ParameterID, std::string> groups;
  std::unordered_map<sdk::ParameterID, std::string> names;
  const std::string* last_group = nullptr;
  // Only groups already seen are in `groups`, and a parameter's `group` is its innermost group, so
  // a parameter in a nested group takes the inner group's name. Groups get no entry of their own,
  // so full_name shows a group's name alone.
  for (const auto& parameter : parameters) {
    if (parameter.kind == ParameterKind::group) {
      last_group = &groups.emplace(parameter.id, parameter.name).first->second;
    } else if (const auto group = groups.find(parameter.group); group != groups.end()) {
      names.emplace(parameter.id, group->second);
    } else if (parameter.group == 0 && last_group != nullptr) {
      names.emplace(parameter.id, *last_group);
    }
  }
  return names;
}

// The parameter's name after its effect's ("Gate Weave/Enabled"), or alone where it has none.
std::string full_name(const ParameterDescription& parameter,
                      const std::unordered_map<sdk::ParameterID, std::string>& effects) {
  const auto effect = effects.find(parameter.id);
  return effect == effects.end() ? parameter.name : effect->second + "/" + parameter.name;
}

std::optional<double> parse_number(std::string_view text) {
  double value = 0.0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one finite number. "1.5x" and " 2" fail, because from_chars neither
  // skips spaces nor consumes trailing bytes, and infinities and NaN are refused.
  if (failure != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> parse_int(std::string_view text) {
  int value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number outside int's range makes from_chars report result_out_of_range, which also fails
  // here.
  if (failure != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

const char* kind_name(ParameterKind kind) {
  switch (kind) {
    case ParameterKind::group:
      return "group";
    case ParameterKind::popup_menu:
      return "pop-up";
    case ParameterKind::string:
      return "text";
    case ParameterKind::int_slider:
      return "integer";
    case ParameterKind::float_slider:
      return "float";
    case ParameterKind::toggle_button:
      return "checkbox";
    case ParameterKind::push_button:
      return "button";
    case ParameterKind::point:
      return "point";
    case ParameterKind::custom:
      return "custom";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

std::string number_text(double value) {
  char text[32];
  // %g keeps six significant digits: 0.25 gives "0.25", and 1234567 gives "1.23457e+06".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string value_text(const ParameterDescription& parameter, const ParameterValue& value) {
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "on" : "off";
  if (const auto* number = std::get_if<int>(&value)) {
    // A pop-up index is shown as its entry's text in quotes when it lies among the entries, else
    // as a bare number.
    if (parameter.kind == ParameterKind::popup_menu && *number >= 0 &&
        static_cast<std::size_t>(*number) < parameter.entries.size()) {
      return "\"" + parameter.entries[static_cast<std::size_t>(*number)] + "\"";
    }
    return std::to_string(*number);
  }
  if (const auto* number = std::get_if<double>(&value)) return number_text(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return "\"" + *text + "\"";
  if (const auto* point = std::get_if<Point>(&value)) return number_text(point->x) + "," + number_text(point->y);
  // Monostate and coded custom values give an empty text, which describe_parameters reads as
  // having no default to show.
  return "";
}

bool in_range(const ParameterDescription& parameter, double value) {
  // Taking min and max lets the bounds come in either order: min 10, max 0 still accepts 5. Both
  // bounds are included.
  return value >= std::min(parameter.parameter_min, parameter.parameter_max) &&
         value <= std::max(parameter.parameter_min, parameter.parameter_max);
}

std::string range_text(const ParameterDescription& parameter) {
  return number_text(parameter.parameter_min) + " to " + number_text(parameter.parameter_max);
}

}  // namespace

std::optional<ParameterDescription> find_parameter(const std::vector<ParameterDescription>& parameters,
                                                   const std::string& name, std::string& error) {
  // Text that parses as an integer is taken as an id only, never as a name.
  if (const auto id = parse_int(name)) {
    for (const auto& parameter : parameters) {
      if (static_cast<long long>(parameter.id) == *id) return parameter;
    }
    error = "no parameter has the id " + name;
    return std::nullopt;
  }
  const auto effects = effect_names(parameters);
  const std::string wanted = folded(name);
  std::vector<const ParameterDescription*> matches;
  for (const auto& parameter : parameters) {
    // A name matches either the parameter's own name or its effect-qualified name, ignoring case
    // but not separators. So "enabled" can match every effect's Enabled and fall to the ambiguity
    // message.
    if (folded(parameter.name) == wanted || folded(full_name(parameter, effects)) == wanted) {
      matches.push_back(&parameter);
    }
  }
  if (matches.size() == 1) return *matches.front();
  if (matches.empty()) {
    error = "no parameter is named \"" + name + "\" (--list-params lists them)";
  } else {
    error = "\"" + name + "\" could mean";
    for (std::size_t i = 0; i < matches.size(); ++i) {
      // Joins the matches as " a, b or c": a space before the first, commas between, and " or "
      // before the last. Two matches give " a or b".
      const bool last = i > 0 && i + 1 == matches.size();
      error.append(last ? " or " : i > 0 ? ", " : " ");
      error.append("\"").append(full_name(*matches[i], effects)).append("\" (");
      error.append(std::to_string(matches[i]->id)).append(")");
    }
  }
  return std::nullopt;
}

std::optional<ParameterValue> parse_parameter_value(const ParameterDescription& parameter, const std::string& text,
                                                    std::string& error) {
  const auto refuse = [&](const std::string& wanted) {
    error = "\"" + parameter.name + "\" takes " + wanted + ", not \"" + text + "\"";
    return std::nullopt;
  };
  switch (parameter.kind) {
    case ParameterKind::toggle_button: {
      const std::string word = folded(text);
      if (word == "on" || word == "true" || word == "yes" || word == "1") return ParameterValue(true);
      if (word == "off" || word == "false" || word == "no" || word == "0") return ParameterValue(false);
      return refuse("on or off");
    }
    case ParameterKind::int_slider: {
      const auto number = parse_int(text);
      // The bounds checked are the parameter's range, not the slider's.
      if (!number || !in_range(parameter, *number)) return refuse("a whole number from " + range_text(parameter));
      return ParameterValue(*number);
    }
    case ParameterKind::float_slider: {
      const auto number = parse_number(text);
      if (!number || !in_range(parameter, *number)) return refuse("a number from " + range_text(parameter));
      return ParameterValue(*number);
    }
    case ParameterKind::popup_menu: {
      for (std::size_t i = 0; i < parameter.entries.size(); ++i) {
        // Entry names are tried before indexes, so an entry named "2" wins over index 2.
        if (folded(parameter.entries[i]) == folded(text)) return ParameterValue(static_cast<int>(i));
      }
      const auto index = parse_int(text);
      if (index && *index >= 0 && static_cast<std::size_t>(*index) < parameter.entries.size()) {
        return ParameterValue(*index);
      }
      std::string entries;
      for (const auto& entry : parameter.entries) entries += (entries.empty() ? "\"" : ", \"") + entry + "\"";
      return refuse("one of " + entries + " or its index");
    }
    case ParameterKind::string:
      return ParameterValue(text);
    case ParameterKind::point: {
      // The text is split at the first comma; "1,2,3" fails because "2,3" is not one number.
      const auto comma = text.find(',');
      const auto x = comma == std::string::npos ? std::nullopt : parse_number(std::string_view(text).substr(0, comma));
      const auto y = comma == std::string::npos ? std::nullopt : parse_number(std::string_view(text).substr(comma + 1));
      if (!x || !y) return refuse("a point x,y");
      return ParameterValue(Point{*x, *y});
    }
    case ParameterKind::group:
    case ParameterKind::push_button:
    case ParameterKind::custom:
      error = "\"" + parameter.name + "\" is a " + kind_name(parameter.kind) + " and takes no value";
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<PresetChoice> find_preset(const std::vector<ParameterDescription>& parameters, const std::string& effect,
                                        const std::string& preset, std::string& error) {
  const ParameterDescription* group = nullptr;
  std::string effects;
  for (const auto& parameter : parameters) {
    if (parameter.kind != ParameterKind::group) continue;
    effects += (effects.empty() ? "\"" : ", \"") + parameter.name + "\"";
    // If several groups match, the last one declared is used.
    if (folded(parameter.name, true) == folded(effect, true)) group = &parameter;
  }
  const auto popup = group == nullptr ? parameters.end() : std::ranges::find_if(parameters, [&](const auto& p) {
    // The preset menu must sit directly in the group and be named exactly "Profile", case
    // included.
    return p.group == group->id && p.kind == ParameterKind::popup_menu && p.name == "Profile";
  });
  if (popup == parameters.end()) {
    error = "no effect with presets is named \"" + effect + "\": the effects are " + effects;
    return std::nullopt;
  }
  std::string names;
  for (std::size_t i = 0; i < popup->entries.size(); ++i) {
    // Presets match ignoring case but not separators, and the first matching entry wins.
    if (folded(popup->entries[i]) == folded(preset)) return PresetChoice{popup->id, static_cast<int>(i)};
    names += (names.empty() ? "\"" : ", \"") + popup->entries[i] + "\"";
  }
  error = group->name + " has no preset \"" + preset + "\": its presets are " + names;
  return std::nullopt;
}

std::string describe_parameters(const std::vector<ParameterDescription>& parameters) {
  const auto effects = effect_names(parameters);
  std::string listing;
  // snprintf cuts any line longer than this buffer. A name wider than 32 characters pushes the
  // later columns right instead of being cut.
  char line[2048];
  for (const auto& parameter : parameters) {
    std::string range;
    if (parameter.kind == ParameterKind::int_slider || parameter.kind == ParameterKind::float_slider) {
      range = range_text(parameter);
    } else if (parameter.kind == ParameterKind::popup_menu) {
      // A pop-up's range column lists its entries instead of numbers.
      for (const auto& entry : parameter.entries) range += (range.empty() ? "" : ", ") + entry;
    }
    std::string name = full_name(parameter, effects);
    if (parameter.hidden()) name += " (hidden)";
    const std::string fallback = value_text(parameter, parameter.default_value);
    std::snprintf(line, sizeof line, "%6u  %-32s %-9s %-24s %s%s\n", static_cast<unsigned>(parameter.id), name.c_str(),
                  kind_name(parameter.kind), range.c_str(), fallback.empty() ? "" : "default ", fallback.c_str());
    listing += line;
  }
  return listing;
}

}  // namespace morvalen::host
