/*
 * Builds strands in three steps called in order. strand_path walks from the origin in equal steps
 * along a changing heading, fit_into scales and moves the path into a box, and dress_strand turns
 * it into StrokePoints with tapered ends and slow changes of width and brightness. Wave supplies
 * those slow changes, and building one takes nine numbers from the Random.
 */
#include "damage/images/generator/Strand.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace morvalen::patchgen {

namespace {

// The target step in pixels; the actual step is length / steps, which never exceeds it.
constexpr double kStep = 1.25;

// A slow random wave over t in [0, 1]: three sines of random frequency and phase, about -1..1.
class Wave {
public:
  Wave(double max_cycles, Random& random) {
    for (auto& part : parts_) {
      // The frequency runs from 0.3 up to max_cycles (treated as at least 0.4). The weights are
      // then normalised to sum to 1, so the wave stays within ±1.
      part.cycles = random.uniform(0.3, std::max(0.4, max_cycles));
      part.phase = random.uniform(0.0, 2.0 * kPi);
      part.weight = random.uniform(0.3, 1.0);
    }
    double total = 0.0;
    for (const auto& part : parts_) total += part.weight;
    for (auto& part : parts_) part.weight /= total;
  }

  double operator()(double t) const {
    double sum = 0.0;
    for (const auto& part : parts_) sum += part.weight * sine(2.0 * kPi * part.cycles * t + part.phase);
    return sum;
  }

private:
  struct Part {
    double cycles = 1.0;
    double phase = 0.0;
    double weight = 1.0;
  };
  Part parts_[3];
};

}  // namespace

std::vector<Point> strand_path(const StrandShape& shape, Random& random) {
  // A length of 100 gives 80 steps of 1.25. A length of 1 gives 2 steps of 0.5.
  const int steps = std::max(2, static_cast<int>(std::ceil(shape.length / kStep)));
  const Wave wave(shape.max_cycles, random);
  const double heading0 = random.uniform(0.0, 2.0 * kPi);

  std::vector<std::pair<double, double>> kinks;  // (where along the strand, turn)
  for (int i = 0; i < shape.kinks; ++i) {
    kinks.emplace_back(random.uniform(0.15, 0.85), random.sign() * random.uniform(0.3, 0.9));
  }

  std::vector<Point> points;
  points.reserve(static_cast<std::size_t>(steps) + 1);
  Point at{};
  points.push_back(at);
  for (int i = 1; i <= steps; ++i) {
    // The heading is sampled at the middle of each step.
    const double t = (i - 0.5) / steps;
    // Gather 0 spreads the bend evenly. Gather 1 follows t³, so at t = 0.5 only an eighth of the
    // bend has been made.
    const double turned = lerp(t, t * t * t, shape.gather);
    double heading = heading0 + shape.bend * turned + shape.wiggle * wave(t);
    for (const auto& [where, turn] : kinks) {
      // From its position on, each kink adds its turn to every later step, making a sudden corner.
      if (t > where) heading += turn;
    }
    at = at + direction(heading) * (shape.length / steps);
    points.push_back(at);
  }
  return points;
}

void fit_into(std::vector<Point>& points, const Box& area, Random& random) {
  Box box{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
          std::numeric_limits<double>::lowest()};
  for (const Point p : points) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x);
    box.bottom = std::max(box.bottom, p.y);
  }
  // The scale never exceeds 1, so paths only shrink. The 1e-9 floor covers a straight horizontal
  // or vertical path. For example, a 200×50 path fitted into a 100×100 area gets scale 0.5 and is
  // placed at the left edge, with a random vertical offset of 0 to 75.
  const double scale =
      std::min({1.0, area.width() / std::max(box.width(), 1e-9), area.height() / std::max(box.height(), 1e-9)});
  const Point offset{area.left + random.uniform() * (area.width() - box.width() * scale),
                     area.top + random.uniform() * (area.height() - box.height() * scale)};
  for (Point& p : points) p = offset + (p - Point{box.left, box.top}) * scale;
}

std::vector<StrokePoint> dress_strand(const std::vector<Point>& path, const StrandLook& look, Random& random) {
  const Wave swell(4.0, random);
  const Wave shimmer(6.0, random);
  std::vector<StrokePoint> stroke;
  stroke.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // t runs from 0 to 1 over the points. strand_path always returns at least three points, so the
    // divisor is at least 2.
    const double t = static_cast<double>(i) / static_cast<double>(path.size() - 1);
    // `ends` rises from 0 over the taper fraction at each tip. The width goes from 35% at the tips
    // to full, times a swell of 0.85 to 1.15. The brightness goes from 50% to full, times a
    // shimmer of 0.7 to 1.0.
    const double ends = smoothstep(0.0, look.taper, t) * smoothstep(0.0, look.taper, 1.0 - t);
    stroke.push_back({path[i], look.half_width * (0.35 + 0.65 * ends) * (1.0 + 0.15 * swell(t)),
                      look.intensity * (0.5 + 0.5 * ends) * (0.85 + 0.15 * shimmer(t))});
  }
  return stroke;
}

}  // namespace morvalen::patchgen
