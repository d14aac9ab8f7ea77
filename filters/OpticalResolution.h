#pragma once

#include <any>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filters/UnaryKernel.h"

namespace morvalen {

// The user data of an OpticalResolution: a radius per channel.
struct DeresolutionOptions {
  std::array<float, 4> radius{};
};

// Softens each channel to an optical resolution of its own radius with piecewise-quadratic
// resampling weights, on full-size planes. Every channel is filtered: a radius of 0 gives the
// single weight 1.
class OpticalResolution : public UnaryKernel {
public:
  // The largest radius the weights are made for; larger ones are taken as this.
  static constexpr float max_radius = 1024.0f;

  OpticalResolution(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                    const std::shared_ptr<TextureHolder>& destination, const std::array<float, 4>& radius,
                    const ChannelsDesc::Transform& transform, MVLN_EdgeMode edge_mode,
                    bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  // Radius (r, r, r, 0).
  OpticalResolution(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                    const std::shared_ptr<TextureHolder>& destination, float radius,
                    const ChannelsDesc::Transform& transform, MVLN_EdgeMode edge_mode,
                    bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  OpticalResolution(const void* command_queue, const std::array<float, 4>& radius,
                    const ChannelsDesc::Transform& transform, MVLN_EdgeMode edge_mode,
                    bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  OpticalResolution(const void* command_queue, float radius, const ChannelsDesc::Transform& transform,
                    MVLN_EdgeMode edge_mode, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
                    const std::string& library_path = "");
  ~OpticalResolution() override;

  void set_radius(const std::array<float, 4>& radius);
  // (r, r, r, 0).
  void set_radius(float radius);

  // The weight function of both directions: math::magic_resampler of channel c's radius, the
  // radius taken as 0 when it is negative or not finite and as max_radius above that; returns 1
  // (full-size planes). Throws std::bad_any_cast for user data of another type and
  // std::out_of_range ("array::at") for a channel above 3.
  static float weight_function(int channel, std::vector<float>& weights, const std::optional<std::any>& user_data);
};

}  // namespace morvalen
