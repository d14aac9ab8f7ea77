/*
 * Declares the clipping monitor kernel, whose thresholds are 0 and 1 unless Options are passed.
 */
#pragma once

#include <memory>
#include <string>

#include "gpu/Kernel.h"

namespace morvalen {

// The clipping monitor ("kernel_clipping_colors"): marks the colour channels of the frame that
// lie below `low` or above `high`.
class ClippingColorsKernel : public Kernel {
public:
  // A channel below low or above high is marked; with the defaults, anything outside 0 to 1.
  struct Options {
    float low = 0.0f;
    float high = 1.0f;
  };

  // Uses default Options; waits until completed and takes an empty library path unless told
  // otherwise.
  ClippingColorsKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                       const std::shared_ptr<TextureHolder>& destination,
                       bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ClippingColorsKernel(const void* command_queue, const Options& options, const std::shared_ptr<TextureHolder>& source,
                       const std::shared_ptr<TextureHolder>& destination,
                       bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~ClippingColorsKernel() override;

  void update_options(const Options& options);
  void setup(CommandEncoder& encoder) override;

private:
  // Set at construction and by update_options; read only by setup.
  Options options_;
};

}  // namespace morvalen
