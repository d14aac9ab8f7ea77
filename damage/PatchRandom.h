#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <random>

namespace morvalen::impl {

// The patch engine's process-wide random state: a random device on "/dev/urandom", a 64-bit
// Mersenne Twister seeded once from it, and the distributions of patch placement. Host threads
// may render frames at once, so every draw holds one lock; a patch's draws are taken together.
class PatchRandom {
public:
  static constexpr float warp_depth = 0.2f;

  // The engine and its distributions; reached only through draw().
  struct Engine {
    std::mt19937_64 gen;
    std::uniform_real_distribution<float> xy{0.0f, 1.0f};
    std::uniform_real_distribution<float> opacity_distribution{0.7f, 1.0f};
    std::uniform_real_distribution<float> scale_distribution{0.4f, 1.0f};
    std::uniform_int_distribution<int> flip_distribution{0, 3};
    std::normal_distribution<float> normal_distribution{0.0f, 1.0f};
    std::normal_distribution<float> warp_distribution{-warp_depth, warp_depth};
  };

  static PatchRandom& instance();

  // One 32-bit value of the random device (the injected seed while one is set).
  std::uint32_t seed_value();

  // Runs `draws(engine)` under the lock and returns what it returns.
  template <typename Draws>
  decltype(auto) draw(Draws&& draws) {
    std::scoped_lock lock(mutex_);
    return draws(engine_);
  }

  // For repeatable runs: with a seed, every seed value is that seed and the engine restarts
  // from it with fresh distributions; without, seed values come from the device again.
  void inject_seed(std::optional<std::uint32_t> seed);

private:
  PatchRandom();

  std::mutex mutex_;
  std::random_device device_;
  std::optional<std::uint32_t> injected_;
  Engine engine_;
};

// The number of patches a frame draws out of a total of n: uniform on [max(0, n − 10), n],
// from a fresh 64-bit Mersenne Twister seeded with `seed`.
std::uint64_t draw_patch_count(std::uint32_t seed, std::uint64_t n);

}  // namespace morvalen::impl
