#pragma once

#include <memory>
#include <string>

#include "gpu/TextureDesc.h"
#include "kernels/grain/GrainKernel.h"

namespace morvalen {

// Film grain: softens the source into the destination to the grain's resolution, generates a
// grain texture at the canvas's resolution (FilmGrainGenerator) and lays it over the destination
// (impl::FilmGrainKernelImpl). The kernel's own function is the pass, which copies the source
// when there is nothing to soften.
class FilmGrainKernel : public GrainKernel {
public:
  FilmGrainKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                  const std::shared_ptr<TextureHolder>& destination,
                  bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~FilmGrainKernel() override;

  // The softening radius: max(0, s · f / g) · k · (0.3 a² + 0.7 a + 0.05), with a the amount's
  // segment value and k 1.2 for scan grain (type 1), else 1.6.
  float get_resolution_radius() const;

  // The grain texture of the destination: its description with width and height times g, each
  // at most the device's 2D limit and at least 1, truncated; pixel format
  // config::low_res_pixel_format, device-private. The default description without a source, a
  // destination or a usable canvas.
  TextureDesc make_grain_desc() const;
  // A new texture of make_grain_desc() on the kernel's queue; empty when the description is.
  std::shared_ptr<TextureHolder> make_grain_texture() const;

  // Softening, grain generation and grain application; nothing without a source or a
  // destination, a plain copy without a usable canvas.
  void process() override;
  using GrainKernel::process;
  // The pass function binds nothing but its two textures.
  void setup(CommandEncoder& encoder) override;
};

}  // namespace morvalen
