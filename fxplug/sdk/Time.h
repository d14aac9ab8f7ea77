#pragma once

#include <compare>
#include <cstdint>
#include <utility>

namespace morvalen::fxplug::sdk {

// A media time as the host passes it: value / timescale seconds. Only times with the valid flag
// and a positive timescale name an instant; the host passes every time whole, by value.
struct CMTime {
  std::int64_t value = 0;
  std::int32_t timescale = 0;
  std::uint32_t flags = 0;
  std::int64_t epoch = 0;
};

inline constexpr std::uint32_t time_flag_valid = 1;

constexpr CMTime make_time(std::int64_t value, std::int32_t timescale) {
  return {value, timescale, time_flag_valid, 0};
}

constexpr bool is_valid(const CMTime& time) { return (time.flags & time_flag_valid) != 0 && time.timescale > 0; }

// Exact order of two valid times: whole seconds first, then the fractions cross-multiplied
// (each below its timescale, so the products fit in 64 bits).
constexpr std::strong_ordering compare_times(const CMTime& a, const CMTime& b) {
  const auto split = [](const CMTime& time) {
    std::int64_t whole = time.value / time.timescale;
    std::int64_t rest = time.value % time.timescale;
    if (rest < 0) {
      --whole;
      rest += time.timescale;
    }
    return std::pair{whole, rest};
  };
  const auto [whole_a, rest_a] = split(a);
  const auto [whole_b, rest_b] = split(b);
  if (whole_a != whole_b) return whole_a <=> whole_b;
  return rest_a * b.timescale <=> rest_b * a.timescale;
}

constexpr double seconds(const CMTime& time) {
  return static_cast<double>(time.value) / static_cast<double>(time.timescale);
}

}  // namespace morvalen::fxplug::sdk
