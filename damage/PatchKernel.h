#pragma once

#include <memory>
#include <string>

#include "damage/FilmDamage.h"
#include "filters/PassKernel.h"

namespace morvalen {

class PatchBundle;

namespace impl {
struct PatchKernelImpl;
}

// Lays the patches of one damage kind over a frame: draws how many patches the frame gets
// (from the kind's amount × intensity), chooses them from the kind's bundle by size, takes
// their textures from the patch cache and runs passes of up to four patches each, every patch
// with a random position, scale, rotation, flip, perspective warp and opacity. Source and
// destination may be the same texture. Made per frame and kind, processed once.
class PatchKernel : public PassKernel {
public:
  PatchKernel(const void* command_queue, const states::FilmDamage::DamageType& type,
              const std::shared_ptr<PatchBundle>& bundle, const std::shared_ptr<TextureHolder>& source,
              const std::shared_ptr<TextureHolder>& destination,
              bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~PatchKernel() override;

  // Takes the kind's settings, forgets the chosen textures and restarts the countdown of
  // negative patches at negative_balance × the frame's patch total.
  void update(const states::FilmDamage::DamageType& type);

  // Draws the frame. With nothing to draw the source is copied to the destination; a pass that
  // fails is logged and skipped; when every pass fails the destination still gets the source.
  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;

  // The state shared with the passes, for inspection.
  std::shared_ptr<impl::PatchKernelImpl const> get_shared_state() const;

private:
  void copy_source();
  bool run_pass(int first, int count, const std::shared_ptr<TextureHolder>& source, bool last);

  std::shared_ptr<impl::PatchKernelImpl> impl_;
};

}  // namespace morvalen
