#pragma once

#include <string>

namespace morvalen::processor {

// Settings of the analysis overlays that a caller hands to the frame filter. The post chain
// keeps no use for them yet; the host passes them empty.
struct OverlaySettings {
  std::string text;
};

}  // namespace morvalen::processor
