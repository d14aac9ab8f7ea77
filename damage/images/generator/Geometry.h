#pragma once

#include <algorithm>
#include <cmath>

// Plane geometry for drawing the patch images. The trigonometry is our own polynomial so that
// the pictures do not change with the C library's implementation of sin and cos; everything
// else is plain IEEE arithmetic (and sqrt), which every build rounds alike.
namespace morvalen::patchgen {

inline constexpr double kPi = 3.14159265358979323846;

// sin(x) to about 1e-11: reduced to [-pi/2, pi/2], then a Taylor polynomial of degree 15.
inline double sine(double x) {
  double r = x - 2.0 * kPi * std::nearbyint(x / (2.0 * kPi));
  if (r > 0.5 * kPi) r = kPi - r;
  if (r < -0.5 * kPi) r = -kPi - r;
  const double r2 = r * r;
  double term = r;
  double sum = r;
  for (int n = 1; n <= 7; ++n) {
    term = -term * r2 / static_cast<double>((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

inline double cosine(double x) { return sine(x + 0.5 * kPi); }

inline double lerp(double a, double b, double t) { return a + (b - a) * t; }

inline double smoothstep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

struct Point {
  double x = 0.0;
  double y = 0.0;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline double length(Point a) { return std::sqrt(dot(a, a)); }
inline Point direction(double angle) { return {cosine(angle), sine(angle)}; }

// An axis-aligned box.
struct Box {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

}  // namespace morvalen::patchgen
