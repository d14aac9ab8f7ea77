#pragma once

#include "kernels/overlay/images/generator/RgbaCanvas.h"

// The false-colour legend: a grey ramp bar and, beside it on its left, a panel with ticks and
// the labels of the levels 0, 50 and 109, each on a transparent 3840 × 2160 canvas of its own.
// The ramp runs from white at the top to black at the bottom; a level L of 0 to 109 sits where
// the ramp's grey is L / 109 of white, which is where the false-colour monitor shows that level.
namespace morvalen::legendgen {

RgbaCanvas draw_gradient();
RgbaCanvas draw_scale();

}  // namespace morvalen::legendgen
