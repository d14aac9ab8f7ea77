#include "damage/FilmDamage.h"

#include "damage/PatchBundleStore.h"

namespace morvalen::states {

// The built-in bundles' kinds, in the repository's order, taken from the definitions the
// repository builds its bundles from. The repository itself is not built here: that would
// decode every embedded image for the first default render state.
FilmDamage::FilmDamage() {
  for (const auto& definition : impl::patch_bundle_store()) damage_types.push_back(definition.damage_type);
}

FilmDamage::FilmDamage(const FilmDamage& other) : FilmDamage(NoDamageTypes{}) { *this = other; }

FilmDamage& FilmDamage::operator=(const FilmDamage& other) {
  if (this == &other) return *this;
  std::scoped_lock locks(mutex, other.mutex);
  include = other.include;
  enabled = other.enabled;
  period = other.period;
  length = other.length;
  period_jitter = other.period_jitter;
  opacity = other.opacity;
  chromaticity = other.chromaticity;
  total_amount = other.total_amount;
  damage_types = other.damage_types;
  return *this;
}

const std::vector<FilmDamage::DamageType>& FilmDamage::get_damage_types() const {
  std::scoped_lock lock(mutex);
  return damage_types;
}

void FilmDamage::set_damage_type(const DamageType& type) {
  std::scoped_lock lock(mutex);
  for (auto& entry : damage_types) {
    if (entry.id == type.id) {
      entry = type;
      return;
    }
  }
  damage_types.push_back(type);
}

}  // namespace morvalen::states
