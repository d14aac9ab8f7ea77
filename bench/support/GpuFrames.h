#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>

#include "gpu/GpuDeviceCache.h"
#include "gpu/Kernel.h"
#include "gpu/TextureHolder.h"

// What the GPU benchmarks set up the same way: the command queue, the frames and the pass kernel
// that most of them measure against.
namespace morvalen::bench {

// The default command queue of a device cache that lives as long as the queue is borrowed.
class BenchQueue {
public:
  BenchQueue() : lease_(cache_.borrow_default_command_queue()) {}
  const void* get() const { return lease_.get(); }

private:
  gpu_device_cache cache_;
  CommandQueueLease lease_;
};

// An RGBA16F frame whose texels hold values spread over [0, 1), so that no kernel meets only
// zeros.
std::shared_ptr<TextureHolder> detailed_frame(const void* queue, std::size_t width, std::size_t height);
// An RGBA16F frame to write into.
std::shared_ptr<TextureHolder> blank_frame(const void* queue, std::size_t width, std::size_t height);

// A detailed RGBA16F frame, a blank one of its size to write into and the pass kernel of the one
// into the other: what a stage that writes the frame is measured against.
struct PassFrame {
  PassFrame(const void* queue, std::size_t width, std::size_t height);

  std::shared_ptr<TextureHolder> source;
  std::shared_ptr<TextureHolder> destination;
  Kernel pass;
};

// A memcpy of `length` bytes split over all cores: the memory-bandwidth limit of moving a frame.
void all_core_copy(std::byte* target, const std::byte* source, std::size_t length);
// The same between the storage of two textures of one size and format.
void all_core_copy(TextureHolder& target, const TextureHolder& source);

// Runs `pass` and `kernel` one after the other in every iteration, after one warming run of each
// (pages touched, pipelines made). The iteration time is the kernel's; counter x_pass is the
// kernel's total time over the pass's.
void measure_against_pass(benchmark::State& state, Kernel& pass, Kernel& kernel);

}  // namespace morvalen::bench
