/*
 * Runs the film damage stage as a chain of patch kernels, one for each enabled damage kind whose
 * patch bundle the repository holds. When no kind is drawn, it falls back to the pass copy.
 */
#include "kernels/damage/FilmDamageKernel.h"

#include "common/SimpleSingleton.h"
#include "common/StringHash.h"
#include "damage/PatchKernel.h"
#include "damage/PatchRepo.h"

namespace morvalen {

FilmDamageKernel::FilmDamageKernel(const void* command_queue, const State& state,
                                   const std::shared_ptr<TextureHolder>& source,
                                   const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                   const std::string& library_path)
    : PassKernel(command_queue, source, destination, wait_until_completed, library_path), state_(state) {
  update_state(state);
}

FilmDamageKernel::~FilmDamageKernel() = default;

void FilmDamageKernel::update_state(const State& state) { state_ = state; }

void FilmDamageKernel::process() {
  const states::FilmDamage& damage = state_.film_damage;
  const auto& types = damage.get_damage_types();
  // When damage is disabled or the list is empty, the pass still copies source to destination, so
  // the destination always holds the frame.
  if (!damage.enabled || types.empty()) {
    PassKernel::process();
    return;
  }
  const float opacity = damage.opacity.get_normalized_value();
  const float chromaticity = damage.chromaticity.get_normalized_value();
  const float amount = damage.total_amount.get_normalized_value();
  const patch_repo& repo = SimpleSingleton<patch_repo>::Instance();
  std::shared_ptr<TextureHolder> input = get_source();
  bool applied = false;
  // Each kind is taken by value, so the scaling below changes only this run's copy and never the
  // state record.
  for (states::FilmDamage::DamageType type : types) {
    if (!type.enabled) continue;
    const std::shared_ptr<PatchBundle> bundle = repo.get_patch_bundle(string_hash(type.id));
    // A kind with no bundle is skipped and does not count as applied.
    if (!bundle) continue;
    type.opacity.value *= opacity;
    type.chromaticity.value *= chromaticity;
    type.amount.value *= amount;
    PatchKernel(get_command_queue(), type, bundle, input, get_destination(), get_wait_completed(), get_library_path())
        .process();
    // After the first drawn kind the destination is both input and output, so later kinds draw
    // over earlier ones in place.
    input = get_destination();
    applied = true;
  }
  if (!applied) PassKernel::process();
}

void FilmDamageKernel::process(const std::shared_ptr<TextureHolder>& source,
                               const std::shared_ptr<TextureHolder>& destination) {
  PassKernel::process(source, destination);
}

}  // namespace morvalen
