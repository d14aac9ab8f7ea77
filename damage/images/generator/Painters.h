#pragma once

#include "damage/images/generator/GreyCanvas.h"
#include "damage/images/generator/Random.h"

// The three kinds of film damage, each drawn as light grey shapes on black, centred with a
// margin so that nothing is cut off at the patch's edge (scratches fade out before it).
namespace morvalen::patchgen {

// Dust on a square patch: an irregular speck with a few crumbs, a small fibre, or a clump of
// grains.
GreyCanvas paint_dust(int size, Random& random);

// A hair on a square patch: a thin, tapering, gently curved strand; sometimes two.
GreyCanvas paint_hair(int size, Random& random);

// A scratch on a portrait patch: a long thin line close to vertical that wanders a little,
// sometimes broken, sometimes with fainter companions beside it.
GreyCanvas paint_scratch(int width, int height, Random& random);

}  // namespace morvalen::patchgen
