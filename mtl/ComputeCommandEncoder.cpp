/*
 * Holds the pipeline and argument bindings that a compute pass is building and, on each dispatch,
 * records a DispatchCommand with its own copy of them into the owning command buffer, so later set
 * calls never alter a command already recorded. Bindings persist from one dispatch to the next
 * until end_encoding clears them; begin clears them too, since the command buffer reuses one
 * encoder for each pass.
 */
#include "mtl/ComputeCommandEncoder.h"

#include <string>

#include "mtl/CommandBuffer.h"
#include "mtl/Validation.h"

namespace morvalen::mtl {

void ComputeCommandEncoder::begin() {
  open_ = true;
  pipeline_.reset();
  bindings_ = Bindings{};
}

void ComputeCommandEncoder::check_open(const char* call) const {
  if (!open_) validation_failure(std::string(call) + " on an ended compute encoder");
}

void ComputeCommandEncoder::check_index(std::size_t index, const char* call) {
  if (index >= shaders::argument_table_size) {
    validation_failure(std::string(call) + ": argument index " + std::to_string(index) + " out of range");
  }
}

void ComputeCommandEncoder::set_compute_pipeline_state(const std::shared_ptr<const ComputePipelineState>& pipeline) {
  check_open("set_compute_pipeline_state");
  pipeline_ = pipeline;
}

void ComputeCommandEncoder::set_texture(Texture* texture, std::size_t index) {
  check_open("set_texture");
  check_index(index, "set_texture");
  // A null texture unbinds the index.
  bindings_.textures[index] = texture ? texture->shared_from_this() : nullptr;
}

void ComputeCommandEncoder::set_buffer(Buffer* buffer, std::size_t offset, std::size_t index) {
  check_open("set_buffer");
  check_index(index, "set_buffer");
  if (!buffer) {
    bindings_.buffers[index] = BufferBinding{};
    return;
  }
  // An offset equal to the length is allowed and binds an empty range, since the dispatch passes
  // the length minus the offset.
  if (offset > buffer->length()) validation_failure("set_buffer: offset beyond the buffer");
  bindings_.buffers[index] = BufferBinding{BufferBinding::Kind::buffer, buffer->shared_from_this(), offset, 0};
}

void ComputeCommandEncoder::set_bytes(const void* bytes, std::size_t length, std::size_t index) {
  check_open("set_bytes");
  check_index(index, "set_bytes");
  if (!bytes || length == 0) validation_failure("set_bytes: no bytes");
  if (length > max_bytes_length) {
    validation_failure("set_bytes: " + std::to_string(length) + " bytes; at most 4096 can be bound, use a buffer");
  }
  // The bytes are copied now into the command buffer's store, so the caller's memory may change or
  // go away after this call.
  bindings_.buffers[index] =
      BufferBinding{BufferBinding::Kind::bytes, nullptr, owner_.store_bytes(bytes, length), length};
}

void ComputeCommandEncoder::dispatch_threadgroups(const Size& threadgroups, const Size& threads_per_threadgroup) {
  check_open("dispatch_threadgroups");
  if (!pipeline_) validation_failure("dispatch_threadgroups without a compute pipeline");
  // Only the threads per threadgroup are limited: 8x8x1 gives 64, checked against the pipeline's
  // maximum; the threadgroup counts are not checked.
  const std::size_t threads =
      threads_per_threadgroup.width * threads_per_threadgroup.height * threads_per_threadgroup.depth;
  if (threads == 0 || threads > pipeline_->max_total_threads_per_threadgroup()) {
    validation_failure("dispatch_threadgroups: " + std::to_string(threads) +
                       " threads per threadgroup for a limit of " +
                       std::to_string(pipeline_->max_total_threads_per_threadgroup()));
  }
  owner_.record(DispatchCommand{pipeline_, bindings_, threadgroups, threads_per_threadgroup});
}

void ComputeCommandEncoder::end_encoding() {
  check_open("end_encoding");
  open_ = false;
  pipeline_.reset();
  // Reset so that no state from this pass carries into the next, and the bound objects are
  // released.
  bindings_ = Bindings{};
  owner_.encoder_ended();
}

}  // namespace morvalen::mtl
