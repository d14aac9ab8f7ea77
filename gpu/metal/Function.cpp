/*
 * Builds and runs compute dispatches for one kernel. Construction takes the kernel's pipeline from
 * a process-wide cache keyed by queue and kernel name, making it on a miss. Each execute opens a
 * command buffer and compute encoder on the command's queue, lets the caller's block bind
 * arguments and choose the grid, dispatches, commits, and waits if the command asks.
 */
#include "gpu/metal/Function.h"

#include <stdexcept>

#include "common/Error.h"
#include "gpu/metal/Command.h"
#include "gpu/metal/CommandEncoder.h"
#include "gpu/metal/Handles.h"
#include "mtl/CommandBuffer.h"

namespace morvalen::metal {

std::unordered_map<void*, std::unordered_map<std::string, PipelineState>> Function::pipelineCache_;
std::mutex Function::mutex_;

namespace {

mtl::Size to_mtl(morvalen::CommandEncoder::Size size) { return {size.width, size.height, size.depth}; }

// Ends the compute encoder when the scope is left with the encoder still open.
class EncodingScope {
public:
  explicit EncodingScope(mtl::ComputeCommandEncoder& encoder) : encoder_(encoder) {}
  // Ending only an open encoder makes this destructor the one place encoding ends, on the normal
  // path and when the block throws.
  ~EncodingScope() {
    if (encoder_.is_open()) encoder_.end_encoding();
  }
  EncodingScope(const EncodingScope&) = delete;
  EncodingScope& operator=(const EncodingScope&) = delete;

private:
  mtl::ComputeCommandEncoder& encoder_;
};

}  // namespace

Function::Function(const Command* command, std::string kernel_name, std::string library_path)
    : command_(command), kernel_name_(std::move(kernel_name)), library_path_(std::move(library_path)) {
  set_current_pipeline();
}

void Function::set_current_pipeline() {
  std::lock_guard lock(mutex_);
  void* queue = const_cast<void*>(command_->get_command_queue());
  // The library path is not part of the key, so the first pipeline made for a queue and kernel
  // name is reused by a Function given another path.
  if (const auto cached_queue = pipelineCache_.find(queue); cached_queue != pipelineCache_.end()) {
    if (const auto cached = cached_queue->second.find(kernel_name_); cached != cached_queue->second.end()) {
      state_ = cached->second;
      return;
    }
  }
  // When make_pipeline throws, the lock guard releases the mutex and nothing is cached, so a later
  // Function tries again.
  state_ = make_pipeline(command_->context().get_device(), kernel_name_, library_path_);
  pipelineCache_[queue][kernel_name_] = state_;
}

template <typename Block>
void Function::execute_block(const Block& block) {
  if (!state_.pipeline) {
    throw std::runtime_error(error_string("Kernel %s could not execute with nil pipeline", kernel_name_.c_str()));
  }
  // The buffer is a local shared pointer; if the block throws, it is dropped without being
  // committed.
  const std::shared_ptr<mtl::CommandBuffer> buffer = queue_of(command_->get_command_queue())->command_buffer();
  {
    mtl::ComputeCommandEncoder& compute = buffer->compute_command_encoder();
    const EncodingScope scope(compute);
    compute.set_compute_pipeline_state(state_.pipeline);
    CommandEncoder encoder(command_, *state_.pipeline, &compute);
    const morvalen::CommandEncoder::ComputeSize size = block(encoder);
    compute.dispatch_threadgroups(to_mtl(size.threadgroups), to_mtl(size.threads_per_threadgroup));
  }
  buffer->commit();
  if (command_->get_wait_completed()) buffer->wait_until_completed();
}

void Function::execute(const std::function<morvalen::CommandEncoder::Size(morvalen::CommandEncoder&)>& block) {
  // The block returns a plain Size, which the encoder's ask_compute_size overload for a Size turns
  // into threadgroups and threads per threadgroup.
  execute_block([&block](morvalen::CommandEncoder& encoder) { return encoder.ask_compute_size(block(encoder)); });
}

void Function::execute(morvalen::CommandEncoder::ComputeSize size,
                       const std::function<void(morvalen::CommandEncoder&)>& block) {
  // An empty block makes no command buffer and dispatches nothing.
  if (!block) return;
  execute_block([&block, &size](morvalen::CommandEncoder& encoder) {
    block(encoder);
    return size;
  });
}

std::size_t Function::get_block_max_size() const {
  // A null encoder is enough because only the pipeline is read; state_.pipeline is set once
  // construction succeeds, since make_pipeline throws rather than return without one.
  return CommandEncoder(command_, *state_.pipeline, nullptr).get_block_max_size();
}

morvalen::CommandEncoder::ComputeSize Function::ask_compute_size(std::size_t width, std::size_t height,
                                                                 std::size_t depth) const {
  return CommandEncoder(command_, *state_.pipeline, nullptr).ask_compute_size(width, height, depth);
}

}  // namespace morvalen::metal
