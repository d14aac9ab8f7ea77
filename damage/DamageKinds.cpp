/*
 * Defines the built-in damage kinds as constant-initialised records; dust and hairs keep every
 * DamageType default.
 */
#include "damage/DamageKinds.h"

namespace morvalen::impl {

using DamageType = states::FilmDamage::DamageType;

constinit const DamageType dust{.name = "Dust", .id = "dust"};

// Scratches draw without warp or rotation, and default to fewer and smaller patches.
constinit const DamageType scratches{
    .name = "Scratches",
    .id = "scratches",
    .warp_enabled = false,
    .rotation_enabled = false,
    .amount = {2, 0, 128, {0, 128}},
    .size_balance = {25, 0, 100, {0, 1}},
    .scale = {20, 0, 100, {0, 1}},
};

constinit const DamageType hairs{.name = "Hairs", .id = "hairs"};

}  // namespace morvalen::impl
