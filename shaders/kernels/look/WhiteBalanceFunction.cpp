// "kernel_white_balance": a von Kries adaptation in Bradford cone space, in linear light,
//   light' = M · light,  M = RGB←XYZ · B⁻¹ · diag(B·W_ref / B·W_src) · B · XYZ←RGB,
// with B the Bradford matrix and Rec.709 primaries. W_ref is the Planckian white of 6504 K;
// W_src, the white the picture is taken to have been lit by, lies on the Planckian locus at
// 10^6 / (10^6 / 6504 − 100 · temperature) K (±80 mired at the slider's ends, Krystek's
// approximation of the locus in CIE 1960 uv) and 0.02 · tint away from it along the normal
// towards green. A positive temperature takes the source white as bluer, so adapting it to
// neutral warms the picture; a positive tint takes it as greener and turns the picture magenta.
// At temperature 0 and tint 0 both whites are one point, M is the identity and the source is
// copied unchanged.
#include <array>
#include <cmath>

#include "shaders/abi/kernels/look/WhiteBalance.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/LightPlanes.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/Lanes.h"
#include "shaders/runtime/Matrix3.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::white_balance;

using Matrix = std::array<double, 9>;  // row by row
using Vector3 = std::array<double, 3>;

Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix c{};
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 3; ++i) c[r * 3 + k] += a[r * 3 + i] * b[i * 3 + k];
    }
  }
  return c;
}

Vector3 times(const Matrix& m, const Vector3& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// The inverse of a row-major matrix. Read as column-major it is the transpose, whose inverse is
// the transposed inverse.
Matrix inverse(const Matrix& m) {
  const auto result = invert_column_major3(m.data());
  Matrix t{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) t[r * 3 + c] = (*result)[c * 3 + r];
  }
  return t;
}

constexpr Matrix bradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
constexpr Matrix xyz_from_rec709 = {0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                                    0.0721750, 0.0193339, 0.1191920, 0.9503041};

constexpr double reference_kelvin = 6504.0;
constexpr double mired_per_temperature = 100.0;
constexpr double uv_per_tint = 0.02;

struct Uv {
  double u, v;
};

// Krystek (1985): the Planckian locus in CIE 1960 uv, 1000 K to 15000 K.
Uv planckian(double t) {
  return {
      (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) / (1.0 + 8.42420235e-4 * t + 7.08145163e-7 * t * t),
      (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) / (1.0 - 2.89741816e-5 * t + 1.61456053e-7 * t * t)};
}

// The white of a temperature setting and a tint, as XYZ with Y = 1.
Vector3 white(double temperature, double tint) {
  const double kelvin = 1e6 / (1e6 / reference_kelvin - mired_per_temperature * temperature);
  Uv uv = planckian(kelvin);
  if (tint != 0.0) {
    const Uv ahead = planckian(kelvin + 1.0);
    const Uv behind = planckian(kelvin - 1.0);
    double nu = behind.v - ahead.v;  // perpendicular to the locus
    double nv = ahead.u - behind.u;
    if (nv < 0.0) {
      nu = -nu;
      nv = -nv;
    }
    const double length = std::hypot(nu, nv);
    uv = {uv.u + uv_per_tint * tint * nu / length, uv.v + uv_per_tint * tint * nv / length};
  }
  const double d = 2.0 * uv.u - 8.0 * uv.v + 4.0;
  const double x = 3.0 * uv.u / d;
  const double y = 2.0 * uv.v / d;
  return {x / y, 1.0, (1.0 - x - y) / y};
}

class WhiteBalance : private PixelFunction {
public:
  static constexpr const auto& arguments = contract::arguments;

  WhiteBalance(const Arguments& args, const Grid& grid) : PixelFunction(args, grid) {
    const double temperature = setting(args.value<float>(contract::temperature), -0.8f, 0.8f, 0.0f);
    const double tint = setting(args.value<float>(contract::tint), -0.8f, 0.8f, 0.0f);
    const Vector3 source_cone = times(bradford, white(temperature, tint));
    const Vector3 reference_cone = times(bradford, white(0.0, 0.0));
    Matrix gains{};
    for (int i = 0; i < 3; ++i) gains[i * 4] = reference_cone[i] / source_cone[i];
    identity_ = gains[0] == 1.0 && gains[4] == 1.0 && gains[8] == 1.0;
    const Matrix adapt = multiply(inverse(bradford), multiply(gains, bradford));
    const Matrix m = multiply(inverse(xyz_from_rec709), multiply(adapt, xyz_from_rec709));
    for (int i = 0; i < 9; ++i) m_[i] = static_cast<float>(m[i]);
  }

  void operator()(RowRange rows) const {
    if (identity_) {
      copy_rows(rows);
      return;
    }
    transform_light_planes(rows, [this](auto& p) {
      using V = decltype(p.r);
      const auto row = [&p](const float* w) {
        return lanes::splat<V>(w[0]) * p.r + lanes::splat<V>(w[1]) * p.g + lanes::splat<V>(w[2]) * p.b;
      };
      const V r = row(m_), g = row(m_ + 3), b = row(m_ + 6);
      p.r = r, p.g = g, p.b = b;
    });
  }

private:
  float m_[9];
  bool identity_;
};

}  // namespace

constinit const FunctionEntry kernel_white_balance = function_entry<WhiteBalance>(contract::name);

}  // namespace morvalen::shaders
