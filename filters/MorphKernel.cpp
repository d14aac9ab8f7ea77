/*
 * Runs a separable window operation over a texture a set number of times, using the compute
 * function named at construction. Each process call makes a fresh rgba16float intermediate texture
 * of the destination's size. For each iteration it dispatches a horizontal pass into the
 * intermediate and a vertical pass into the destination. The setters only store the size and the
 * iteration count, which are read when process runs. DilateKernel and ErodeKernel differ only in
 * the compute function name they pass.
 */
#include "filters/MorphKernel.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "gpu/TextureHolder.h"
#include "shaders/abi/filters/Morphology.h"

namespace morvalen {

namespace contract = shaders::abi::morphology;

MorphKernel::MorphKernel(const void* command_queue, const std::string& kernel_name,
                         const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination, std::size_t size, std::size_t iterations,
                         bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, kernel_name, source, destination, wait_until_completed, library_path),
      size_(size),
      iterations_(iterations) {}

MorphKernel::~MorphKernel() = default;

void MorphKernel::set_size(std::size_t size) { size_ = size; }
void MorphKernel::set_iterations(std::size_t iterations) { iterations_ = iterations; }

void MorphKernel::process() {
  // This return comes before the texture check, so 0 iterations never throw, even without
  // textures.
  if (iterations_ == 0) return;
  const std::shared_ptr<TextureHolder> destination = get_destination();
  if (!get_source() || !destination) {
    throw std::runtime_error(get_name() + " needs a source and a destination texture");
  }
  TextureDesc desc = destination->get_desc();
  // The intermediate is always rgba16float on the device, so the horizontal result is held at half
  // precision whatever the destination's format is.
  desc.pixel_format = TextureDesc::rgba16float;
  desc.mem_flags = MemoryDesc::device_private;
  const std::shared_ptr<TextureHolder> intermediate = desc.make(get_command_queue());
  // The shader takes an int, so larger sizes are capped at INT_MAX instead of wrapping.
  const int size = static_cast<int>(std::min<std::size_t>(size_, INT_MAX));

  // One pass of the compute function from `input` into `output` along `direction`.
  const auto pass = [&](const std::shared_ptr<TextureHolder>& input, const std::shared_ptr<TextureHolder>& output,
                        const math::int2& direction) {
    execute([&](CommandEncoder& encoder) {
      encoder.set(input, contract::input);
      encoder.set(output, contract::output);
      encoder.set(size, contract::size);
      encoder.set(direction, contract::direction);
      // Dispatches one thread per texel of the output.
      return CommandEncoder::Size{output->get_width(), output->get_height(), output->get_depth()};
    });
  };
  const math::int2 horizontal = {1, 0};
  const math::int2 vertical = {0, 1};
  std::shared_ptr<TextureHolder> input = get_source();
  // Two iterations dispatch four passes: source to intermediate, intermediate to destination,
  // destination to intermediate, and intermediate to destination.
  for (std::size_t i = 0; i < iterations_; ++i) {
    pass(input, intermediate, horizontal);
    pass(intermediate, destination, vertical);
    // The first pass of each iteration writes only the intermediate, so no pass reads and writes
    // the destination at once.
    input = destination;
  }
}

void MorphKernel::process(const std::shared_ptr<TextureHolder>& source,
                          const std::shared_ptr<TextureHolder>& destination) {
  Kernel::process(source, destination);
}

void MorphKernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  Kernel::set_destination(destination);
}

DilateKernel::DilateKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                           const std::shared_ptr<TextureHolder>& destination, std::size_t size, std::size_t iterations,
                           bool wait_until_completed, const std::string& library_path)
    : MorphKernel(command_queue, contract::dilate_name, source, destination, size, iterations, wait_until_completed,
                  library_path) {}

// Both textures are null here; they must be set before process, which otherwise throws unless the
// iteration count is 0.
DilateKernel::DilateKernel(const void* command_queue, std::size_t size, std::size_t iterations,
                           bool wait_until_completed, const std::string& library_path)
    : DilateKernel(command_queue, nullptr, nullptr, size, iterations, wait_until_completed, library_path) {}

DilateKernel::~DilateKernel() = default;

ErodeKernel::ErodeKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination, std::size_t size, std::size_t iterations,
                         bool wait_until_completed, const std::string& library_path)
    : MorphKernel(command_queue, contract::erode_name, source, destination, size, iterations, wait_until_completed,
                  library_path) {}

// Both textures are null here; they must be set before process, which otherwise throws unless the
// iteration count is 0.
ErodeKernel::ErodeKernel(const void* command_queue, std::size_t size, std::size_t iterations, bool wait_until_completed,
                         const std::string& library_path)
    : ErodeKernel(command_queue, nullptr, nullptr, size, iterations, wait_until_completed, library_path) {}

ErodeKernel::~ErodeKernel() = default;

}  // namespace morvalen
