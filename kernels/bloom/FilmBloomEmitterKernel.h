#pragma once

#include <memory>
#include <string>

#include "gpu/Kernel.h"
#include "kernels/bloom/FilmBloomInverseMask.h"

namespace morvalen {

// Turns the reduced image into the glow layer: "kernel_glowUpperThreshold" keeps the highlights
// above the threshold with a soft knee, the inverse mask of those highlights is made, the
// highlights are spread by a fast blur of the diffusion depth, amplified by
// "kernel_glowBrightness" and weighed by the inverse mask in "kernel_glowBlendInverseMask", all
// in place in the destination.
class FilmBloomEmitterKernel : public Kernel {
public:
  struct Options {
    float upper_threshold = 1.0f;      // threshold of the emitter
    float diffusion_depth = 0.0f;      // blur radius of the glow
    float brightness = 0.0f;           // glow gain before the factor 2.5
    float inverse_mask_radius = 0.0f;  // blur radius of the inverse mask
    float falloff = 0.0f;              // softness of the threshold
  };

  FilmBloomEmitterKernel(const void* command_queue, Options options, const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                         const std::string& library_path);
  ~FilmBloomEmitterKernel() override;

  void update_options(const Options& options);
  const Options& get_options() const { return options_; }

  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;

private:
  Options options_;
  std::shared_ptr<TextureHolder> inverse_mask_texture_;
  std::shared_ptr<FilmBloomInverseMask> inverse_mask_;
  std::shared_ptr<Kernel> brightness_kernel_;
  std::shared_ptr<Kernel> inverse_mask_blender_;
};

}  // namespace morvalen
