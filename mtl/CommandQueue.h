#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>

namespace morvalen::mtl {

class CommandBuffer;
class Device;

// An ordered stream of work on one device. Its address never changes, so callers may key
// caches on it. Buffers committed to one queue run one after another; queues run side by side.
class CommandQueue : public std::enable_shared_from_this<CommandQueue> {
public:
  explicit CommandQueue(std::shared_ptr<Device> device) : device_(std::move(device)) {}
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  Device* device() const { return device_.get(); }
  std::shared_ptr<CommandBuffer> command_buffer();

  // How many buffers were committed and waited for, and dropped with an encoder left open.
  std::size_t committed_count() const { return committed_.load(); }
  std::size_t waited_count() const { return waited_.load(); }
  std::size_t abandoned_encoder_count() const { return abandoned_encoders_.load(); }

  // The buffers of this queue that failed, counted from its start, and what made the latest
  // fail: the exception its function threw (std::bad_alloc when the machine ran out of memory).
  // Whoever commits on the queue compares the count before and after its work to learn whether
  // a buffer of its own failed.
  struct Failures {
    std::size_t count = 0;
    std::exception_ptr latest;
  };
  Failures failures() const;

private:
  friend class CommandBuffer;

  void record_failure(std::exception_ptr failure) noexcept;

  std::shared_ptr<Device> device_;
  std::mutex execution_mutex_;
  std::atomic<std::size_t> committed_{0};
  std::atomic<std::size_t> waited_{0};
  std::atomic<std::size_t> abandoned_encoders_{0};
  mutable std::mutex failures_mutex_;
  Failures failures_;
};

}  // namespace morvalen::mtl
