#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gpu/Command.h"
#include "gpu/CommandEncoder.h"

namespace morvalen {

namespace metal {
class Function;
}
namespace impl {
using Function = metal::Function;
}

// One named compute function of the shader library, run once per execute.
class Function : public Command {
public:
  // One argument as the pipeline reflection reports it.
  struct ArgInfo {
    std::string name;
    std::int32_t index = 0;
    std::string type;  // the decimal argument-type number: 0 buffer, 1 threadgroup memory, 2 texture, 3 sampler
  };

  // Resolves the compute pipeline now; an empty library path selects the default library.
  // Throws std::runtime_error when the pipeline cannot be made.
  Function(const void* command_queue, const std::string& kernel_name, bool wait_until_completed,
           const std::string& library_path);
  ~Function() override;

  // One dispatch: the block binds the arguments on the encoder and returns the grid in threads.
  void execute(const std::function<CommandEncoder::Size(CommandEncoder&)>& block);
  // One dispatch of a ready-made layout; an empty block does nothing.
  void execute(CommandEncoder::ComputeSize size, const std::function<void(CommandEncoder&)>& block);

  const std::string& get_name() const;
  const std::string& get_library_path() const;
  const std::vector<ArgInfo>& get_arg_list() const;

  // The pipeline's largest threadgroup, in threads.
  virtual std::size_t get_block_max_size() const;
  virtual CommandEncoder::ComputeSize ask_compute_size(std::size_t width, std::size_t height, std::size_t depth) const;
  virtual CommandEncoder::ComputeSize ask_compute_size(CommandEncoder::Size size);
  virtual CommandEncoder::ComputeSize ask_compute_size(const std::shared_ptr<TextureHolder>& texture);

private:
  std::shared_ptr<impl::Function> function_impl_;
};

}  // namespace morvalen
