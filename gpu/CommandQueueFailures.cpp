/*
 * Reads a queue's failure record through its Metal handle. Compares a fresh reading with an
 * earlier one to rethrow the latest failure.
 */
#include "gpu/CommandQueueFailures.h"

#include <utility>

#include "gpu/metal/Handles.h"

namespace morvalen {

CommandQueueFailures command_queue_failures(const void* command_queue) {
  if (!command_queue) return {};
  mtl::CommandQueue::Failures failures = metal::queue_of(command_queue)->failures();
  return {failures.count, std::move(failures.latest)};
}

void throw_failure_since(const void* command_queue, const CommandQueueFailures& before) {
  const CommandQueueFailures now = command_queue_failures(command_queue);
  // Only a changed count rethrows. A changed count without a stored exception throws nothing.
  if (now.count != before.count && now.latest) std::rethrow_exception(now.latest);
}

}  // namespace morvalen
