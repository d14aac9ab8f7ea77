#pragma once

#include <memory>
#include <string>

#include "kernels/common/NamedStateKernel.h"
#include "shaders/abi/kernels/gate_weave/GateWeave.h"

namespace morvalen {

// The gate weave stage: the frame moved, turned and zoomed by the offset, angle and scale the
// per-frame modulation wrote into the state's gate-weave record. The weave reads the source where
// it lies when that is another texture of the destination's size and format; otherwise the frame
// is first copied into a temporary texture of the destination's description, which the weave
// then reads, so the source may be the destination itself.
class GateWeaveKernel : public NamedStateKernel<shaders::abi::gate_weave::name> {
public:
  using NamedStateKernel::NamedStateKernel;

  // Does nothing without a destination.
  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;
};

}  // namespace morvalen
