#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filters/ChannelsDesc.h"
#include "filters/PassKernel.h"
#include "shaders/abi/EdgeMode.h"

namespace morvalen {

// How the convolutions read beyond the border of a plane (defined by the shader library).
using shaders::abi::MVLN_EdgeMode;
using enum shaders::abi::MVLN_EdgeMode;

class UnaryKernelImpl;

// Filters each channel of the source separately with a row kernel and a column kernel of its
// own: the source is split into planes through the transform, each plane gets a horizontal and
// a vertical convolution pass with weights computed on the CPU, and the planes are merged into
// the destination through the reversed transform. A channel without weights is not filtered:
// the destination takes the source's value there, copied by the pass function of the base.
class UnaryKernel : public PassKernel {
public:
  // Fills `weights` for a channel and returns the factor by which the channel's plane is scaled
  // (1 is full size). No weights leave the channel unfiltered.
  using WeightFunction =
      std::function<float(int channel, std::vector<float>& weights, const std::optional<std::any>& user_data)>;

  struct Options {
    WeightFunction row;     // horizontal weights; may be empty
    WeightFunction column;  // vertical weights; may be empty
    std::optional<std::any> user_data;
    float amplify = 1.0f;  // every weight is multiplied by it
    MVLN_EdgeMode edge_mode = MVLN_EdgeMode_Clamp;
  };

  UnaryKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
              const std::shared_ptr<TextureHolder>& destination, const Options& options,
              const ChannelsDesc::Transform& transform, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
              const std::string& library_path = "");
  UnaryKernel(const void* command_queue, const Options& options, const ChannelsDesc::Transform& transform,
              bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~UnaryKernel() override;
  UnaryKernel(const UnaryKernel&) = delete;
  UnaryKernel& operator=(const UnaryKernel&) = delete;

  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;
  void set_source(const std::shared_ptr<TextureHolder>& source) override;
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

  // Each of these three recomputes the weights.
  virtual void set_options(const Options& options);
  virtual const Options& get_options() const;
  virtual Options& get_options();
  virtual void set_user_data(const std::optional<std::any>& user_data);
  void set_amplify(float amplify);

  // Bound by the next run.
  void set_edge_mode(MVLN_EdgeMode edge_mode);
  void set_transform(const ChannelsDesc::Transform& transform);
  const ChannelsDesc::Transform& get_transform() const;

private:
  // The source's value for every channel the planes leave out: copied in first, or taken from the
  // source by the first merged channel.
  void keep_unfiltered_channels();

  std::shared_ptr<UnaryKernelImpl> impl_;
};

}  // namespace morvalen
