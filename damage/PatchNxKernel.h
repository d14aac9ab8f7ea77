#pragma once

#include <memory>
#include <string>

#include "damage/PatchKernelImpl.h"
#include "gpu/Kernel.h"

namespace morvalen::impl {

// One pass of a patch kernel: `count` patches (1 to 4) from position `first` of the frame,
// laid by "kernel_morvalen_patch0<count>_overlay" over the source into the destination.
// Arguments: texture 0 the source, texture 1 the destination, and for patch k texture 2 + 2k
// its patch texture and buffer 3 + 2k its 68-byte MVLN_PatchParameters; the grid is the
// destination's size.
class PatchNxKernel : public morvalen::Kernel {
public:
  // Builds the pass (throws when its function cannot be had), then tops the frame's chosen
  // textures up to its patch total when they are short.
  PatchNxKernel(const void* command_queue, const std::string& name, int first, int count,
                const std::shared_ptr<PatchKernelImpl>& impl, const std::shared_ptr<TextureHolder>& source,
                const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                const std::string& library_path);
  ~PatchNxKernel() override;

  // One dispatch with the arguments process_nx binds.
  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;
  // Draws each patch's parameters and binds the pass's arguments. A failure is logged and
  // binds no further patch; the pass then draws the patches bound so far.
  void process_nx(CommandEncoder& encoder);

private:
  void choose_patches();
  void bind_patch(CommandEncoder& encoder, int k, float factor);
  const std::shared_ptr<TextureHolder>& texture_for(int k);

  std::shared_ptr<PatchKernelImpl> impl_;
  int first_;
  int count_;
};

}  // namespace morvalen::impl
