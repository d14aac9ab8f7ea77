#pragma once

#include <cstdint>

namespace morvalen::fxplug::sdk {

// A pixel rectangle of an image: the left and bottom edges inside it, the right and top edges
// just past it.
struct FxRect {
  std::int32_t left = 0;
  std::int32_t bottom = 0;
  std::int32_t right = 0;
  std::int32_t top = 0;

  friend bool operator==(const FxRect&, const FxRect&) = default;
};

}  // namespace morvalen::fxplug::sdk
