/*
 * Computes blur and resampling weights on the CPU in single precision. There is a centred Gaussian
 * and a one-sided Gaussian paired with its tail sums. There are box widths whose repeated box
 * blurs approach a Gaussian, and a piecewise-quadratic resampler. Kernel results go through
 * normalise, which divides by the sum, so an all-zero vector would divide by zero.
 */
#include "common/ConvolutionWeights.h"

#include <cmath>
#include <cstdint>
#include <numeric>

namespace morvalen::math {

namespace {

void normalise(std::vector<float>& weights) {
  const float sum = std::accumulate(weights.begin(), weights.end(), 0.0f);
  for (float& w : weights) w /= sum;
}

}  // namespace

void make_gaussian_kernel(std::vector<float>& weights, std::size_t size, float sigma) {
  weights.resize(size);
  // Size 0 returns before normalise, leaving an empty vector.
  if (static_cast<std::int32_t>(size) < 1) return;
  // The centre is floor(size/2). Size 5 puts taps at -2..2; size 4 puts them at -2..1.
  const float half = std::floor(static_cast<float>(size) * 0.5f);
  for (std::size_t i = 0; i < size; ++i) {
    const float x = (static_cast<float>(i) - half) / sigma;
    weights[i] = std::exp(-0.5f * x * x);
  }
  normalise(weights);
}

void make_gaussian_kernel(std::pair<std::vector<float>, std::vector<float>>& kernel, float sigma, float accuracy,
                          int max_size) {
  auto& [first, second] = kernel;
  // Taps needed until the tail falls below accuracy. For accuracy 0.01 and sigma 2: sqrt(9.21)·2 =
  // 6.07, ceil gives 7, plus 1 gives 8.
  const int needed = static_cast<int>(std::ceil(std::sqrt(-2.0f * std::log(accuracy)) * sigma)) + 1;
  // A max_size below 17 becomes 16.
  const int limit = max_size >= 17 ? max_size : 16;
  const int n = std::min(needed, limit);
  first.resize(static_cast<std::size_t>(std::max(n, 0)));
  second.resize(first.size());
  if (n <= 0) return;

  for (int i = 0; i < n; ++i) {
    const double x = static_cast<double>(i);
    const double s = static_cast<double>(sigma);
    first[i] = static_cast<float>(std::exp(-0.5 * x * x / (s * s)));
  }

  // The kernel is complete only when it fits strictly under the limit. A truncated one is
  // normalised by the full Gaussian area sigma·sqrt(2π) instead of its own sum.
  const bool complete = limit > needed;
  if (complete && n >= 4) {
    // Walk inward from the last tap while sqrt(w)/d keeps shrinking; the taps beyond the point
    // where it stops follow a parabola through zero at tap n.
    float best = std::sqrt(first[n - 1]);
    // Taps beyond stop+1 are replaced by d²·best², a parabola that reaches zero at tap n.
    int stop = n / 2;
    float previous = best;
    for (int j = n - 1, d = 1; j >= n / 2; --j, ++d) {
      const float v = std::sqrt(first[j]) / static_cast<float>(d);
      if (j != n - 1 && !(v < previous)) {
        stop = j;
        break;
      }
      best = v;
      previous = v;
    }
    for (int i = stop + 2; i < n; ++i) {
      const float distance = static_cast<float>(n - i);
      first[i] = distance * distance * best * best;
    }
  }

  float normaliser;
  if (complete) {
    float tail = 0.0f;
    for (int i = 1; i < n; ++i) tail += first[i];
    // The kernel is one-sided, so every tap except the centre counts twice.
    normaliser = first[0] + 2.0f * tail;
  } else {
    normaliser = sigma * 2.5066283f;
  }

  first[0] /= normaliser;
  // second[i] is the one-sided weight beyond tap i: (1 − centre)/2 after tap 0, and each later
  // tap's weight subtracted after that.
  second[0] = 0.5f - 0.5f * first[0];
  for (int i = 1; i < n; ++i) {
    first[i] /= normaliser;
    second[i] = second[i - 1] - first[i];
  }
}

// Appends without clearing. sigma 2, count 3: s = 48, ideal sqrt(17) = 4.12, lower 4 is even so 3,
// upper 5; m = round(-24 / -16) = 2, giving 3, 3, 5.
void make_gaussian_boxes(std::vector<float>& sizes, float sigma, std::size_t count) {
  if (count < 1) return;
  const float n = static_cast<float>(count);
  const float s = 12.0f * sigma * sigma;
  const float ideal = std::sqrt(s / n + 1.0f);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const float wl = static_cast<float>(lower);
  const float m = std::round((s - n * wl * wl - 4.0f * n * wl - 3.0f * n) / (-4.0f * wl - 4.0f));
  for (std::size_t i = 0; i < count; ++i) {
    sizes.push_back(static_cast<float>(static_cast<float>(i) < m ? lower : upper));
  }
}

// Radius 0 gives the single weight 1.
void magic_resampler(float radius, std::vector<float>& weights) {
  weights.clear();
  if (radius == 0.0f) {
    weights.push_back(1.0f);
    return;
  }
  const int reach = static_cast<int>(std::ceil(1.5f * radius));
  const int span = reach >= 5 ? reach : 4;
  const int half = static_cast<int>(std::ceil(static_cast<float>(span) * 0.5f));
  // half + pad is always odd, so there are 2·extent+1 taps. Radius 2: reach 3, span 4, half 2, pad
  // 5, extent 7, 15 taps, of which only |k| < 3 are nonzero.
  const int pad = half % 2 == 1 ? 4 : 5;
  const int extent = half + pad;
  weights.reserve(static_cast<std::size_t>(2 * extent + 1));
  for (int k = -extent; k <= extent; ++k) {
    const float h = static_cast<float>(k) / radius;
    float w = 0.0f;
    if (h <= -1.5f || h >= 1.5f) {
      w = 0.0f;
    } else if (h < -0.5f) {
      w = (h + 1.5f) * (h + 1.5f) * 0.5f;
    } else if (h <= 0.5f) {
      w = 4.0f / 3.0f - h * h;
    } else {
      w = (h - 1.5f) * (h - 1.5f) * 0.5f;
    }
    weights.push_back(w);
  }
  normalise(weights);
}

}  // namespace morvalen::math
