/*
 * Holds a borrowed queue and its ticket. Routes every way a lease can end through give_back, which
 * returns the queue to the cache at most once.
 */
#include "gpu/CommandQueueLease.h"

#include <utility>

#include "gpu/metal/GpuDeviceCache.h"

namespace morvalen {

CommandQueueLease::CommandQueueLease(std::shared_ptr<impl::gpu_device_cache> cache, const void* command_queue,
                                     std::uint64_t ticket)
    : cache_(std::move(cache)), command_queue_(command_queue), ticket_(ticket) {}

CommandQueueLease::~CommandQueueLease() { give_back(); }

// Nulling the source's queue turns its later give_back into a no-op, so only this lease returns
// the queue.
CommandQueueLease::CommandQueueLease(CommandQueueLease&& other) noexcept
    : cache_(std::move(other.cache_)),
      command_queue_(std::exchange(other.command_queue_, nullptr)),
      ticket_(other.ticket_) {}

CommandQueueLease& CommandQueueLease::operator=(CommandQueueLease&& other) noexcept {
  if (this != &other) {
    // This lease's own queue goes back first, so it is not lost when overwritten.
    give_back();
    cache_ = std::move(other.cache_);
    command_queue_ = std::exchange(other.command_queue_, nullptr);
    ticket_ = other.ticket_;
  }
  return *this;
}

void CommandQueueLease::give_back() {
  if (command_queue_ && cache_) cache_->return_command_queue(command_queue_, ticket_);
  command_queue_ = nullptr;
}

}  // namespace morvalen
