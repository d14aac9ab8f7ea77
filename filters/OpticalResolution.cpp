#include "filters/OpticalResolution.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/ConvolutionWeights.h"

namespace morvalen {

namespace {

UnaryKernel::Options resampler_options(std::array<float, 4> const& radius, MVLN_EdgeMode edge_mode) {
  UnaryKernel::Options options;
  options.row = &OpticalResolution::weight_function;
  options.column = &OpticalResolution::weight_function;
  options.user_data = DeresolutionOptions{radius};
  options.amplify = 1.0f;
  options.edge_mode = edge_mode;
  return options;
}

std::array<float, 4> colour_only(float radius) { return {radius, radius, radius, 0.0f}; }

}  // namespace

OpticalResolution::OpticalResolution(void const* command_queue, std::shared_ptr<TextureHolder> const& source,
                                     std::shared_ptr<TextureHolder> const& destination,
                                     std::array<float, 4> const& radius, ChannelsDesc::Transform const& transform,
                                     MVLN_EdgeMode edge_mode, bool wait_until_completed,
                                     std::string const& library_path)
    : UnaryKernel(command_queue, source, destination, resampler_options(radius, edge_mode), transform,
                  wait_until_completed, library_path) {}

OpticalResolution::OpticalResolution(void const* command_queue, std::shared_ptr<TextureHolder> const& source,
                                     std::shared_ptr<TextureHolder> const& destination, float radius,
                                     ChannelsDesc::Transform const& transform, MVLN_EdgeMode edge_mode,
                                     bool wait_until_completed, std::string const& library_path)
    : OpticalResolution(command_queue, source, destination, colour_only(radius), transform, edge_mode,
                        wait_until_completed, library_path) {}

OpticalResolution::OpticalResolution(void const* command_queue, std::array<float, 4> const& radius,
                                     ChannelsDesc::Transform const& transform, MVLN_EdgeMode edge_mode,
                                     bool wait_until_completed, std::string const& library_path)
    : OpticalResolution(command_queue, nullptr, nullptr, radius, transform, edge_mode, wait_until_completed,
                        library_path) {}

OpticalResolution::OpticalResolution(void const* command_queue, float radius, ChannelsDesc::Transform const& transform,
                                     MVLN_EdgeMode edge_mode, bool wait_until_completed,
                                     std::string const& library_path)
    : OpticalResolution(command_queue, nullptr, nullptr, colour_only(radius), transform, edge_mode,
                        wait_until_completed, library_path) {}

OpticalResolution::~OpticalResolution() = default;

void OpticalResolution::set_radius(std::array<float, 4> const& radius) {
  set_user_data(std::any(DeresolutionOptions{radius}));
}

void OpticalResolution::set_radius(float radius) { set_radius(colour_only(radius)); }

float OpticalResolution::weight_function(int channel, std::vector<float>& weights,
                                         std::optional<std::any> const& user_data) {
  weights.clear();
  if (!user_data) return 1.0f;
  const auto& options = std::any_cast<DeresolutionOptions const&>(*user_data);
  if (channel < 0 || channel > 3) throw std::out_of_range("array::at");
  float radius = options.radius[static_cast<std::size_t>(channel)];
  if (!(radius > 0.0f) || !std::isfinite(radius)) radius = 0.0f;
  math::magic_resampler(std::min(radius, max_radius), weights);
  return 1.0f;
}

}  // namespace morvalen
