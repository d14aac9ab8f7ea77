#include "mtl/CommandQueue.h"

#include "mtl/CommandBuffer.h"

namespace morvalen::mtl {

std::shared_ptr<CommandBuffer> CommandQueue::command_buffer() {
  return std::make_shared<CommandBuffer>(shared_from_this());
}

}  // namespace morvalen::mtl
