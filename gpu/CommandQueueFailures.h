#pragma once

#include <cstddef>
#include <exception>

// What the command buffers committed on a command queue (a handle of gpu_device_cache) reported
// back. A command buffer whose function fails is marked failed and the rest of its work is
// skipped; nothing is thrown where it was committed. Work that must not go on from textures a
// failed function left unwritten reads the queue's failures before it commits and again after.
namespace morvalen {

struct CommandQueueFailures {
  std::size_t count = 0;       // the queue's command buffers that failed, from its start
  std::exception_ptr latest;   // the exception the latest one's function threw
};

// The failures of the queue so far; none for a null queue.
CommandQueueFailures command_queue_failures(const void* command_queue);

// Throws the exception of the latest failure when a command buffer of the queue failed since
// `before` was read.
void throw_failure_since(const void* command_queue, const CommandQueueFailures& before);

}  // namespace morvalen
