#pragma once

#include <cstddef>
#include <memory>

#include "gpu/CommandEncoder.h"

namespace morvalen::mtl {
class ComputeCommandEncoder;
class ComputePipelineState;
}  // namespace morvalen::mtl

namespace morvalen::metal {

class Command;

// Binds onto a Metal compute encoder. Built on the stack for one dispatch, or without a compute
// encoder to answer size questions only (then every set throws).
class CommandEncoder final : public morvalen::CommandEncoder {
public:
  CommandEncoder(const Command* command, const mtl::ComputePipelineState& pipeline, mtl::ComputeCommandEncoder* encoder)
      : command_(command), pipeline_(pipeline), encoder_(encoder) {}

  using morvalen::CommandEncoder::ask_compute_size;
  using morvalen::CommandEncoder::set;

  // The pipeline's maxTotalThreadsPerThreadgroup.
  std::size_t get_block_max_size() const override;
  // With M threads at most per threadgroup and an execution width E: (E, M/E) threads per
  // threadgroup when M ≤ 256, else (M/E, E); enough threadgroups to cover width and height;
  // depth taken as it is.
  ComputeSize ask_compute_size(std::size_t width, std::size_t height, std::size_t depth) const override;

  // An empty texture or buffer pointer clears the index.
  void set(const std::shared_ptr<TextureHolder>& texture, int index) override;
  void set(const std::shared_ptr<MemoryHolder>& buffer, int index) override;
  void set(const void* bytes, std::size_t length, int index) override;
  // The whole 480-byte image of the record.
  void set(const _MVLN_StreamSpace_& space, int index) override;

private:
  [[maybe_unused]] const Command* command_;
  const mtl::ComputePipelineState& pipeline_;
  mtl::ComputeCommandEncoder* encoder_;
};

}  // namespace morvalen::metal
