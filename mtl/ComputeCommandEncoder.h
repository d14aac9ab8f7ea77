#pragma once

#include <cstddef>
#include <memory>

#include "mtl/Commands.h"
#include "mtl/Types.h"

namespace morvalen::mtl {

class CommandBuffer;

// Records dispatches of compute pipelines into its command buffer. Textures and buffers have
// index spaces of their own (bytes go into the buffer space); binding an index again replaces
// the earlier binding, and bindings stay for the following dispatches of the encoder.
class ComputeCommandEncoder {
public:
  // Bytes bound by value are at most this long; larger data goes in a buffer.
  static constexpr std::size_t max_bytes_length = 4096;

  explicit ComputeCommandEncoder(CommandBuffer& owner) : owner_(owner) {}
  ComputeCommandEncoder(const ComputeCommandEncoder&) = delete;
  ComputeCommandEncoder& operator=(const ComputeCommandEncoder&) = delete;

  void set_compute_pipeline_state(const std::shared_ptr<const ComputePipelineState>& pipeline);
  // A null texture or buffer clears the index.
  void set_texture(Texture* texture, std::size_t index);
  void set_buffer(Buffer* buffer, std::size_t offset, std::size_t index);
  // Copies the bytes now.
  void set_bytes(const void* bytes, std::size_t length, std::size_t index);
  void dispatch_threadgroups(const Size& threadgroups, const Size& threads_per_threadgroup);
  void end_encoding();

  bool is_open() const { return open_; }

private:
  friend class CommandBuffer;
  void begin();
  void check_open(const char* call) const;
  static void check_index(std::size_t index, const char* call);

  CommandBuffer& owner_;
  bool open_ = false;
  std::shared_ptr<const ComputePipelineState> pipeline_;
  Bindings bindings_;
};

}  // namespace morvalen::mtl
