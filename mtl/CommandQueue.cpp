/*
 * Makes command buffers tied to this queue, and guards the failure record with a mutex so that
 * failures() returns a consistent copy of the count and latest exception.
 */
#include "mtl/CommandQueue.h"

#include <utility>

#include "mtl/CommandBuffer.h"

namespace morvalen::mtl {

std::shared_ptr<CommandBuffer> CommandQueue::command_buffer() {
  return std::make_shared<CommandBuffer>(shared_from_this());
}

CommandQueue::Failures CommandQueue::failures() const {
  const std::lock_guard lock(failures_mutex_);
  return failures_;
}

void CommandQueue::record_failure(std::exception_ptr failure) noexcept {
  const std::lock_guard lock(failures_mutex_);
  ++failures_.count;
  failures_.latest = std::move(failure);
}

}  // namespace morvalen::mtl
