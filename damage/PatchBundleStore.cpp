/*
 * Lists the built-in patch bundle definitions, one per damage kind, each pairing its kind with a
 * reference to its embedded image table.
 */
#include "damage/PatchBundleStore.h"

#include "damage/DamageKinds.h"
#include "damage/images/PatchTables.h"

namespace morvalen::impl {

const std::vector<PatchBundleDefinition>& patch_bundle_store() {
  // A function-local static, so it is built once, on first call, and that start is thread-safe;
  // std::cref stores a reference, so no image bytes are copied here.
  static const std::vector<PatchBundleDefinition> store{
      {dust, std::cref(morvalen_dust_default_patches), states::PatchType::standard},
      {hairs, std::cref(morvalen_hairs_default_patches), states::PatchType::standard},
      {scratches, std::cref(morvalen_scratches_default_patches), states::PatchType::standard},
  };
  return store;
}

}  // namespace morvalen::impl
