#pragma once

#include <functional>
#include <vector>

#include "damage/FilmDamage.h"
#include "damage/PatchImage.h"

namespace morvalen {

// One built-in patch bundle: its damage kind, the image table it is decoded from (referred to,
// never copied) and the kind of its patches.
struct PatchBundleDefinition {
  states::FilmDamage::DamageType damage_type;
  std::reference_wrapper<const std::vector<std::vector<unsigned char>>> patches;
  states::PatchType patch_type = states::PatchType::standard;
};

namespace impl {

// The built-in bundles in the repository's order: dust, hairs, scratches. Built on first use;
// it only refers to the image tables, so it may be taken before they are filled.
const std::vector<PatchBundleDefinition>& patch_bundle_store();

}  // namespace impl

}  // namespace morvalen
