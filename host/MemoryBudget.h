#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace morvalen::host {

// What one frame of width × height pixels takes while it is in flight: its encoded file, what its
// decoder works in beside the image (strip, tile, chunk or coefficient buffers, as its header
// sizes them), the decoded image and its RGBA float copy, the source and destination tiles with
// the buffer the result is read back into, and the render's own working textures (measured:
// about 110 bytes a pixel for the default look at 1080p).
inline constexpr std::uint64_t frame_bytes_per_pixel = 128;
std::uint64_t frame_cost(std::size_t width, std::size_t height, std::uint64_t file_bytes,
                         std::uint64_t decoder_bytes);

// The default budget: half of the machine's memory.
std::uint64_t default_memory_budget();

// The memory the frames in flight may take together. A frame takes its cost before it is decoded
// and gives it back when it is done, so large frames render fewer at a time.
class MemoryBudget {
public:
  explicit MemoryBudget(std::uint64_t bytes) : total_(bytes) {}

  std::uint64_t total() const { return total_; }
  // Takes `bytes` when they fit beside what is taken; false without waiting when they do not.
  bool try_take(std::uint64_t bytes);
  // Waits until `bytes` fit beside what is taken, and takes them; false at once when they
  // exceed the whole budget.
  bool take(std::uint64_t bytes);
  void give_back(std::uint64_t bytes);
  // Whether a take() waits for memory now.
  bool someone_waits();

private:
  const std::uint64_t total_;
  std::uint64_t taken_ = 0;
  unsigned waiting_ = 0;
  std::mutex mutex_;
  std::condition_variable freed_;
};

// Bytes as a user reads them: "950 MB", "12.0 GB".
std::string describe_bytes(std::uint64_t bytes);

}  // namespace morvalen::host
