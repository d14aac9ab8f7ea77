/*
 * Blurs a texture with a two-pass separable Gaussian whose taps are folded into linear samples.
 * set_radius turns a radius into a power-of-two working scale and into weight and offset buffers
 * kept in options_. fast_process then shrinks the source into a working texture when the scale is
 * above 1, runs a horizontal pass into a low-resolution texture and a vertical pass back, and
 * enlarges the result into the destination. A zero radius becomes a plain copy.
 */
#include "filters/FastBlur.h"

#include <cmath>
#include <stdexcept>

#include "common/Config.h"
#include "common/ConvolutionWeights.h"
#include "filters/PassKernel.h"
#include "filters/ResampleKernel.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/filters/Convolve2Line.h"

namespace morvalen {

namespace {

namespace contract = shaders::abi::convolve2_line;

// The buffer size is in bytes: 17 floats give 68.
std::shared_ptr<MemoryHolder> upload(const void* command_queue, const std::vector<float>& values) {
  return MemoryHolder::Make(command_queue, values.data(), values.size() * sizeof(float), MemoryDesc::read_write);
}

// The working extent: extent / downscale in single precision, truncated, at least 1.
std::size_t working_extent(std::size_t extent, float downscale) {
  // Example: an extent of 1920 at downscale 8 gives 240; an extent of 3 at downscale 4 gives 0.75,
  // which is raised to 1 so that no texture has a zero side.
  const float reduced = static_cast<float>(extent) / downscale;
  return reduced >= 1.0f ? static_cast<std::size_t>(reduced) : 1;
}

}  // namespace

float GenerateGaussShaderKernelWeightsAndOffsets(float x, std::vector<float>& weights, std::vector<float>& offsets,
                                                 float& sigma, int& count, bool, bool) {
  if (!(x >= 0.0f) || !std::isfinite(x))
    throw std::invalid_argument("the fast blur needs a finite radius of 0 or more");
  std::vector<float> kernel;
  std::size_t half = 1;
  sigma = 2.0f * x / 3.0f;
  if (sigma > 0.0f) {  // a radius too small for a sigma counts as 0
    // 4·ceil(x) − 1 is always odd, so the kernel has a centre tap: x = 3 gives 11 taps and half =
    // 5.
    const auto size = static_cast<std::size_t>(std::ceil(x)) * 4 - 1;
    math::make_gaussian_kernel(kernel, size, sigma);
    half = size / 2;
  } else {
    sigma = 0.0f;
    kernel = {0.0f, 1.0f};
  }
  // `side` holds the halved centre and then the taps of one side from the centre outward, which is
  // half + 1 values (6 for 11 taps).
  std::vector<float> side;
  side.reserve(half + 1);
  side.push_back(kernel[half] * 0.5f);
  for (std::size_t i = half; i-- > 0;) side.push_back(kernel[i]);
  // half = 2·ceil(x) − 1 is odd, so side has an even size and count equals ceil(x). With x = 0 the
  // fallback side is {0.5, 0}, which gives count 1.
  count = static_cast<int>(side.size() / 2);
  // Weights are read back from `first`, so values already in the vector are not mixed into the new
  // offsets.
  const std::size_t first = weights.size();
  for (int j = 0; j < count; ++j) weights.push_back(side[2 * j] + side[2 * j + 1]);
  for (int j = 0; j < count; ++j)
    offsets.push_back(2.0f * static_cast<float>(j) + side[2 * j + 1] / weights[first + j]);
  return sigma;
}

FastBlur::FastBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                   const std::shared_ptr<TextureHolder>& destination, float radius, bool wait_until_completed,
                   const std::string& library_path)
    : Kernel(command_queue, contract::name, source, destination, wait_until_completed, library_path) {
  set_radius(radius);
}

FastBlur::~FastBlur() = default;

