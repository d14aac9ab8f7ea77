// The host kernel of the halation and bloom mixer, with both effects on.
#include "kernels/mixer/HalationBloomMixer.h"
#include "shaders/abi/kernels/mixer/HalationBloomMixer.h"
#include "support/bindings/BindingCase.h"

namespace morvalen::test::bindings {

BindingCases mixer_binding_cases() {
  return {{shaders::abi::halation_bloom_mixer::name, [](const BindingContext& gpu) {
             State state;
             state.halation_options.enabled = true;
             state.bloom_options.enabled = true;
             HalationBloomMixer(gpu.queue(), state, nullptr, nullptr, true, "")
                 .process(gpu.texture(8, 8), gpu.target(8, 8));
           }}};
}

}  // namespace morvalen::test::bindings
