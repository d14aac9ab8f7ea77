#pragma once

#include <memory>
#include <string>

#include "kernels/common/NamedStateKernel.h"
#include "shaders/abi/kernels/look/OutputBlend.h"

namespace morvalen {

// The output blend of the post chain: the processed frame over the chain's input by the output
// opacity.
class OutputBlendKernel : public NamedStateKernel<shaders::abi::output_blend::name> {
public:
  OutputBlendKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& input,
                    const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
                    bool wait_until_completed, const std::string& library_path);

  // The frame before processing, bound at the next run.
  void set_input(const std::shared_ptr<TextureHolder>& input);
  void setup(CommandEncoder& encoder) override;

private:
  std::shared_ptr<TextureHolder> input_;
};

}  // namespace morvalen
