/*
 * Answers thread-layout questions from a compute pipeline and binds textures, buffers and raw
 * bytes to argument indices of a Metal compute encoder. Function builds one per dispatch around
 * the open encoder, or with a null encoder when only the size questions are asked.
 */
#include "gpu/metal/CommandEncoder.h"

#include <stdexcept>

#include "common/StreamSpace.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "gpu/metal/Handles.h"
#include "mtl/ComputeCommandEncoder.h"
#include "mtl/ComputePipelineState.h"

namespace morvalen::metal {

std::size_t CommandEncoder::get_block_max_size() const { return pipeline_.max_total_threads_per_threadgroup(); }

CommandEncoder::ComputeSize CommandEncoder::ask_compute_size(std::size_t width, std::size_t height,
                                                             std::size_t depth) const {
  const std::size_t most = pipeline_.max_total_threads_per_threadgroup();
  const std::size_t execution_width = pipeline_.thread_execution_width();
  const std::size_t rest = most / execution_width;
  // Example: M = 1024 and E = 32 give rest 32 and, since M > 256, threads (32, 32, 1); M = 256 and
  // E = 32 give (32, 8, 1).
  const Size threads = most <= 256 ? Size{execution_width, rest, 1} : Size{rest, execution_width, 1};
  // Rounds up so the grid covers every item: width 1000 over 32 threads gives (1000 + 31) / 32 =
  // 32 groups, height 500 gives 16, and the count is 512.
  const Size groups{(width + threads.width - 1) / threads.width, (height + threads.height - 1) / threads.height, depth};
  return ComputeSize{groups, threads, groups.width * groups.height};
}

void CommandEncoder::set(const std::shared_ptr<TextureHolder>& texture, int index) {
  if (!encoder_) throw std::runtime_error("Unable to pass texture to null kernel");
  // The holder's memory handle is the Metal texture object itself, so it is cast rather than
  // looked up.
  encoder_->set_texture(texture ? texture_of(texture->get_memory()) : nullptr, static_cast<std::size_t>(index));
}

void CommandEncoder::set(const std::shared_ptr<MemoryHolder>& buffer, int index) {
  if (!encoder_) throw std::runtime_error("Unable to pass buffer to null kernel");
  encoder_->set_buffer(buffer ? buffer_of(buffer->get_memory()) : nullptr, 0, static_cast<std::size_t>(index));
}

void CommandEncoder::set(const void* bytes, std::size_t length, int index) {
  if (!encoder_) throw std::runtime_error("Unable to pass bytes to null kernel");
  encoder_->set_bytes(bytes, length, static_cast<std::size_t>(index));
}

void CommandEncoder::set(const _MVLN_StreamSpace_& space, int index) {
  // The stream space is encoded to a byte image and bound like any other raw bytes.
  const auto bytes = stream_space_metal_argument(space);
  set(bytes.data(), bytes.size(), index);
}

}  // namespace morvalen::metal
