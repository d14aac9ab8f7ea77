/*
 * Applies gate weave with one dispatch, after making sure the shader reads a texture other than
 * the one it writes. readable_as_it_stands decides whether the source can be read directly or must
 * first be copied by a pass kernel into a temporary texture.
 */
#include "kernels/gate_weave/GateWeaveKernel.h"

#include "filters/PassKernel.h"
#include "gpu/CommandEncoder.h"
#include "gpu/TextureHolder.h"

namespace morvalen {

namespace abi = shaders::abi::gate_weave;

namespace {

// A source the weave can read as it stands: another texture than the destination, with its size
// and texel format, so that a copy at the destination's description would hold the same bytes.
bool readable_as_it_stands(const TextureHolder& source, const TextureHolder& destination) {
  // Sharing the destination's memory counts as the same texture, because reading and writing it in
  // one dispatch would mix moved and unmoved texels.
  if (&source == &destination || source.get_memory() == destination.get_memory()) return false;
  const TextureDesc from = source.get_desc();
  const TextureDesc to = destination.get_desc();
  return from.width == to.width && from.height == to.height && from.depth == to.depth &&
         from.channels == to.channels && from.pixel_format == to.pixel_format;
}

}  // namespace

void GateWeaveKernel::process() {
  const std::shared_ptr<TextureHolder> destination = get_destination();
  if (!destination) return;
  std::shared_ptr<TextureHolder> source = get_source();
  if (!source || !readable_as_it_stands(*source, *destination)) {
    // The copy takes the destination's description, so a source of another size or format is
    // brought to the destination's size and format by the pass before the weave reads it.
    source = destination->get_desc().make(get_command_queue());
    PassKernel(get_command_queue(), get_source(), source, get_wait_completed(), "").process();
  }
  const states::GateWeave& weave = state_.gate_weave;
  execute([&](CommandEncoder& encoder) {
    encoder.set(source, abi::source);
    encoder.set(destination, abi::destination);
    encoder.set(weave.scale, abi::scale);
    encoder.set(weave.translate_x, abi::translate_x);
    encoder.set(weave.translate_y, abi::translate_y);
    encoder.set(weave.angle, abi::angle);
    // The dispatch covers the texture the weave reads, which after a copy has the destination's
    // size.
    return CommandEncoder::Size{source->get_width(), source->get_height(), source->get_depth()};
  });
}

void GateWeaveKernel::process(const std::shared_ptr<TextureHolder>& source,
                              const std::shared_ptr<TextureHolder>& destination) {
  Kernel::process(source, destination);
}

void GateWeaveKernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  Kernel::set_destination(destination);
}

}  // namespace morvalen
