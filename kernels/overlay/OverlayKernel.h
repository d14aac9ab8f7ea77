#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "common/Math.h"
#include "filters/ResampleKernel.h"
#include "gpu/Kernel.h"

namespace morvalen {

// "kernel_overlay_image": an overlay image scaled to fit the destination with its aspect ratio
// kept, centred on it, and laid over the source into the destination. The overlay is resized
// whenever it or the destination is replaced; without a resized overlay (no overlay, no
// destination, or a destination too small to hold one texel of it) the source passes unchanged.
class OverlayKernel : public Kernel {
public:
  struct Options {
    float opacity = 1.0f;
    bool premultiplied = false;  // the overlay's colours are premultiplied by its alpha
    bool keep_alpha = false;     // the destination keeps the source's alpha
  };

  OverlayKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                const std::shared_ptr<TextureHolder>& destination, const std::shared_ptr<TextureHolder>& overlay,
                const Options& options, ResampleKernel::Mode interpolation,
                bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  OverlayKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& overlay, const Options& options,
                ResampleKernel::Mode interpolation, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
                const std::string& library_path = "");
  OverlayKernel(const void* command_queue, const Options& options, ResampleKernel::Mode interpolation,
                bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~OverlayKernel() override;

  // Replaces the overlay and resizes it to the destination.
  void set_overlay(const std::shared_ptr<TextureHolder>& overlay);
  // The same for an overlay whose texels never change while it lives (a legend image of the
  // image caches): its resized forms are shared through the process-wide ResizedOverlayCache, so
  // a size it was resized to before is not resampled again.
  void set_fixed_overlay(const std::shared_ptr<TextureHolder>& overlay);
  // Take effect at the next dispatch and the next resize respectively.
  void set_options(const Options& options);
  void set_interpolation(ResampleKernel::Mode interpolation);

  // Replaces the destination and resizes the overlay to it.
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;
  // Binds the resized overlay, the options and the placement when there is a resized overlay.
  void setup(CommandEncoder& encoder) override;

protected:
  // Scales the overlay by s = min(Wd / Wo, Hd / Ho) into a new texture of the overlay's
  // description and places it centred: offset = ((Wd − Wr) / 2, (Hd − Hr) / 2). Does nothing
  // without a destination or an overlay, nor when the resized overlay was made from this overlay
  // with this interpolation for a destination of this size (the result would be the same). A
  // fixed overlay is bound as the part of it that covers anything (ResizedOverlayCache), placed
  // where that part lies in the whole.
  void resize_overlay();

private:
  std::shared_ptr<TextureHolder> overlay_;
  std::shared_ptr<TextureHolder> resized_overlay_;
  // The overlay came through set_fixed_overlay.
  bool fixed_overlay_ = false;
  // The destination size the resized overlay was made for; 0 × 0 when it must be made anew.
  std::size_t resized_for_width_ = 0;
  std::size_t resized_for_height_ = 0;
  ResampleKernel::Mode interpolation_;
  Options options_;
  math::float2 offset_;
};

}  // namespace morvalen
