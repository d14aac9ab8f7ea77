#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Weight vectors of the blur and resampling kernels, computed on the CPU in single precision.
namespace morvalen::math {

// A normalised, centred Gaussian of `size` taps (index floor(size/2) is the centre).
void make_gaussian_kernel(std::vector<float>& weights, std::size_t size, float sigma);

// A normalised one-sided Gaussian (first, tap 0 at the centre) and the weight beyond each tap
// (second). The kernel ends at `max_size` taps (at least 16) or where its tail falls below
// `accuracy`; a complete kernel has its tail bent to reach zero smoothly.
void make_gaussian_kernel(std::pair<std::vector<float>, std::vector<float>>& kernel, float sigma, float accuracy,
                          int max_size);

// Appends `count` box widths whose successive box blurs approximate a Gaussian of `sigma`.
void make_gaussian_boxes(std::vector<float>& sizes, float sigma, std::size_t count);

// Normalised piecewise-quadratic resampling weights for `radius`, zero taps kept at both ends.
void magic_resampler(float radius, std::vector<float>& weights);

}  // namespace morvalen::math
