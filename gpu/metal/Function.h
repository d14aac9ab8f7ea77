#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/CommandEncoder.h"
#include "gpu/metal/PipelineFactory.h"

namespace morvalen::metal {

class Command;

// The implementation object of every Function: the compute pipeline of one kernel name on one
// queue, and the dispatch routine. Pipelines are made once per queue and kernel name and kept in
// a process-wide cache under one mutex.
class Function {
public:
  using PipelineState = metal::PipelineState;

  // The command belongs to the same front object and outlives this one. Throws when the
  // pipeline cannot be made.
  Function(const Command* command, std::string kernel_name, std::string library_path);

  void set_current_pipeline();

  // One dispatch: a command buffer with one compute encoder and one dispatch, committed, and
  // waited for when the command's wait flag is set now. An exception of the block ends the
  // encoder and drops the command buffer uncommitted before it passes on.
  void execute(const std::function<morvalen::CommandEncoder::Size(morvalen::CommandEncoder&)>& block);
  void execute(morvalen::CommandEncoder::ComputeSize size, const std::function<void(morvalen::CommandEncoder&)>& block);

  const std::string& get_name() const { return kernel_name_; }
  const std::string& get_library_path() const { return library_path_; }
  const std::vector<morvalen::Function::ArgInfo>& get_arg_info_list() const { return state_.arguments; }

  std::size_t get_block_max_size() const;
  morvalen::CommandEncoder::ComputeSize ask_compute_size(std::size_t width, std::size_t height,
                                                         std::size_t depth) const;

private:
  template <typename Block>
  void execute_block(const Block& block);

  const Command* command_;
  std::string kernel_name_;
  std::string library_path_;
  PipelineState state_;

  static std::unordered_map<void*, std::unordered_map<std::string, PipelineState>> pipelineCache_;
  static std::mutex mutex_;
};

}  // namespace morvalen::metal
