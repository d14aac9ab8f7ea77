/*
 * Binds the input's white-balance temperature and tint, each as its normalized value, for the
 * white balance shader.
 */
#include "kernels/look/WBKernel.h"

#include "gpu/CommandEncoder.h"

namespace morvalen {

namespace abi = shaders::abi::white_balance;

void WBKernel::setup(CommandEncoder& encoder) {
  encoder.set(state_.input.wb.temperature.get_normalized_value(), abi::temperature);
  encoder.set(state_.input.wb.tint.get_normalized_value(), abi::tint);
}

}  // namespace morvalen
