#include "kernels/gate_weave/GateWeaveKernel.h"

#include "filters/PassKernel.h"
#include "gpu/CommandEncoder.h"
#include "gpu/TextureHolder.h"

namespace morvalen {

namespace abi = shaders::abi::gate_weave;

void GateWeaveKernel::process() {
  const std::shared_ptr<TextureHolder> destination = get_destination();
  if (!destination) return;
  const std::shared_ptr<TextureHolder> copy = destination->get_desc().make(get_command_queue());
  PassKernel(get_command_queue(), get_source(), copy, get_wait_completed(), "").process();
  const states::GateWeave& weave = state_.gate_weave;
  execute([&](CommandEncoder& encoder) {
    encoder.set(copy, abi::source);
    encoder.set(destination, abi::destination);
    encoder.set(weave.scale, abi::scale);
    encoder.set(weave.translate_x, abi::translate_x);
    encoder.set(weave.translate_y, abi::translate_y);
    encoder.set(weave.angle, abi::angle);
    return CommandEncoder::Size{copy->get_width(), copy->get_height(), copy->get_depth()};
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
