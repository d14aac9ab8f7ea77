// "kernel_warp": the source (0) drawn through the perspective matrix M (index 2: nine floats,
// column by column) that maps source positions to destination positions, both in normalised
// coordinates (u, v, 1). The destination texel with centre q = ((x + 0.5) / W, (y + 0.5) / H, 1)
// takes the bilinear sample of the source at p = (M⁻¹q).uv / (M⁻¹q).w; where p lies outside
// [0, 1]², or (M⁻¹q).w ≤ 0, it is (0, 0, 0, 0), and so is every texel when M is singular.
#include <array>
#include <cmath>
#include <stdexcept>

#include "shaders/ComputeFunction.h"
#include "shaders/Registry.h"
#include "shaders/RowChunks.h"
#include "shaders/Sampler.h"

namespace morvalen::shaders {

namespace {

class Warp : private RowChunkFunction {
public:
  static constexpr ArgumentInfo arguments[] = {{"source", 0, ArgumentType::texture},
                                               {"destination", 1, ArgumentType::texture},
                                               {"matrix", 2, ArgumentType::buffer}};

  Warp(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid) {
    const auto m = args.buffer<const float>(2);
    if (m.size() < 9) throw std::runtime_error("kernel_warp: the matrix buffer holds fewer than nine floats");
    invertible_ = invert(m.data());
    if (source_.data() == destination_.data()) {
      throw std::runtime_error("kernel_warp: the source and the destination are the same texture");
    }
  }

  void operator()(RowRange rows) const {
    if (columns_ == 0) return;
    const float width = static_cast<float>(destination_.width());
    const float height = static_cast<float>(destination_.height());
    const auto fill = [&](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      const double v = (static_cast<double>(y) + 0.5) / height;
      const float w = (static_cast<float>(z) + 0.5f) / static_cast<float>(destination_.depth());
      for (std::size_t i = 0; i < count; ++i) {
        const double u = (static_cast<double>(x0 + i) + 0.5) / width;
        texels[i] = drawn(u, v, w);
      }
    };
    write_rows(rows, fill);
  }

private:
  // M⁻¹ from the column-major M, by its adjugate; false when M is singular.
  bool invert(const float* m) {
    const auto at = [m](int r, int c) { return static_cast<double>(m[c * 3 + r]); };
    const double c00 = at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1);
    const double c01 = at(1, 2) * at(2, 0) - at(1, 0) * at(2, 2);
    const double c02 = at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0);
    const double det = at(0, 0) * c00 + at(0, 1) * c01 + at(0, 2) * c02;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    const double inv = 1.0 / det;
    inverse_ = {c00 * inv,
                (at(0, 2) * at(2, 1) - at(0, 1) * at(2, 2)) * inv,
                (at(0, 1) * at(1, 2) - at(0, 2) * at(1, 1)) * inv,
                c01 * inv,
                (at(0, 0) * at(2, 2) - at(0, 2) * at(2, 0)) * inv,
                (at(0, 2) * at(1, 0) - at(0, 0) * at(1, 2)) * inv,
                c02 * inv,
                (at(0, 1) * at(2, 0) - at(0, 0) * at(2, 1)) * inv,
                (at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0)) * inv};
    return true;
  }

  float4 drawn(double u, double v, float w) const {
    const float4 nothing{0.0f, 0.0f, 0.0f, 0.0f};
    if (!invertible_) return nothing;
    const auto& n = inverse_;  // row by row
    const double pw = n[6] * u + n[7] * v + n[8];
    if (!(pw > 0.0)) return nothing;
    const double pu = (n[0] * u + n[1] * v + n[2]) / pw;
    const double pv = (n[3] * u + n[4] * v + n[5]) / pw;
    if (!(pu >= 0.0 && pu <= 1.0 && pv >= 0.0 && pv <= 1.0)) return nothing;
    return sample(source_, Filter::linear, float3{static_cast<float>(pu), static_cast<float>(pv), w});
  }

  bool invertible_ = false;
  std::array<double, 9> inverse_{};
};

}  // namespace

constinit const FunctionEntry kernel_warp = function_entry<Warp>("kernel_warp");

}  // namespace morvalen::shaders
