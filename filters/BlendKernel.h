#pragma once

#include <memory>
#include <string>

#include "filters/ResampleKernel.h"
#include "gpu/Kernel.h"
#include "shaders/abi/filters/Blend.h"

namespace morvalen {

// "kernel_blend": lays the overlay over the source under a mask with an opacity,
//   destination = mix(source, b, opacity · mask), b by the blending mode,
// sampling every input of another size than the destination with the interpolation mode. A
// missing mask is replaced by a 1 × 1 mask that reads 1.0 in every component.
class BlendKernel : public Kernel {
public:
  // normal (b = overlay), add (b = source + overlay), multiply (b = source · overlay).
  using Mode = shaders::abi::blend::Mode;
  using enum shaders::abi::blend::Mode;

  // Modes outside their tables are refused with std::invalid_argument.
  BlendKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
              const std::shared_ptr<TextureHolder>& destination, const std::shared_ptr<TextureHolder>& overlay,
              const std::shared_ptr<TextureHolder>& mask, float opacity, Mode mode, ResampleKernel::Mode interpolation,
              bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  BlendKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& overlay,
              const std::shared_ptr<TextureHolder>& mask, float opacity, Mode mode, ResampleKernel::Mode interpolation,
              bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  BlendKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& overlay, float opacity, Mode mode,
              ResampleKernel::Mode interpolation, bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED,
              const std::string& library_path = "");
  BlendKernel(const void* command_queue, float opacity, Mode mode, ResampleKernel::Mode interpolation,
              bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~BlendKernel() override;

  void set_opacity(float opacity);
  void set_mode(Mode mode);
  void set_interpolation(ResampleKernel::Mode interpolation);
  // An empty overlay makes the dispatch bind only the source and the destination.
  void set_overlay(const std::shared_ptr<TextureHolder>& overlay);
  // An empty mask is replaced by a new default mask.
  void set_mask(const std::shared_ptr<TextureHolder>& mask);
  // Whether the caller supplied the mask that is held.
  bool has_mask() const { return has_mask_; }

  // The overlay, whether a mask is held, the opacity, the mode, the interpolation and the mask;
  // nothing beyond the source and the destination when there is no overlay.
  void setup(CommandEncoder& encoder) override;

private:
  std::shared_ptr<TextureHolder> overlay_;
  std::shared_ptr<TextureHolder> mask_;
  float opacity_;
  Mode mode_;
  ResampleKernel::Mode interpolation_;
  bool has_mask_ = false;
};

}  // namespace morvalen
