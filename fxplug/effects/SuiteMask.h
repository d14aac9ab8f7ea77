#pragma once

#include <cstdint>

namespace morvalen::plugin {

// Effect groups, as bits of a mask.
enum Group : std::uint32_t {
  FilmUndula = 0x4000,
  GateWeave = 0x8000,
};

}  // namespace morvalen::plugin

namespace morvalen::fxplug {

// The masks a suite hands to each of its effects: the suite's groups, the groups whose
// "Enabled" checkbox starts on, and a third mask that nothing reads.
struct SuiteMask {
  plugin::Group group_mask;
  plugin::Group enabled_mask;
  plugin::Group third_mask;
};

}  // namespace morvalen::fxplug
