/*
 * Draws one scratch patch: a main near-vertical line over almost the whole height, then zero, one
 * or two companions derived from it, with chances of 60%, 28% and 12%. draw_line samples each line
 * about every two pixels into StrokePoints. Position, width and brightness come from slow sines,
 * faded ends and optional breaks, and the points are stroked in one call.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "damage/images/generator/Painters.h"

namespace morvalen::patchgen {

namespace {

// One scratch line from `top` to `bottom`, near the column `x`, drifting by `drift` over its
// length and wandering slowly side to side.
struct ScratchLine {
  double x = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  double drift = 0.0;
  double half_width = 1.0;
  double intensity = 1.0;
};

// A smooth bump that is 1 inside [centre - half, centre + half] and falls to 0 over `edge`.
double gap(double y, double centre, double half, double edge) {
  // Example: with centre 0.5, half 0.01 and edge 0.01, t = 0.505 gives 1, t = 0.515 gives 0.5 and
  // t = 0.53 gives 0.
  return 1.0 - smoothstep(half, half + edge, std::abs(y - centre));
}

void draw_line(GreyCanvas& canvas, const ScratchLine& line, Random& random) {
  const double length = line.bottom - line.top;
  // The wander is 0.4–2% of the width: 0.51 to 2.56 pixels at width 128. Each of the two sines
  // adds up to half of it.
  const double wander = canvas.width() * random.uniform(0.004, 0.02);
  double cycles[2];
  double phases[2];
  for (int k = 0; k < 2; ++k) {
    cycles[k] = random.uniform(0.4, 3.0);
    phases[k] = random.uniform(0.0, 2.0 * kPi);
  }
  const double rough_cycles = random.uniform(10.0, 30.0);
  const double rough_phase = random.uniform(0.0, 2.0 * kPi);
  const double fade = random.uniform(0.03, 0.1);
  const double flicker_cycles = random.uniform(1.0, 6.0);
  const double flicker_phase = random.uniform(0.0, 2.0 * kPi);

  struct Break {
    double centre, half, edge;
  };
  std::vector<Break> breaks;
  if (random.chance(0.35)) {
    // 35% of lines get 1 to 3 breaks centred between 15% and 85% of the length. Their half-length
    // and edge are fractions of t, not pixels.
    for (int n = random.integer(1, 3); n > 0; --n) {
      breaks.push_back({random.uniform(0.15, 0.85), random.uniform(0.004, 0.025), random.uniform(0.005, 0.02)});
    }
  }

  // One step per two pixels of length, with at least 2 steps; a length of 500 gives 250 steps and
  // 251 points.
  const int steps = std::max(2, static_cast<int>(std::ceil(length / 2.0)));
  std::vector<StrokePoint> path;
  path.reserve(static_cast<std::size_t>(steps) + 1);
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    // The drift is linear and zero at t = 0.5, so line.x is the midpoint's column. A 0.25-pixel
    // roughness at 10–30 cycles is added on top.
    double x = line.x + line.drift * (t - 0.5) + 0.25 * sine(2.0 * kPi * rough_cycles * t + rough_phase);
    for (int k = 0; k < 2; ++k) x += 0.5 * wander * sine(2.0 * kPi * cycles[k] * t + phases[k]);
    // `ends` is 0 at both tips and 1 once t is more than `fade` (3–10% of the length) from either
    // of them.
    const double ends = smoothstep(0.0, fade, t) * smoothstep(0.0, fade, 1.0 - t);
    double open = 1.0;  // 0 inside a break, where the grit lifted off the film
    // Each break's factor is multiplied in, so overlapping breaks combine.
    for (const Break& b : breaks) open *= 1.0 - gap(t, b.centre, b.half, b.edge);
    const double brightness =
        line.intensity * open * (0.5 + 0.5 * ends) * (0.9 + 0.1 * sine(2.0 * kPi * flicker_cycles * t + flicker_phase));
    // At the tips the width drops to half, and inside a break to 30%. There the brightness is 0,
    // so nothing is drawn whatever the width.
    const double half_width = line.half_width * (0.5 + 0.5 * ends) * (0.3 + 0.7 * open);
    path.push_back({{x, line.top + length * t}, half_width, brightness});
  }
  canvas.stroke(path);
}

}  // namespace

GreyCanvas paint_scratch(int width, int height, Random& random) {
  GreyCanvas canvas(width, height, 1.0 + width / 256.0);
  // The main line is centred in the middle 30% of the width and starts within the top 6% and ends
  // within the bottom 6%. Its half-width is 2.5–4% of the width: 3.2 to 5.12 at width 128.
  const ScratchLine main_line{.x = width * random.uniform(0.35, 0.65),
                              .top = height * random.uniform(0.0, 0.06),
                              .bottom = height * random.uniform(0.94, 1.0),
                              .drift = width * random.uniform(-0.08, 0.08),
                              .half_width = std::max(0.45, width * random.uniform(0.025, 0.04)),
                              .intensity = random.uniform(0.8, 1.0)};
  draw_line(canvas, main_line, random);

  // Companions: fainter, thinner and shorter lines that the same grit left beside the first.
  const double pick = random.uniform();
  // Thresholds of 0.6 and 0.88 on one uniform give 0, 1 or 2 companions with chances of 60%, 28%
  // and 12%.
  for (int companions = pick < 0.6 ? 0 : pick < 0.88 ? 1 : 2; companions > 0; --companions) {
    ScratchLine line = main_line;
    line.x += random.sign() * width * random.uniform(0.04, 0.18);
    // A companion starts in the upper half of the main line's span and ends between halfway and
    // all the way from there to the main bottom. It therefore lies within the main span and is
    // shorter.
    line.top = lerp(main_line.top, main_line.bottom, random.uniform(0.0, 0.5));
    line.bottom = lerp(line.top, main_line.bottom, random.uniform(0.5, 1.0));
    line.drift *= random.uniform(0.6, 1.2);
    line.half_width = std::max(0.45, main_line.half_width * random.uniform(0.3, 0.6));
    line.intensity = main_line.intensity * random.uniform(0.35, 0.75);
    draw_line(canvas, line, random);
  }
  return canvas;
}

}  // namespace morvalen::patchgen
