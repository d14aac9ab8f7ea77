/*
 * Implements the generator. splitmix64 turns one 64-bit seed into the four state words, next
 * advances the state, and every distribution is derived from next alone with fixed arithmetic.
 */
#include "damage/images/generator/Random.h"

namespace morvalen::patchgen {

namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Random::Random(std::uint64_t seed) {
  // splitmix64 advances `seed` on each call, so the four words are four successive outputs.
  for (auto& word : state_) word = splitmix64(seed);
}

Random Random::for_name(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return Random(hash);
}

std::uint64_t Random::next() {
  const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotl(state_[3], 45);
  return result;
}

// The top 53 bits are scaled by 2^-53, giving exact multiples of 2^-53 in [0, 1).
double Random::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double Random::uniform(double low, double high) { return low + (high - low) * uniform(); }

int Random::integer(int low, int high) {
  const auto span = static_cast<std::uint64_t>(high - low) + 1;
  // For example, integer(0, 3) takes next() modulo 4.
  return low + static_cast<int>(next() % span);
}

bool Random::chance(double probability) { return uniform() < probability; }

// Uses only the top bit of the output.
double Random::sign() { return (next() >> 63) != 0 ? -1.0 : 1.0; }

double Random::normal() {
  double sum = 0.0;
  // Each uniform is below 1, so the result always lies in [-6, 6).
  for (int i = 0; i < 12; ++i) sum += uniform();
  return sum - 6.0;
}

}  // namespace morvalen::patchgen
