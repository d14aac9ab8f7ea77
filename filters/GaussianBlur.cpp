/*
 * Turns per-channel radii into the row and column weights of a UnaryKernel. The options keep a
 * GaussianBlurOptions as user data, and one static weight function serves both directions. That
 * function reads each channel's radius from the user data. The setters copy the options, change
 * one field of the user data, keep the other, and hand the whole options back. Radii above 17 are
 * halved before the taps are made, and the returned factor records the halving.
 */
#include "filters/GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/ConvolutionWeights.h"

namespace morvalen {

namespace {

UnaryKernel::Options gaussian_options(const std::array<float, 4>& radius, MVLN_EdgeMode edge_mode, float accuracy) {
  UnaryKernel::Options options;
  options.row = &GaussianBlur::weight_function;
  options.column = &GaussianBlur::weight_function;
  options.user_data = GaussianBlurOptions{radius, accuracy};
  options.amplify = 1.0f;
  options.edge_mode = edge_mode;
  return options;
}

// The fourth channel gets radius 0, for which weight_function gives no weights.
std::array<float, 4> colour_only(float radius) { return {radius, radius, radius, 0.0f}; }

float channel_value(const std::array<float, 4>& values, int channel) {
  // The check is done by hand because the array is read with [].
  if (channel < 0 || channel > 3) throw std::out_of_range("array::at");
  return values[static_cast<std::size_t>(channel)];
}

}  // namespace

GaussianBlur::GaussianBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                           const std::shared_ptr<TextureHolder>& destination, const std::array<float, 4>& radius,
                           const ChannelsDesc::Transform& transform, MVLN_EdgeMode edge_mode, float accuracy,
                           bool wait_until_completed, const std::string& library_path)
    : UnaryKernel(command_queue, source, destination, gaussian_options(radius, edge_mode, accuracy), transform,
                  wait_until_completed, library_path) {}

GaussianBlur::GaussianBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                           const std::shared_ptr<TextureHolder>& destination, float radius,
                           const ChannelsDesc::Transform& transform, MVLN_EdgeMode edge_mode, float accuracy,
                           bool wait_until_completed, const std::string& library_path)
    : GaussianBlur(command_queue, source, destination, colour_only(radius), transform, edge_mode, accuracy,
                   wait_until_completed, library_path) {}

// Constructors without textures pass null for both the source and the destination.
GaussianBlur::GaussianBlur(const void* command_queue, const std::array<float, 4>& radius,
                           const ChannelsDesc::Transform& transform, MVLN_EdgeMode edge_mode, float accuracy,
                           bool wait_until_completed, const std::string& library_path)
    : GaussianBlur(command_queue, nullptr, nullptr, radius, transform, edge_mode, accuracy, wait_until_completed,
                   library_path) {}

GaussianBlur::GaussianBlur(const void* command_queue, float radius, const ChannelsDesc::Transform& transform,
                           MVLN_EdgeMode edge_mode, float accuracy, bool wait_until_completed,
                           const std::string& library_path)
    : GaussianBlur(command_queue, nullptr, nullptr, colour_only(radius), transform, edge_mode, accuracy,
                   wait_until_completed, library_path) {}

GaussianBlur::~GaussianBlur() = default;

void GaussianBlur::set_radius(const std::array<float, 4>& radius) {
  Options options = get_options();
  GaussianBlurOptions blur{radius, 0.001f};
  // Throws std::bad_any_cast when the user data holds another type.
  if (options.user_data) blur.accuracy = std::any_cast<const GaussianBlurOptions&>(*options.user_data).accuracy;
  options.user_data = blur;
  set_options(options);
}

void GaussianBlur::set_radius(float radius) { set_radius(colour_only(radius)); }

void GaussianBlur::set_accuracy(float accuracy) {
  Options options = get_options();
  GaussianBlurOptions blur{{0.0f, 0.0f, 0.0f, 0.0f}, accuracy};
  // Throws std::bad_any_cast when the user data holds another type.
  if (options.user_data) blur.radius = std::any_cast<const GaussianBlurOptions&>(*options.user_data).radius;
  options.user_data = blur;
  set_options(options);
}

std::array<float, 4> GaussianBlur::get_radius() const {
  const Options& options = get_options();
  if (!options.user_data) return {0.0f, 0.0f, 0.0f, 0.0f};
  return std::any_cast<const GaussianBlurOptions&>(*options.user_data).radius;
}

float GaussianBlur::weight_function(int channel, std::vector<float>& weights,
                                    const std::optional<std::any>& user_data) {
  // The weights are cleared first, so every early return leaves none.
  weights.clear();
  if (!user_data) return 1.0f;
  const auto& blur = std::any_cast<const GaussianBlurOptions&>(*user_data);
  float r = channel_value(blur.radius, channel);
  // A radius that is negative or not finite blurs nothing, like 0: the halving below would
  // never end on an infinite one, and the tap count of the others has no meaning.
  if (!(r > 0.0f) || !std::isfinite(r)) return 1.0f;
  float f = 1.0f;
  // Example: radius 50 becomes 25 and then 12.5, so f = 4 and sigma is 6.25, and the function
  // returns 0.25.
  while (r > 17.0f) {
    r *= 0.5f;
    f *= 2.0f;
  }
  const float sigma = r * 0.5f;
  // ln(accuracy) must be finite and at most 0 for the tap count to be one.
  const float accuracy =
      std::isnan(blur.accuracy) ? 1.0f : std::clamp(blur.accuracy, std::numeric_limits<float>::min(), 1.0f);
  // With accuracy 0.001 and sigma 6.25: sqrt(13.82) ≈ 3.72, times 6.25 ≈ 23.2, ceil gives 24, plus
  // 1 gives 25. by_sigma is ceil(7.25)·4 − 1 = 31, so n is 31.
  const int by_accuracy = static_cast<int>(std::ceil(std::sqrt(-2.0f * std::log(accuracy)) * sigma)) + 1;
  const int by_sigma = static_cast<int>(std::ceil(sigma + 1.0f)) * 4 - 1;
  int n = std::max(by_accuracy, by_sigma);
  // by_sigma is always odd, but a larger by_accuracy may be even and is then raised by one.
  if (n % 2 == 0) ++n;
  if (n < 4) n = 3;
  math::make_gaussian_kernel(weights, static_cast<std::size_t>(n), sigma);
  return 1.0f / f;
}

}  // namespace morvalen
