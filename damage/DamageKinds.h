#pragma once

#include "damage/FilmDamage.h"

namespace morvalen::impl {

// The three built-in damage kinds, process-wide constants. They are constant-initialised, so
// they hold their values before any other static initialiser runs.
extern const states::FilmDamage::DamageType dust;
extern const states::FilmDamage::DamageType scratches;
extern const states::FilmDamage::DamageType hairs;

}  // namespace morvalen::impl
