#pragma once

#include <memory>
#include <string>

#include "kernels/common/StateKernel.h"

namespace morvalen::impl {

// Lays a frame's grain texture over the destination in place: runs
// "kernel_film_grain_resampler", or its 8-bit twin for an RGBA8 grain texture, over the
// destination with the grain strengths of its state.
class FilmGrainKernelImpl : public StateKernel {
public:
  FilmGrainKernelImpl(const void* command_queue, const State& state, bool is_8bit,
                      const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
                      const std::shared_ptr<TextureHolder>& grain_texture,
                      bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~FilmGrainKernelImpl() override;

  // Binds the destination again at index 0 (the image read) and at 1, the grain texture at 2
  // and the strengths from index 3 on.
  void setup(CommandEncoder& encoder) override;

private:
  std::shared_ptr<TextureHolder> grain_texture_;
};

}  // namespace morvalen::impl
