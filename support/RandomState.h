#pragma once

// Render states with every leaf drawn at random, for copy and round-trip tests.
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

#include "support/StateFields.h"

namespace morvalen::test {

class RandomState {
public:
  explicit RandomState(std::uint64_t seed) : rng_(seed) {}

  struct Options {
    bool special_floats = true;  // not-a-number, infinities, both zeros, subnormals, any bits
    bool any_bytes = true;       // strings of bytes 1 to 255, else printable ASCII
    int damage_entries = -1;     // the damage list's length; 0 to 5 at random when negative
  };

  // Every leaf random except the stream space's LUT pointers. Without special floats, floats lie
  // in [-1000, 1000]; strings are 0 to 12 bytes long.
  State make(Options options) {
    State state;
    const auto count = options.damage_entries >= 0 ? static_cast<std::size_t>(options.damage_entries) : rng_() % 6;
    state.film_damage.damage_types.resize(count);
    for_each_field(state, [&](const std::string&, auto& leaf) { randomize(leaf, options); });
    return state;
  }
  State make() { return make(Options{}); }

  // Changes every leaf (except pointers) to another value: flags flip, numbers move, strings grow.
  static void perturb(State& state) {
    for_each_field(state, [](const std::string&, auto& leaf) {
      using L = std::remove_cvref_t<decltype(leaf)>;
      if constexpr (std::is_same_v<L, bool>) {
        leaf = !leaf;
      } else if constexpr (std::is_same_v<L, float>) {
        leaf = leaf + 1.5f;
      } else if constexpr (std::is_enum_v<L>) {
        leaf = static_cast<L>(static_cast<std::underlying_type_t<L>>(leaf) + 1);
      } else if constexpr (std::is_integral_v<L>) {
        leaf = static_cast<L>(leaf + 1);
      } else if constexpr (std::is_same_v<L, std::string>) {
        leaf += "~";
      }
    });
  }

  std::mt19937_64& engine() { return rng_; }

private:
  template <class L>
  void randomize(L& leaf, const Options& options) {
    if constexpr (std::is_same_v<L, bool>) {
      leaf = (rng_() & 1) != 0;
    } else if constexpr (std::is_same_v<L, float>) {
      leaf = random_float(options.special_floats);
    } else if constexpr (std::is_enum_v<L>) {
      leaf = static_cast<L>(static_cast<std::int32_t>(rng_()));
    } else if constexpr (std::is_integral_v<L>) {
      leaf = static_cast<L>(rng_());
    } else if constexpr (std::is_same_v<L, std::string>) {
      leaf.clear();
      const auto length = rng_() % 13;
      for (std::uint64_t i = 0; i < length; ++i) {
        leaf.push_back(static_cast<char>(options.any_bytes ? 1 + rng_() % 255 : ' ' + rng_() % 95));
      }
    }
    // Pointers into the process-wide LUT tables are left as they are.
  }

  float random_float(bool special_floats) {
    if (!special_floats) return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng_);
    constexpr float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  -0.0f,
                                  0.0f,
                                  std::numeric_limits<float>::denorm_min(),
                                  std::numeric_limits<float>::max(),
                                  -std::numeric_limits<float>::min()};
    if (rng_() % 4 == 0) return specials[rng_() % std::size(specials)];
    return std::bit_cast<float>(static_cast<std::uint32_t>(rng_()));
  }

  std::mt19937_64 rng_;
};

}  // namespace morvalen::test
