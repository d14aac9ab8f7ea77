#pragma once

#include <array>
#include <string_view>

#include "state/StateEnums.h"

// Display names of the numbered choices that a render state stores, each names list aligned
// index by index with the values beside it.
namespace morvalen::Settings::Main {

namespace Expand::colorMode {
inline constexpr std::array<MVLN_BlendingMode, 2> list{MVLN_BlendingMode_Normal, MVLN_BlendingMode_Luma};
inline constexpr std::array<std::string_view, 2> names{"Normal", "Luma"};
}  // namespace Expand::colorMode

namespace Export {
inline constexpr std::array<CLutCubeOutput::Options::Resolution, 2> list{CLutCubeOutput::Options::Small,
                                                                         CLutCubeOutput::Options::Normal};
inline constexpr std::array<std::string_view, 2> names{"Small (17x17x17)", "Normal (33x33x33)"};
}  // namespace Export

namespace ColorChecker {
// The reference charts in the order of the colour-checker list: 140, 96 and 24 patches.
inline constexpr std::array<std::string_view, 3> names{"SG140, R0 (Vatro Lab)", "SG96, R0 (Vatro Lab)",
                                                       "CC24 Passport"};
}  // namespace ColorChecker

}  // namespace morvalen::Settings::Main
