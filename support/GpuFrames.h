#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "gpu/GpuDeviceCache.h"
#include "gpu/Kernel.h"
#include "gpu/TextureHolder.h"

// What the GPU benchmarks set up the same way: the command queue, the frames, the baselines they
// measure against and the loop that times a stage and its baselines side by side.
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

// A frame (RGBA16F unless said otherwise) whose texels hold values spread over [0, 1), so that
// no kernel meets only zeros.
std::shared_ptr<TextureHolder> detailed_frame(const void* queue, std::size_t width, std::size_t height,
                                              TextureDesc::PixelFormat format = TextureDesc::rgba16float);
// A frame to write into.
std::shared_ptr<TextureHolder> blank_frame(const void* queue, std::size_t width, std::size_t height,
                                           TextureDesc::PixelFormat format = TextureDesc::rgba16float);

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

// The largest difference between the components of two frames of one size and format (RGBA16F
// or RGBA32F): what shows that a stage wrote what it should before it is timed.
float largest_difference(const TextureHolder& a, const TextureHolder& b);

// Two blocks of memory of their own, touched once, and the all-core copy of one into the other.
// Sized so that the copy moves the bytes a stage moves: a stage that reads `read` bytes and
// writes `written` bytes is compared with a copy of (read + written) / 2 bytes, which reads and
// writes as much in all.
class CopyBlocks {
public:
  CopyBlocks(std::size_t read, std::size_t written);
  void operator()() const;
  std::size_t length() const { return source_.size(); }

private:
  std::vector<std::byte> source_;
  mutable std::vector<std::byte> target_;
};

// A baseline of the measuring loop: what it runs, and the counter that receives the stage's
// time over its own.
struct Baseline {
  const char* counter;
  std::function<void()> run;
};

// Times `stage` against each baseline in every iteration. Each runs once first (pages touched,
// pipelines made, caches filled); then every iteration runs the stage and the baselines once
// each, in an order drawn afresh from a fixed seed, so that none keeps a place in the sequence
// (after a copy that leaves its bytes in the cache, say) that favours it. `prepare`, when
// given, runs before each iteration, outside every timed run. The iteration time is the
// stage's; each baseline's counter is the stage's total time over the baseline's.
void measure(benchmark::State& state, const std::function<void()>& stage, std::span<const Baseline> baselines,
             const std::function<void()>& prepare = {});

// The usual pair of baselines of a stage that writes a frame: the all-core copy of the pass's
// source into the pass's destination (x_all_core_copy: the same bytes at the memory limit) and
// the pass kernel itself (x_pass).
void measure_against_pass(benchmark::State& state, Kernel& pass, Kernel& kernel,
                          const std::function<void()>& prepare = {});
// The same for any work: `work` in place of the kernel's run.
void measure_against_pass(benchmark::State& state, Kernel& pass, const std::function<void()>& work,
                          const std::function<void()>& prepare = {});

}  // namespace morvalen::bench
