/*
 * Draws one hair patch: a main strand at full width and brightness 0.85–1. In 15% of patches a
 * second strand follows, at 0.7 of the width and 0.45–0.8 brightness. Each strand runs
 * strand_path, fit_into and dress_strand in that order, all drawing from the shared Random.
 */
#include <algorithm>

#include "damage/images/generator/Painters.h"
#include "damage/images/generator/Strand.h"

namespace morvalen::patchgen {

namespace {

void paint_strand(GreyCanvas& canvas, int size, double width_factor, double intensity, Random& random) {
  // Mostly gentle arcs and S-curves; now and then a curl: a tail that winds ever tighter, a
  // spiral rather than a ring.
  const bool curl = random.chance(0.12);
  // The length is 1 to 2 times the side, so fit_into usually shrinks the path. A curl turns
  // 4.5–6.5 radians, and gather 0.7–1 moves most of that turning toward the tail. Other hairs bend
  // by at most pi, spread evenly.
  const StrandShape shape{.length = size * random.uniform(1.0, 2.0),
                          .bend = curl ? random.sign() * random.uniform(4.5, 6.5) : random.uniform(-kPi, kPi),
                          .gather = curl ? random.uniform(0.7, 1.0) : 0.0,
                          .wiggle = random.uniform(curl ? 0.4 : 0.2, 0.9),
                          .max_cycles = 3.0};
  const StrandLook look{.half_width = std::max(0.45, size * width_factor * random.uniform(0.016, 0.026)),
                        .intensity = intensity,
                        .taper = random.uniform(0.04, 0.15)};
  // The inset is the margin (3% of the side, at least 1), the half-width and one more pixel. For
  // size 64 the half-width is 1.02–1.66, so the inset is about 3.9 to 4.6.
  const double keep_off = std::max(1.0, size * 0.03) + look.half_width + 1.0;
  auto path = strand_path(shape, random);
  fit_into(path, {keep_off, keep_off, size - keep_off, size - keep_off}, random);
  canvas.stroke(dress_strand(path, look, random));
}

}  // namespace

GreyCanvas paint_hair(int size, Random& random) {
  GreyCanvas canvas(size, size, 1.0 + size / 256.0);
  paint_strand(canvas, size, 1.0, random.uniform(0.85, 1.0), random);
  if (random.chance(0.15)) paint_strand(canvas, size, 0.7, random.uniform(0.45, 0.8), random);
  return canvas;
}

}  // namespace morvalen::patchgen
