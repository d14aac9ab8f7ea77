#pragma once

#include <array>
#include <functional>

#include "damage/FilmDamage.h"

namespace morvalen::impl {

// The three built-in damage kinds, process-wide constants. They are constant-initialised, so
// they hold their values before any other static initialiser runs.
extern const states::FilmDamage::DamageType dust;
extern const states::FilmDamage::DamageType scratches;
extern const states::FilmDamage::DamageType hairs;

// The built-in kinds in the order of the patch repository's bundles: dust, hairs, scratches.
const std::array<std::reference_wrapper<const states::FilmDamage::DamageType>, 3>& builtin_damage_types();

}  // namespace morvalen::impl
