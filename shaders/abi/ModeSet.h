#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A set of modes that a function receives as a 32-bit integer: the consecutive enumerators
// `first` to `last`, and the text that lists them in a message. The host kernel that binds a
// mode and the function that reads it refuse a number outside the set with the same check,
// each with its own exception type: std::invalid_argument on the host, std::runtime_error in
// the function (which fails the dispatch).
namespace morvalen::shaders::abi {

template <typename Mode>
struct ModeSet {
  Mode first;
  Mode last;
  const char* choices;  // e.g. "0 (normal), 1 (add) or 2 (multiply)"

  constexpr bool contains(std::int64_t value) const {
    return value >= static_cast<std::int64_t>(first) && value <= static_cast<std::int64_t>(last);
  }
};

// `value` as a mode of `set`; any other number throws Exception("<what> <value> is not <choices>").
template <typename Exception, typename Mode>
Mode checked_mode(const ModeSet<Mode>& set, std::int64_t value, std::string_view what) {
  if (!set.contains(value)) {
    throw Exception(std::string(what) + " " + std::to_string(value) + " is not " + set.choices);
  }
  return static_cast<Mode>(value);
}

}  // namespace morvalen::shaders::abi
