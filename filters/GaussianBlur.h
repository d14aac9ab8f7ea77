#pragma once

#include <any>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filters/UnaryKernel.h"

namespace morvalen {

// The user data of a GaussianBlur: a radius per channel and the accuracy that bounds its taps.
struct GaussianBlurOptions {
  std::array<float, 4> radius{};
  float accuracy = 0.001f;
};

// A separable Gaussian blur of each channel with its own radius. Radii above 17 run on planes
// shrunk by a power of two, with the radius halved as often, so the taps stay few.
class GaussianBlur : public UnaryKernel {
public:
  GaussianBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination, const std::array<float, 4>& radius,
               const ChannelsDesc::Transform& transform, MVLN_EdgeMode edge_mode, float accuracy,
               bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  // Radius (r, r, r, 0): the fourth channel is not blurred.
  GaussianBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination, float radius,
               const ChannelsDesc::Transform& transform, MVLN_EdgeMode edge_mode, float accuracy,
               bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  GaussianBlur(const void* command_queue, const std::array<float, 4>& radius, const ChannelsDesc::Transform& transform,
               MVLN_EdgeMode edge_mode, float accuracy, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
               const std::string& library_path = "");
  GaussianBlur(const void* command_queue, float radius, const ChannelsDesc::Transform& transform,
               MVLN_EdgeMode edge_mode, float accuracy, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
               const std::string& library_path = "");
  ~GaussianBlur() override;

  // Replaces the radii and keeps the accuracy (0.001 without user data).
  void set_radius(const std::array<float, 4>& radius);
  // (r, r, r, 0).
  void set_radius(float radius);
  // Replaces the accuracy and keeps the radii (zeros without user data).
  void set_accuracy(float accuracy);
  // The radii; zeros without user data.
  std::array<float, 4> get_radius() const;

  // The weight function of both directions. For channel c of a GaussianBlurOptions: no weights
  // for a radius of 0 (and for one that is negative or not finite); else the radius is halved
  // while above 17, sigma is half of it, and the Gaussian gets
  // max(ceil(sqrt(−2 ln accuracy) · sigma) + 1, ceil(sigma + 1) · 4 − 1) taps, made odd and at
  // least 3. Returns 1 over the power of two the radius was divided by. An accuracy outside
  // (0, 1] is clamped into it. Throws std::bad_any_cast for user data of another type and
  // std::out_of_range ("array::at") for a channel above 3.
  static float weight_function(int channel, std::vector<float>& weights, const std::optional<std::any>& user_data);
};

}  // namespace morvalen
