#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "filters/MorphKernel.h"

namespace morvalen {

// "kernel_saturation_average" in the two passes of a morphology kernel: each texel takes the
// average chromaticity of a square window of `size` texels on each side, keeping its luminance.
class SaturationAverage : public MorphKernel {
public:
  SaturationAverage(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                    const std::shared_ptr<TextureHolder>& destination, std::size_t size, std::size_t iterations,
                    bool wait_until_completed, const std::string& library_path);
  SaturationAverage(const void* command_queue, std::size_t size, std::size_t iterations, bool wait_until_completed,
                    const std::string& library_path);
  ~SaturationAverage() override;
};

}  // namespace morvalen
