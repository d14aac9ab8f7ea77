/*
 * Sets up a UnaryKernel whose rows and columns are both weighted by a resampler. The resampler is
 * built from a per-channel radius held as DeresolutionOptions user data. Constructors taking one
 * radius repeat it over the first three channels and give the fourth 0, and those without textures
 * pass null for both. The radius is never scaled down, so the weight function always returns 1.
 */
#include "filters/OpticalResolution.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/ConvolutionWeights.h"

namespace morvalen {

namespace {

UnaryKernel::Options resampler_options(const std::array<float, 4>& radius, MVLN_EdgeMode edge_mode) {
  UnaryKernel::Options options;
  options.row = &OpticalResolution::weight_function;
  options.column = &OpticalResolution::weight_function;
  options.user_data = DeresolutionOptions{radius};
  options.amplify = 1.0f;
  options.edge_mode = edge_mode;
  return options;
}

// The fourth channel gets radius 0, which is passed to the resampler as it is.
std::array<float, 4> colour_only(float radius) { return {radius, radius, radius, 0.0f}; }

}  // namespace

OpticalResolution::OpticalResolution(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                                     const std::shared_ptr<TextureHolder>& destination,
                                     const std::array<float, 4>& radius, const ChannelsDesc::Transform& transform,
                                     MVLN_EdgeMode edge_mode, bool wait_until_completed,
                                     const std::string& library_path)
    : UnaryKernel(command_queue, source, destination, resampler_options(radius, edge_mode), transform,
                  wait_until_completed, library_path) {}

OpticalResolution::OpticalResolution(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                                     const std::shared_ptr<TextureHolder>& destination, float radius,
                                     const ChannelsDesc::Transform& transform, MVLN_EdgeMode edge_mode,
                                     bool wait_until_completed, const std::string& library_path)
    : OpticalResolution(command_queue, source, destination, colour_only(radius), transform, edge_mode,
                        wait_until_completed, library_path) {}

OpticalResolution::OpticalResolution(const void* command_queue, const std::array<float, 4>& radius,
                                     const ChannelsDesc::Transform& transform, MVLN_EdgeMode edge_mode,
                                     bool wait_until_completed, const std::string& library_path)
    : OpticalResolution(command_queue, nullptr, nullptr, radius, transform, edge_mode, wait_until_completed,
                        library_path) {}

OpticalResolution::OpticalResolution(const void* command_queue, float radius, const ChannelsDesc::Transform& transform,
                                     MVLN_EdgeMode edge_mode, bool wait_until_completed,
                                     const std::string& library_path)
    : OpticalResolution(command_queue, nullptr, nullptr, colour_only(radius), transform, edge_mode,
                        wait_until_completed, library_path) {}

OpticalResolution::~OpticalResolution() = default;

void OpticalResolution::set_radius(const std::array<float, 4>& radius) {
  // Only the user data is replaced, not the rest of the options, and any user data of another type
  // is dropped.
  set_user_data(std::any(DeresolutionOptions{radius}));
}

void OpticalResolution::set_radius(float radius) { set_radius(colour_only(radius)); }

float OpticalResolution::weight_function(int channel, std::vector<float>& weights,
                                         const std::optional<std::any>& user_data) {
  // The weights are cleared first, so missing user data leaves none.
  weights.clear();
  if (!user_data) return 1.0f;
  // Throws std::bad_any_cast when the user data holds another type.
  const auto& options = std::any_cast<const DeresolutionOptions&>(*user_data);
  // The check is done by hand because the array is read with [].
  if (channel < 0 || channel > 3) throw std::out_of_range("array::at");
  float radius = options.radius[static_cast<std::size_t>(channel)];
  // Negative, NaN and infinite radii become 0; writing the test with ! catches NaN too.
  if (!(radius > 0.0f) || !std::isfinite(radius)) radius = 0.0f;
  // Radii above max_radius are capped, so any larger radius gets the same weights as max_radius.
  math::magic_resampler(std::min(radius, max_radius), weights);
  // Nothing is shrunk here, so the factor is always 1.
  return 1.0f;
}

}  // namespace morvalen