void FastBlur::set_radius(float radius) {
  if (!(radius >= 0.0f) || !std::isfinite(radius)) radius = 0.0f;
  radius_ = {radius, radius, radius, radius};
  // Each halving of x doubles downscale until x is at most max_taps, so count never exceeds it.
  // Radius 100 gives x ≈ 70.7, 35.4, 17.7 and then 8.8, with downscale 8 and 9 samples.
  float x = radius / 1.4142135f;
  options_.downscale = 1.0f;
  while (x > static_cast<float>(options_.max_taps)) {
    x *= 0.5f;
    options_.downscale *= 2.0f;
  }
  std::vector<float> weights;
  std::vector<float> offsets;
  float sigma = 0.0f;
  GenerateGaussShaderKernelWeightsAndOffsets(x, weights, offsets, sigma, options_.count, false, false);
  if (options_.zero_fill && options_.count < options_.max_taps) {
    weights.resize(static_cast<std::size_t>(options_.max_taps), 0.0f);
    offsets.resize(static_cast<std::size_t>(options_.max_taps), 0.0f);
    options_.count = options_.max_taps;
  }
  // New buffers replace the old ones, so copies of the Options taken earlier keep their own.
  options_.weights = upload(get_command_queue(), weights);
  options_.offsets = upload(get_command_queue(), offsets);
}

void FastBlur::process() { fast_process(get_source(), get_destination(), options_); }

void FastBlur::process(const std::shared_ptr<TextureHolder>& source,
                       const std::shared_ptr<TextureHolder>& destination) {
  Kernel::process(source, destination);
}

void FastBlur::fast_process(const std::shared_ptr<TextureHolder>& source,
                            const std::shared_ptr<TextureHolder>& destination, const Options& options) {
  if (!source || !destination) throw std::invalid_argument("the fast blur needs a source and a destination texture");
  const void* queue = get_command_queue();
  const bool wait = get_wait_completed();
  const std::string& library = get_library_path();
  const auto copy = [&](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to,
                        bool resample) {
    if (resample) {
      ResampleKernel(queue, from, to, ResampleKernel::bilinear, wait, library).process();
    } else {
      PassKernel(queue, from, to, wait, library).process();
    }
  };
  // The test reads the radius stored by set_radius and not the options passed in, so a zero radius
  // copies whatever options are given.
  if (radius_[0] == 0.0f && radius_[1] == 0.0f && radius_[2] == 0.0f && radius_[3] == 0.0f) {
    copy(source, destination, false);
    return;
  }

  TextureDesc desc = destination->get_desc();
  desc.width = working_extent(desc.width, options.downscale);
  desc.height = working_extent(desc.height, options.downscale);
  desc.pixel_format = static_cast<TextureDesc::PixelFormat>(config::low_res_pixel_format);
  desc.mem_flags = MemoryDesc::device_private;
  // `low` takes the horizontal result, so no pass reads and writes one texture. This is what lets
  // the source be the destination.
  const std::shared_ptr<TextureHolder> low = TextureHolder::Make(queue, desc);
  std::shared_ptr<TextureHolder> work = destination;
  std::shared_ptr<TextureHolder> input = source;
  // At downscale 2 the shrink is a pass copy; above 2 it is a bilinear resample.
  if (options.downscale > 1.0f) {
    work = TextureHolder::Make(queue, desc);
    copy(source, work, options.downscale > 2.0f);
    input = work;
  }

  const auto pass = [&](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to,
                        const math::float2& direction) {
    execute([&](CommandEncoder& encoder) {
      encoder.set(from, contract::input);
      encoder.set(to, contract::output);
      encoder.set(options.weights, contract::weights);
      encoder.set(options.offsets, contract::offsets);
      encoder.set(options.count, contract::count);
      encoder.set(direction, contract::direction);
      return CommandEncoder::Size{to->get_width(), to->get_height(), to->get_depth()};
    });
  };
  // The horizontal pass goes into low. The vertical pass goes from low into work, which is the
  // destination itself at downscale 1.
  pass(input, low, math::float2{1.0f, 0.0f});
  pass(low, work, math::float2{0.0f, 1.0f});

  // Down by 2 the pass copy averages 2 × 2 blocks; up, even by 2, the texels are interpolated.
  if (options.downscale > 1.0f) copy(work, destination, options.downscale >= 2.0f);
}

}  // namespace morvalen
