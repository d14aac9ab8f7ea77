#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kernels/overlay/OverlayKernel.h"

namespace morvalen {

class MemoryHolder;

// The false-colour monitor: repaints the frame in the colours of the 16-stop palette of
// Defaults by level ("kernel_falseColor") and, with its scale on, draws the legend: the gradient
// bar is laid into the frame first (this kernel is the overlay kernel of the bar), so that the
// repaint shows the colour of each level on it, and the scale panel is drawn over the result.
class FalseColorsKernel : public OverlayKernel {
public:
  struct Options {
    bool scale_enabled = true;  // draw the gradient bar and the scale panel
  };

  FalseColorsKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                    const std::shared_ptr<TextureHolder>& destination,
                    bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  FalseColorsKernel(const void* command_queue, const Options& options, const std::shared_ptr<TextureHolder>& source,
                    const std::shared_ptr<TextureHolder>& destination,
                    bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~FalseColorsKernel() override;

  void update_options(const Options& options);

  // Replaces the destination and fetches the legend images of its size class, resized to it.
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;
  // With the scale on: the bar laid over the source into the destination, the repaint in place,
  // the panel drawn over it. With the scale off: the repaint from the source into the
  // destination. Throws std::logic_error without a source or a destination.
  void process() override;

private:
  std::shared_ptr<MemoryHolder> palette_;
  std::int32_t stop_count_;
  std::shared_ptr<Kernel> false_color_;
  std::shared_ptr<OverlayKernel> scale_;
  Options options_;
};

}  // namespace morvalen
