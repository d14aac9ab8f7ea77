#pragma once

#include <vector>

#include "damage/images/generator/GreyCanvas.h"
#include "damage/images/generator/Random.h"

namespace morvalen::patchgen {

// How a thin strand (a hair, a fibre) curves.
struct StrandShape {
  double length = 100.0;    // along the strand, in pixels
  double bend = 0.0;        // turning from end to end, in radians
  double gather = 0.0;      // 0 turns steadily; towards 1 the turning gathers at the end (a curl)
  double wiggle = 0.0;      // amplitude of the heading's slow oscillations, in radians
  double max_cycles = 2.0;  // fastest oscillation, in cycles over the whole length
  int kinks = 0;            // sudden small changes of heading
};

// How a strand is drawn along its path.
struct StrandLook {
  double half_width = 1.0;
  double intensity = 1.0;
  double taper = 0.1;  // share of the length at each end over which it thins out
};

// The centre line of a strand, starting at the origin in a random direction, with a point
// about every 1.25 pixels.
std::vector<Point> strand_path(const StrandShape& shape, Random& random);

// Scales `points` down (never up) until they fit into `area`, then moves them to a random place
// inside it.
void fit_into(std::vector<Point>& points, const Box& area, Random& random);

// The stroke of a strand along `path`: thinner and dimmer towards both ends, with a slow random
// swell of width and brightness along it.
std::vector<StrokePoint> dress_strand(const std::vector<Point>& path, const StrandLook& look, Random& random);

}  // namespace morvalen::patchgen
