// "kernel_warp": the source drawn through the perspective matrix M (nine floats, column by
// column) that maps source positions to destination positions, both in normalised
// coordinates (u, v, 1). The destination texel with centre q = ((x + 0.5) / W, (y + 0.5) / H, 1)
// takes the bilinear sample of the source at p = (M⁻¹q).uv / (M⁻¹q).w; where p lies outside
// [0, 1]², or (M⁻¹q).w ≤ 0, it is (0, 0, 0, 0), and so is every texel when M is singular.
#include <array>
#include <optional>
#include <stdexcept>

#include "shaders/abi/filters/Warp.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Matrix3.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"
#include "shaders/runtime/Sampler.h"

namespace morvalen::shaders {

namespace {

class Warp : private RowChunkFunction {
public:
  static constexpr const auto& arguments = abi::warp::arguments;

  Warp(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid, abi::warp::source, abi::warp::destination) {
    const auto m = args.buffer<const float>(abi::warp::matrix);
    if (m.size() < abi::warp::matrix_floats)
      throw std::runtime_error("kernel_warp: the matrix buffer holds fewer than nine floats");
    inverse_ = invert_column_major3(m.data());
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
  float4 drawn(double u, double v, float w) const {
    const float4 nothing{0.0f, 0.0f, 0.0f, 0.0f};
    if (!inverse_) return nothing;
    const auto& n = *inverse_;  // row by row
    const double pw = n[6] * u + n[7] * v + n[8];
    if (!(pw > 0.0)) return nothing;
    const double pu = (n[0] * u + n[1] * v + n[2]) / pw;
    const double pv = (n[3] * u + n[4] * v + n[5]) / pw;
    if (!(pu >= 0.0 && pu <= 1.0 && pv >= 0.0 && pv <= 1.0)) return nothing;
    return sample(source_, Filter::linear, float3{static_cast<float>(pu), static_cast<float>(pv), w});
  }

  std::optional<std::array<double, 9>> inverse_;
};

}  // namespace

constinit const FunctionEntry kernel_warp = function_entry<Warp>(abi::warp::name);

}  // namespace morvalen::shaders
