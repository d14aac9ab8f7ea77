#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gpu/Kernel.h"

namespace morvalen {

class MemoryHolder;

// A two-pass separable Gaussian blur of all four channels ("kernel_convolve2_line"), where each
// sample is a linear sample that stands for two neighbouring taps. Radii that need more than
// `max_taps` samples blur a copy shrunk by a power of two.
class FastBlur : public Kernel {
public:
  struct Options {
    std::shared_ptr<MemoryHolder> weights;  // per sample
    std::shared_ptr<MemoryHolder> offsets;  // per sample, in texels
    int count = 0;                          // samples on one side
    float downscale = 1.0f;                 // working size = destination size / downscale
    int max_taps = 17;
    bool zero_fill = false;  // pad the samples with zeros to max_taps
  };

  FastBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
           const std::shared_ptr<TextureHolder>& destination, float radius,
           bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~FastBlur() override;

  // Recomputes the working scale, the weights and the offsets. A radius that is negative or not
  // finite is taken as 0.
  void set_radius(float radius);
  const std::array<float, 4>& get_radius() const { return radius_; }
  const Options& get_options() const { return options_; }

  void process() override;
  // The source and the destination may be the same texture.
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;

  // The blur itself; throws std::invalid_argument without a source or a destination.
  void fast_process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
                    const Options& options);

private:
  std::array<float, 4> radius_{};
  Options options_;
};

// Appends `count` weights and offsets for a Gaussian of 4·ceil(x) − 1 taps with sigma 2x/3,
// pairing neighbouring taps into one linear sample each (the centre tap halved, since both
// sides are sampled); the weights of one side sum to 0.5. x = 0 gives one sample of weight 0.5
// at offset 0. Returns sigma, also stored in `sigma`. x must be finite and not negative. The two
// flags change nothing.
float GenerateGaussShaderKernelWeightsAndOffsets(float x, std::vector<float>& weights, std::vector<float>& offsets,
                                                 float& sigma, int& count, bool, bool);

}  // namespace morvalen
