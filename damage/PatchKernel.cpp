/*
 * Runs one damage kind over a frame. It works out how many patches the frame draws, then splits
 * them into passes of at most max_patches each. Each pass is run as a PatchNxKernel that shares
 * this kernel's state, so the chosen textures and the negative countdown carry over from pass to
 * pass. Whenever nothing gets drawn, the source is copied to the destination instead.
 */
#include "damage/PatchKernel.h"

#include <exception>
#include <stdexcept>

#include "common/Log.h"
#include "damage/PatchBundle.h"
#include "damage/PatchKernelImpl.h"
#include "damage/PatchNxKernel.h"
#include "damage/PatchRandom.h"
#include "shaders/abi/damage/PatchOverlay.h"

namespace morvalen {

namespace {

// The function that lays `count` patches (1 to 4).
std::string pass_name(int count) { return shaders::abi::patch_overlay::names[count - 1]; }

}  // namespace

PatchKernel::PatchKernel(const void* command_queue, const states::FilmDamage::DamageType& type,
                         const std::shared_ptr<PatchBundle>& bundle, const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                         const std::string& library_path)
    : PassKernel(command_queue, source, destination, wait_until_completed, library_path),
      impl_(std::make_shared<impl::PatchKernelImpl>()) {
  impl_->damage_type = type;
  impl_->bundle = bundle;
  // Called after damage_type and bundle are set, because update() reads the type and clears the
  // shared textures.
  update(type);
}

PatchKernel::~PatchKernel() = default;

void PatchKernel::update(const states::FilmDamage::DamageType& type) {
  impl_->damage_type = type;
  impl_->textures.clear();
  const float share = impl::bounded(type.negative_balance.get_normalized_value(), 0.0f, 1.0f);
  // Example: negative_balance 0.25 with a patch total of 40 gives 10. Each patch drawn then lowers
  // the count by one, and patches are negative while it is at least 2, so the first 9 are
  // negative.
  impl_->negative_count = static_cast<std::int32_t>(share * static_cast<float>(impl::patch_total(type)));
}

void PatchKernel::process() {
  const std::uint64_t n = impl::patch_total(impl_->damage_type);
  if (!impl_->bundle || impl_->bundle->get_sizes().empty() || n == 0) {
    copy_source();
    return;
  }
  // The count uses a fresh seed value each frame, uniform on [n − 10, n]. With an injected seed it
  // is the same every frame.
  const std::uint64_t count = impl::draw_patch_count(impl::PatchRandom::instance().seed_value(), n);
  if (count == 0) {
    copy_source();
    return;
  }
  // Once a pass has written the destination, the later passes draw over it in place.
  std::shared_ptr<TextureHolder> source = get_source();
  bool drawn = false;
  int first = 0;
  constexpr int per_pass = shaders::abi::patch_overlay::max_patches;
  // Example with 4 per pass and count 10: two full passes start at positions 0 and 4, then the
  // remainder pass draws 2 patches from position 8. A failed pass leaves first and source
  // unchanged, so the next pass starts at the same position.
  for (std::uint64_t pass = 0; pass < count / per_pass; ++pass) {
    if (run_pass(first, per_pass, source, false)) {
      source = get_destination();
      drawn = true;
      first += per_pass;
    }
  }
  if (const int rest = static_cast<int>(count % per_pass); rest > 0) {
    // The pass runs even when drawn is already true, because it sits on the left of the ||.
    drawn = run_pass(first, rest, source, true) || drawn;
  }
  if (!drawn) copy_source();
}

void PatchKernel::process(const std::shared_ptr<TextureHolder>& source,
                          const std::shared_ptr<TextureHolder>& destination) {
  Kernel::process(source, destination);
}

std::shared_ptr<impl::PatchKernelImpl const> PatchKernel::get_shared_state() const { return impl_; }

void PatchKernel::copy_source() {
  // A plain PassKernel from source to destination, which the header documents as the copy. It
  // always waits for completion, whatever wait flag this kernel was given.
  PassKernel(get_command_queue(), get_source(), get_destination(), Command::WAIT_UNTIL_COMPLETED, "").process();
}

bool PatchKernel::run_pass(int first, int count, const std::shared_ptr<TextureHolder>& source, bool last) {
  const std::string name = pass_name(count);
  try {
    // Building the pass may top up the shared textures. It throws if the named function cannot be
    // had, and that exception is caught below.
    impl::PatchNxKernel(get_command_queue(), name, first, count, impl_, source, get_destination(), get_wait_completed(),
                        get_library_path())
        .process();
    return true;
  } catch (const std::runtime_error& e) {
    if (last) {
      log::error(true, "PatchKernel kernel_name: %s kernel_number = %i error: %s", name.c_str(), count, e.what());
    } else {
      log::error(true, "PatchKernel one_stage_kernel_name: %s, error: %s", name.c_str(), e.what());
    }
  } catch (...) {
    log::error(true, "PatchNxKernel unknown error on: %s", name.c_str());
  }
  return false;
}

}  // namespace morvalen
