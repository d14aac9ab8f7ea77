/*
 * Draws one dust patch on a square grey canvas. paint_dust picks the shape with a single uniform
 * draw: a speck half the time, a fibre three times in ten, otherwise a clump. Specks and clump
 * grains are polygons from speck_outline, filled and shaded by draw_speck. Fibres are built with
 * strand_path, placed with fit_into and turned into strokes by dress_strand. Every helper draws
 * from the same Random in a fixed order, so adding, removing or reordering a draw changes the
 * picture a given seed produces.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "damage/images/generator/Painters.h"
#include "damage/images/generator/Strand.h"

namespace morvalen::patchgen {

namespace {

// An irregular rounded outline: a radius that swells and dents with a few low harmonics and a
// little roughness, stretched along a random axis.
std::vector<Point> speck_outline(Point centre, double radius, Random& random) {
  // Harmonic k swells the radius (k + 2) times per turn, with an amplitude of at most 0.3 / (k +
  // 1). The first harmonic gives two lobes of up to 0.3, and the fifth gives six lobes of up to
  // 0.06.
  constexpr int kCorners = 32;
  constexpr int kHarmonics = 5;
  double amplitude[kHarmonics];
  double phase[kHarmonics];
  for (int k = 0; k < kHarmonics; ++k) {
    amplitude[k] = random.uniform(0.0, 0.3 / (k + 1));
    phase[k] = random.uniform(0.0, 2.0 * kPi);
  }
  // The outline is squeezed across a random axis to between 0.65 and 1 of its width. Angles in [0,
  // pi) cover every axis because the axis's sign does not matter.
  const double stretch = random.uniform(0.65, 1.0);
  const Point axis = direction(random.uniform(0.0, kPi));
  const Point across{-axis.y, axis.x};

  std::vector<Point> outline;
  outline.reserve(kCorners);
  for (int i = 0; i < kCorners; ++i) {
    const double angle = 2.0 * kPi * i / kCorners;
    // The radius factor is 1 with ±0.07 of roughness per corner plus the harmonics. Their
    // amplitudes add up to at most 0.685, so the factor stays between about 0.25 and 1.75 and the
    // outline never folds through the centre.
    double r = 1.0 + random.uniform(-0.07, 0.07);
    for (int k = 0; k < kHarmonics; ++k) r += amplitude[k] * sine((k + 2) * angle + phase[k]);
    const Point unit = direction(angle) * (radius * r);
    // Splits the offset into its parts along and across the axis, and scales only the part across
    // it by `stretch`.
    outline.push_back(centre + axis * dot(unit, axis) + across * (stretch * dot(unit, across)));
  }
  return outline;
}

// Fills a speck, dense throughout, with a slight unevenness of brightness where light scatters
// through a grain.
void draw_speck(GreyCanvas& canvas, Point centre, double radius, double intensity, Random& random) {
  const auto outline = speck_outline(centre, radius, random);
  // The phase of each plane wave advances 1 to 2.5 radians per radius of distance. Across a whole
  // speck the texture therefore changes by less than one full cycle and reads as shading, not
  // stripes.
  const Point wave_a = direction(random.uniform(0.0, 2.0 * kPi)) * (random.uniform(1.0, 2.5) / radius);
  const Point wave_b = direction(random.uniform(0.0, 2.0 * kPi)) * (random.uniform(1.0, 2.5) / radius);
  const double phase_a = random.uniform(0.0, 2.0 * kPi);
  const double phase_b = random.uniform(0.0, 2.0 * kPi);
  canvas.fill(outline, [&](Point p) {
    const double texture = 0.5 * (sine(dot(p, wave_a) + phase_a) + sine(dot(p, wave_b) + phase_b));
    // The texture lies in [-1, 1], so the brightness stays between 0.88 and 1.0 of `intensity`.
    return intensity * (0.94 + 0.06 * texture);
  });
}

// A random point at least `keep_off` away from every edge of a square of `size`.
Point somewhere(int size, double keep_off, Random& random) {
  // Capping `low` at half the side and keeping `high` at least `low` copes with a `keep_off` too
  // large for the square. For example, size 16 with keep_off 10 gives low 8 and high 8, so the
  // point is the centre (8, 8).
  const double low = std::min(keep_off, 0.5 * size);
  const double high = std::max(low, size - keep_off);
  return {random.uniform(low, high), random.uniform(low, high)};
}

void paint_speck(GreyCanvas& canvas, int size, double margin, Random& random) {
  // The radius is 9–17% of the side, but at least 0.9 pixel: 1.44 to 2.72 on a 16-pixel patch. The
  // centre stays margin + 1.3 radii away from each edge.
  const double radius = std::max(0.9, size * random.uniform(0.09, 0.17));
  const Point centre = somewhere(size, margin + 1.3 * radius, random);
  draw_speck(canvas, centre, radius, random.uniform(0.8, 1.0), random);
  // Zero to three crumbs are drawn, each 15–40% of the speck's radius and 1.3 to 2.2 radii from
  // its centre. A crumb closer than margin + r to an edge is skipped, not moved, so fewer crumbs
  // may appear.
  for (int crumbs = random.integer(0, 3); crumbs > 0; --crumbs) {
    const double r = std::max(0.5, radius * random.uniform(0.15, 0.4));
    const Point at = centre + direction(random.uniform(0.0, 2.0 * kPi)) * (radius * random.uniform(1.3, 2.2));
    if (at.x < margin + r || at.y < margin + r || at.x > size - margin - r || at.y > size - margin - r) continue;
    draw_speck(canvas, at, r, random.uniform(0.5, 0.9), random);
  }
}

void paint_fibre(GreyCanvas& canvas, int size, double margin, Random& random) {
  // The length is 45–85% of the side. fit_into only ever shrinks a path, so a strongly bent fibre
  // may end up smaller than this.
  const StrandShape shape{.length = size * random.uniform(0.45, 0.85),
                          .bend = random.uniform(-2.5, 2.5),
                          .wiggle = random.uniform(0.2, 0.8),
                          .max_cycles = 4.0,
                          .kinks = random.integer(0, 2)};
  const StrandLook look{.half_width = std::max(0.45, size * random.uniform(0.015, 0.03)),
                        .intensity = random.uniform(0.8, 1.0),
                        .taper = random.uniform(0.05, 0.2)};
  // The fibre is placed inside the square inset by the margin plus its half-width.
  const double keep_off = margin + look.half_width;
  const Box area{keep_off, keep_off, size - keep_off, size - keep_off};

  auto path = strand_path(shape, random);
  fit_into(path, area, random);
  canvas.stroke(dress_strand(path, look, random));

  // A frayed end: a thinner, shorter strand branching off the fibre.
  if (random.chance(0.35)) {
    // The branch starts at any point of the placed fibre, ends included. Its points are shifted
    // there and then clamped into the same inset square, which flattens against the border any
    // part that would leave it, instead of rescaling the branch.
    const Point start = path[static_cast<std::size_t>(random.integer(0, static_cast<int>(path.size()) - 1))];
    const StrandShape twig{.length = shape.length * random.uniform(0.15, 0.35),
                           .bend = random.uniform(-1.5, 1.5),
                           .wiggle = 0.3,
                           .max_cycles = 2.0};
    auto branch = strand_path(twig, random);
    for (Point& p : branch) {
      p = start + p;
      p.x = std::clamp(p.x, keep_off, size - keep_off);
      p.y = std::clamp(p.y, keep_off, size - keep_off);
    }
    // The braced values fill StrandLook positionally: 60% of the width, 80% of the brightness and
    // a taper of 0.3.
    canvas.stroke(dress_strand(branch, {look.half_width * 0.6, look.intensity * 0.8, 0.3}, random));
  }
}

void paint_clump(GreyCanvas& canvas, int size, double margin, Random& random) {
  // A clump is 3 to 7 grains scattered within `spread` (10–20% of the side) of a centre. Taking
  // the square root of the uniform spreads them evenly over the disc rather than crowding them at
  // its middle. The centre keeps off the edges by margin + spread + `largest`, the largest grain
  // radius.
  const double spread = size * random.uniform(0.1, 0.2);
  const double largest = std::max(0.7, size * 0.09);
  const Point centre = somewhere(size, margin + spread + largest, random);
  for (int grains = random.integer(3, 7); grains > 0; --grains) {
    const double r = std::max(0.6, size * random.uniform(0.04, 0.09));
    const Point at = centre + direction(random.uniform(0.0, 2.0 * kPi)) * (spread * std::sqrt(random.uniform()));
    draw_speck(canvas, at, r, random.uniform(0.6, 1.0), random);
  }
}

}  // namespace

GreyCanvas paint_dust(int size, Random& random) {
  // Softness grows with the side: 1.0625 for a 16-pixel patch, 1.5 for a 128-pixel one.
  GreyCanvas canvas(size, size, 1.0 + size / 256.0);
  const double margin = std::max(1.0, size * 0.05);
  const double kind = random.uniform();
  if (kind < 0.5) {
    paint_speck(canvas, size, margin, random);
  } else if (kind < 0.8) {
    paint_fibre(canvas, size, margin, random);
  } else {
    paint_clump(canvas, size, margin, random);
  }
  return canvas;
}

}  // namespace morvalen::patchgen
