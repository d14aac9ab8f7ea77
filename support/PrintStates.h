#pragma once

#include <cstdint>

#include "state/State.h"

namespace morvalen::test {

// The print settings a test or a probe varies, as the sliders give them; the rest of the state
// stays at its defaults.
struct PrintSettings {
  float exposure = 0.0f;
  float tonal_contrast = 0.0f;  // slider value in [−50, 50]
  float color_density = 0.0f;   // slider value in [−100, 100]
  bool emulation = false;
  float print_density = 4.0f;
  std::int32_t model = 200;
};

inline State print_state(const PrintSettings& s) {
  State state;
  state.print_options.exposure = s.exposure;
  state.print_options.tonal_contrast.value = s.tonal_contrast;
  state.print_options.color_density.value = s.color_density;
  state.print_options.print_film_emulation = s.emulation;
  state.print_options.print_density = s.print_density;
  state.print_options.print_model = MVLN_PrintExposureModel{s.model};
  return state;
}

}  // namespace morvalen::test
