#pragma once

#include <cstdint>
#include <memory>

namespace morvalen {

namespace impl {
class gpu_device_cache;
}

// A command queue borrowed from gpu_device_cache, handed back when the lease ends: when it is
// destroyed (also while an exception passes), reassigned, or given back early. A lease hands
// its queue back once; a stale hand-back never frees the queue from a later borrower.
class CommandQueueLease {
public:
  CommandQueueLease() = default;
  CommandQueueLease(std::shared_ptr<impl::gpu_device_cache> cache, const void* command_queue, std::uint64_t ticket);
  ~CommandQueueLease();
  CommandQueueLease(CommandQueueLease&& other) noexcept;
  CommandQueueLease& operator=(CommandQueueLease&& other) noexcept;
  CommandQueueLease(const CommandQueueLease&) = delete;
  CommandQueueLease& operator=(const CommandQueueLease&) = delete;

  // The queue; null when none was free.
  const void* get() const { return command_queue_; }
  explicit operator bool() const { return command_queue_ != nullptr; }

  // Hands the queue back now; later calls do nothing.
  void give_back();

private:
  std::shared_ptr<impl::gpu_device_cache> cache_;
  const void* command_queue_ = nullptr;
  std::uint64_t ticket_ = 0;
};

}  // namespace morvalen
