/*
 * Runs a texture-to-texture compute function. The source and destination live in a shared state
 * object that set_source and set_destination replace. process dispatches once, binding whichever
 * textures are set and then calling setup for the remaining arguments.
 */
#include "gpu/Kernel.h"

#include <stdexcept>

#include "gpu/TextureHolder.h"

namespace morvalen {

namespace impl {

struct Kernel {
  std::shared_ptr<TextureHolder> source;
  std::shared_ptr<TextureHolder> destination;
};

}  // namespace impl

namespace {

CommandEncoder::Size size_of(const TextureHolder& texture) {
  return {texture.get_width(), texture.get_height(), texture.get_depth()};
}

}  // namespace

Kernel::Kernel(const void* command_queue, const std::string& kernel_name, const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
               const std::string& library_path)
    : Function(command_queue, kernel_name, wait_until_completed, library_path),
      kernel_impl_(std::make_shared<impl::Kernel>(impl::Kernel{source, destination})) {}

Kernel::~Kernel() = default;

void Kernel::process() {
  execute([this](CommandEncoder& encoder) {
    // Indices depend on which textures exist: a source and a destination take 0 and 1, and a
    // destination alone takes 0.
    int next = 0;
    if (get_source()) encoder.set(get_source(), next++);
    if (get_destination()) encoder.set(get_destination(), next);
    setup(encoder);
    // The grid follows the destination first, so a 1920x1080 destination over a 960x540 source
    // runs 1920x1080 threads.
    if (get_destination()) return size_of(*get_destination());
    if (get_source()) return size_of(*get_source());
    return get_encoder_size();
  });
}

void Kernel::process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination) {
  // The textures stay set after the call, so a later process() with no arguments reuses them.
  set_source(source);
  set_destination(destination);
  process();
}

void Kernel::setup(CommandEncoder& encoder) {
  if (setup_block) setup_block(encoder);
}

const std::shared_ptr<TextureHolder>& Kernel::get_source() const { return kernel_impl_->source; }
const std::shared_ptr<TextureHolder>& Kernel::get_destination() const { return kernel_impl_->destination; }
void Kernel::set_source(const std::shared_ptr<TextureHolder>& source) { kernel_impl_->source = source; }
void Kernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  kernel_impl_->destination = destination;
}

CommandEncoder::Size Kernel::get_encoder_size() const {
  // The message carries the kernel's name, so the dispatch that lacked a grid can be told apart.
  throw std::runtime_error("get_encoder_size must be defined for kernel: " + get_name());
}

}  // namespace morvalen
