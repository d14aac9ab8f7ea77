#pragma once

#include <cstdint>
#include <initializer_list>

// Sizes worked out from the numbers a header gives, which a hostile header can make as large as
// their fields allow: a figure that would wrap around stays at the largest value instead.
namespace morvalen::image_codecs {

// The product of `factors`, or UINT64_MAX where it would be larger; 0 when any factor is 0.
constexpr std::uint64_t saturating_product(std::initializer_list<std::uint64_t> factors) {
  std::uint64_t product = 1;
  for (const std::uint64_t factor : factors) {
    if (factor == 0) return 0;
    product = product > UINT64_MAX / factor ? UINT64_MAX : product * factor;
  }
  return product;
}

// The sum of `terms`, or UINT64_MAX where it would be larger.
constexpr std::uint64_t saturating_sum(std::initializer_list<std::uint64_t> terms) {
  std::uint64_t sum = 0;
  for (const std::uint64_t term : terms) sum = term > UINT64_MAX - sum ? UINT64_MAX : sum + term;
  return sum;
}

}  // namespace morvalen::image_codecs
