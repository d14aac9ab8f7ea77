#include "gpu/CommandQueueFailures.h"

#include "gpu/metal/Context.h"

namespace morvalen {

CommandQueueFailures command_queue_failures(const void* command_queue) {
  return metal::Context(command_queue).get_failures();
}

void throw_failure_since(const void* command_queue, const CommandQueueFailures& before) {
  const CommandQueueFailures now = command_queue_failures(command_queue);
  if (now.count != before.count && now.latest) std::rethrow_exception(now.latest);
}

}  // namespace morvalen
