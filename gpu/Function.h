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
  Function(void const* command_queue, std::string const& kernel_name, bool wait_until_completed,
           std::string const& library_path);
  ~Function() override;

  // One dispatch: the block binds the arguments on the encoder and returns the grid in threads.
  void execute(std::function<CommandEncoder::Size(CommandEncoder&)> const& block);
  // One dispatch of a ready-made layout; an empty block does nothing.
  void execute(CommandEncoder::ComputeSize size, std::function<void(CommandEncoder&)> const& block);

  std::string const& get_name() const;
  std::string const& get_library_path() const;
  std::vector<ArgInfo> const& get_arg_list() const;

  // The pipeline's largest threadgroup, in threads.
  virtual std::size_t get_block_max_size() const;
  virtual CommandEncoder::ComputeSize ask_compute_size(std::size_t width, std::size_t height, std::size_t depth) const;
  virtual CommandEncoder::ComputeSize ask_compute_size(CommandEncoder::Size size);
  virtual CommandEncoder::ComputeSize ask_compute_size(std::shared_ptr<TextureHolder> const& texture);

private:
  std::shared_ptr<impl::Function> function_impl_;
};

}  // namespace morvalen
