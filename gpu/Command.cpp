/*
 * Forwards the operations of the portable Command to a Metal implementation object, created in the
 * constructor and held by shared pointer. Derived GPU objects reach that same object through
 * command_impl.
 */
#include "gpu/Command.h"

#include "gpu/TextureHolder.h"
#include "gpu/metal/Command.h"

namespace morvalen {

Command::Command(const void* command_queue, bool wait_until_completed)
    : impl_(std::make_shared<impl::Command>(command_queue, wait_until_completed)) {}

Command::~Command() = default;

void Command::enable_wait_completed(bool wait) { impl_->enable_wait_completed(wait); }
bool Command::get_wait_completed() const { return impl_->get_wait_completed(); }
void Command::set_wait_completed(bool) {}

// The size limits come from the implementation's context, not from the Command itself.
TextureInfo Command::get_texture_info(TextureDesc::Type type) const { return impl_->context().get_texture_info(type); }

const void* Command::get_command_queue() const { return impl_->get_command_queue(); }

std::shared_ptr<TextureHolder> Command::make_texture(std::size_t width, std::size_t height, std::size_t depth) {
  return impl_->make_texture(width, height, depth);
}

}  // namespace morvalen
