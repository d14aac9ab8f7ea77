/*
 * Wraps one compute function by forwarding every call to the Metal implementation it builds at
 * construction. The ask_compute_size forms for a size or a texture reduce to the virtual
 * three-extent form, so overriding that one changes all three.
 */
#include "gpu/Function.h"

#include "gpu/TextureHolder.h"
#include "gpu/metal/Function.h"

namespace morvalen {

Function::Function(const void* command_queue, const std::string& kernel_name, bool wait_until_completed,
                   const std::string& library_path)
    : Command(command_queue, wait_until_completed),
      function_impl_(std::make_shared<impl::Function>(command_impl().get(), kernel_name, library_path)) {}

Function::~Function() = default;

void Function::execute(const std::function<CommandEncoder::Size(CommandEncoder&)>& block) {
  function_impl_->execute(block);
}

void Function::execute(CommandEncoder::ComputeSize size, const std::function<void(CommandEncoder&)>& block) {
  function_impl_->execute(size, block);
}

const std::string& Function::get_name() const { return function_impl_->get_name(); }
const std::string& Function::get_library_path() const { return function_impl_->get_library_path(); }
const std::vector<Function::ArgInfo>& Function::get_arg_list() const { return function_impl_->get_arg_info_list(); }

std::size_t Function::get_block_max_size() const { return function_impl_->get_block_max_size(); }

CommandEncoder::ComputeSize Function::ask_compute_size(std::size_t width, std::size_t height, std::size_t depth) const {
  return function_impl_->ask_compute_size(width, height, depth);
}

CommandEncoder::ComputeSize Function::ask_compute_size(CommandEncoder::Size size) {
  return ask_compute_size(size.width, size.height, size.depth);
}

CommandEncoder::ComputeSize Function::ask_compute_size(const std::shared_ptr<TextureHolder>& texture) {
  // Only the description's three extents are used, and the texture itself is not kept.
  const TextureDesc desc = texture->get_desc();
  return ask_compute_size(desc.width, desc.height, desc.depth);
}

}  // namespace morvalen
