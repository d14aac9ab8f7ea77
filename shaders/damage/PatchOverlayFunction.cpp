// "kernel_morvalen_patch01_overlay" to "kernel_morvalen_patch04_overlay": the source written
// into the destination with N film-damage patches laid over it; patch k has its texture (its
// grey is the patch's coverage, stored linearly) and its MVLN_PatchParameters. A patch whose
// texture or parameters are not bound is left out.
//
// Patch k places its unit square by T = translate(position · size) ∘ rotate(rotation) ∘
// scale(texture size × scale) ∘ recentre ∘ warp, with the square flipped as its flags say. At a
// destination texel its coverage m is the mean, over an nx × ny grid of points inside the texel
// (n = half the patch texels that one destination texel spans, 1 to 8 per axis), of the
// bilinear grey (r + g + b) / 3 of the patch at T⁻¹(point), 0 outside the square. For the
// texel's encoded colour e, the particle covering it whole shows as (opacity clamped to [0, 1])
//   positive patch: f = e · (1 − opacity)                (dust on the print holds light back)
//   negative patch: f = e + opacity · max(0, 1 − e)      (dust on the negative lets light through)
// and a texel it covers by the share m mixes the two lights, L the working space decoded (as the
// look functions read it):
//   L' = L(e) + m · (L(f) − L(e)),   L'' = L' + m · (1 − chromaticity) · (Y' − L'),
// Y' the Rec.709 luminance of L'. So a particle's core is as dense as its opacity says, its
// fringes are the light of the share it covers, the damage is neutral (it darkens or lightens
// every channel alike), and with chromaticity below 1 (clamped to [0, 1]) the covered share also
// loses the picture's colour.
// Texels the patch does not cover are left as they are; alpha is kept, values above 1 are not
// clipped, and the patches are laid in order 0 to N − 1.
// In place (the source is the destination) only texels inside a patch's bounding box are read
// and written; otherwise each row is first copied as the pass function copies it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "shaders/abi/damage/PatchOverlay.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Matrix3.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"
#include "shaders/runtime/RowCopy.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::patch_overlay;
using abi::MVLN_PatchParameters;

// Supersampling per axis is capped here; a patch shrunk more than 16 times is slightly aliased.
constexpr std::uint32_t max_samples_per_axis = 8;

// One patch ready to lay: the map from destination positions back into its square, and the
// destination texels it can touch.
struct Placement {
  Texture patch;
  float cx, cy;                  // centre in destination pixels
  float a00, a01, a10, a11;      // destination offset from the centre → warped square position
  std::array<float, 9> inverse;  // the inverse warp, row by row
  float opacity;
  float chromaticity;
  bool flip_x, flip_y, negative;
  bool rgba8;  // the patch is 8-bit RGBA: read its bytes directly
  std::uint32_t nx, ny;
  std::size_t x0, x1, y0, y1;  // bounding box of the texels it covers, clipped

  // The patch's grey at a destination position, 0 outside its square.
  float grey(float px, float py) const {
    const float dx = px - cx;
    const float dy = py - cy;
    const float qx = a00 * dx + a01 * dy + 0.5f;
    const float qy = a10 * dx + a11 * dy + 0.5f;
    const float w = inverse[6] * qx + inverse[7] * qy + inverse[8];
    if (!(w > 0.0f)) return 0.0f;
    float u = (inverse[0] * qx + inverse[1] * qy + inverse[2]) / w;
    float v = (inverse[3] * qx + inverse[4] * qy + inverse[5]) / w;
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) return 0.0f;
    if (flip_x) u = 1.0f - u;
    if (flip_y) v = 1.0f - v;
    return bilinear_grey(u, v);
  }

  // The bilinear grey at (u, v) in [0, 1]², clamped to the edge; rgba8 patches are read
  // directly, other formats through the texel conversion.
  float bilinear_grey(float u, float v) const {
    const float x = u * static_cast<float>(patch.width()) - 0.5f;
    const float y = v * static_cast<float>(patch.height()) - 0.5f;
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const float tx = x - fx;
    const float ty = y - fy;
    const auto ix = static_cast<std::int32_t>(fx);
    const auto iy = static_cast<std::int32_t>(fy);
    const std::int32_t last_x = static_cast<std::int32_t>(patch.width()) - 1;
    const std::int32_t last_y = static_cast<std::int32_t>(patch.height()) - 1;
    const auto c0 = static_cast<std::size_t>(std::clamp(ix, 0, last_x));
    const auto c1 = static_cast<std::size_t>(std::clamp(ix + 1, 0, last_x));
    const auto r0 = static_cast<std::size_t>(std::clamp(iy, 0, last_y));
    const auto r1 = static_cast<std::size_t>(std::clamp(iy + 1, 0, last_y));
    const float upper = texel_grey(c0, r0) + tx * (texel_grey(c1, r0) - texel_grey(c0, r0));
    const float lower = texel_grey(c0, r1) + tx * (texel_grey(c1, r1) - texel_grey(c0, r1));
    return upper + ty * (lower - upper);
  }

  float texel_grey(std::size_t x, std::size_t y) const {
    if (rgba8) {
      const std::byte* t = patch.texel(x, y);
      const int sum = std::to_integer<int>(t[0]) + std::to_integer<int>(t[1]) + std::to_integer<int>(t[2]);
      return static_cast<float>(sum) * (1.0f / 765.0f);
    }
    const float4 g = patch.read(x, y);
    return (g.x + g.y + g.z) * (1.0f / 3.0f);
  }

  // A coverage within rounding of whole is whole: light mixed by 1 − 1e-7 would still show
  // through the encoding's steep foot.
  float coverage(std::size_t x, std::size_t y) const {
    float sum = 0.0f;
    for (std::uint32_t j = 0; j < ny; ++j) {
      const float py = static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / static_cast<float>(ny);
      for (std::uint32_t i = 0; i < nx; ++i) {
        sum += grey(static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / static_cast<float>(nx), py);
      }
    }
    const float m = sum / static_cast<float>(nx * ny);
    return m > 1.0f - 1e-5f ? 1.0f : m;
  }

  void lay(float4& c, float m) const {
    const float4 covered =
        negative ? c + map(c, [](float e) { return std::max(0.0f, 1.0f - e); }) * opacity : c * (1.0f - opacity);
    const auto [light, full] = working_space::light_of(c, covered);
    float3 mixed = light + (full - light) * m;
    const float y = dot(mixed, working_space::luminance_weights);
    mixed = mixed + (float3{y, y, y} - mixed) * (m * (1.0f - chromaticity));
    c = working_space::encoded_of(mixed, c.w);
  }
};

bool finite(float v) { return std::isfinite(v); }

// The inverse of the column-major warp, row by row; nullopt when the warp is singular, not
// finite, or sends a corner of the square to or beyond infinity (its quad is then not convex).
std::optional<std::array<float, 9>> invert_warp(const float* m) {
  const auto at = [m](int r, int c) { return static_cast<double>(m[c * 3 + r]); };
  for (const auto& [x, y] : {std::pair(0.0, 0.0), std::pair(1.0, 0.0), std::pair(0.0, 1.0), std::pair(1.0, 1.0)}) {
    const double w = at(2, 0) * x + at(2, 1) * y + at(2, 2);
    if (!(w > 1e-6) || !std::isfinite(w)) return std::nullopt;
  }
  const auto n = invert_column_major3(m);
  if (!n) return std::nullopt;
  std::array<float, 9> result;
  for (int i = 0; i < 9; ++i) {
    result[i] = static_cast<float>((*n)[i]);
    if (!std::isfinite(result[i])) return std::nullopt;
  }
  return result;
}

// Samples along a destination axis over which the patch advances `a` texels on its x axis and
// `b` on its y axis: one per two texels, since each bilinear sample spans two.
std::uint32_t samples_along(float a, float b) {
  const float n = std::ceil(0.5f * std::max(a, b));
  return n >= static_cast<float>(max_samples_per_axis) ? max_samples_per_axis
                                                       : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(n));
}

std::optional<Placement> place(const Texture& patch, const MVLN_PatchParameters& p, const Texture& destination) {
  const float width = static_cast<float>(destination.width());
  const float height = static_cast<float>(destination.height());
  const float opacity = detail::clamp_to(p.opacity, 1.0f);
  const float size_x = static_cast<float>(patch.width()) * p.scale[0];
  const float size_y = static_cast<float>(patch.height()) * p.scale[1];
  if (!(opacity > 0.0f) || !finite(p.position[0]) || !finite(p.position[1]) || !finite(p.rotation) ||
      !(size_x > 0.0f) || !(size_y > 0.0f) || !finite(size_x) || !finite(size_y)) {
    return std::nullopt;
  }

  static constexpr float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float* warp = p.warp;
  std::optional<std::array<float, 9>> inverse = invert_warp(warp);
  if (!inverse) {
    warp = identity;
    inverse = invert_warp(warp);
  }

  const float c = std::cos(p.rotation);
  const float s = std::sin(p.rotation);
  const float cx = p.position[0] * width;
  const float cy = p.position[1] * height;

  // The bounding box of the warped quad's corners, one texel wider for the filter.
  constexpr double far = std::numeric_limits<double>::infinity();
  double left = far, top = far, right = -far, bottom = -far;
  for (const auto& [x, y] :
       {std::pair(0.0f, 0.0f), std::pair(1.0f, 0.0f), std::pair(0.0f, 1.0f), std::pair(1.0f, 1.0f)}) {
    const float w = warp[2] * x + warp[5] * y + warp[8];
    const float lx = ((warp[0] * x + warp[3] * y + warp[6]) / w - 0.5f) * size_x;
    const float ly = ((warp[1] * x + warp[4] * y + warp[7]) / w - 0.5f) * size_y;
    const double dx = static_cast<double>(cx) + c * lx - s * ly;
    const double dy = static_cast<double>(cy) + s * lx + c * ly;
    left = std::min(left, dx);
    right = std::max(right, dx);
    top = std::min(top, dy);
    bottom = std::max(bottom, dy);
  }
  const auto clip = [](double v, float high) {
    return static_cast<std::size_t>(std::clamp(v, 0.0, static_cast<double>(high)));
  };
  const std::size_t x0 = clip(std::floor(left) - 1.0, width);
  const std::size_t x1 = clip(std::ceil(right) + 1.0, width);
  const std::size_t y0 = clip(std::floor(top) - 1.0, height);
  const std::size_t y1 = clip(std::ceil(bottom) + 1.0, height);
  if (x0 >= x1 || y0 >= y1) return std::nullopt;

  return Placement{
      .patch = patch,
      .cx = cx,
      .cy = cy,
      .a00 = c / size_x,
      .a01 = s / size_x,
      .a10 = -s / size_y,
      .a11 = c / size_y,
      .inverse = *inverse,
      .opacity = opacity,
      .chromaticity = detail::clamp_to(p.chromaticity, 1.0f),
      .flip_x = p.flip_x,
      .flip_y = p.flip_y,
      .negative = p.negative,
      .rgba8 = patch.format() == PixelFormat::rgba8_unorm,
      .nx = samples_along(std::fabs(c) / p.scale[0], std::fabs(s) / p.scale[1]),
      .ny = samples_along(std::fabs(s) / p.scale[0], std::fabs(c) / p.scale[1]),
      .x0 = x0,
      .x1 = x1,
      .y0 = y0,
      .y1 = y1,
  };
}

template <std::uint32_t N>
class PatchOverlay : RowChunkFunction {
public:
  static constexpr const auto& arguments = contract::arguments<N>;

  PatchOverlay(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid, contract::source, contract::destination),
        copy_(source_, destination_, grid.width) {
    placements_.reserve(N);
    for (std::uint32_t k = 0; k < N; ++k) {
      if (!args.has_texture(contract::patch(k)) || !args.has_buffer(contract::parameters(k))) continue;
      const auto parameters = args.record<MVLN_PatchParameters>(
          contract::parameters(k), {offsetof(MVLN_PatchParameters, flip_x), offsetof(MVLN_PatchParameters, flip_y),
                                    offsetof(MVLN_PatchParameters, negative)});
      if (auto placement = place(args.texture(contract::patch(k)), parameters, destination_)) {
        placements_.push_back(*placement);
      }
    }
  }

  void operator()(RowRange rows) const {
    if (columns_ == 0) return;
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      copy_(y, z);
      for (const Placement& placement : placements_) {
        if (y >= placement.y0 && y < placement.y1) lay(placement, y, z);
      }
    }
  }

private:
  // Lays one patch over its columns of row (y, z), writing back only the chunks it changed.
  void lay(const Placement& placement, std::size_t y, std::size_t z) const {
    alignas(32) float4 texels[chunk];
    const std::size_t end = std::min(placement.x1, columns_);
    for (std::size_t x0 = placement.x0; x0 < end; x0 += chunk) {
      const std::size_t count = std::min(chunk, end - x0);
      destination_.read_row(texels, count, x0, y, z);
      bool changed = false;
      for (std::size_t i = 0; i < count; ++i) {
        const float m = placement.coverage(x0 + i, y);
        if (m > 0.0f) {
          placement.lay(texels[i], m);
          changed = true;
        }
      }
      if (changed) destination_.write_row(texels, count, x0, y, z);
    }
  }

  RowCopy copy_;
  std::vector<Placement> placements_;
};

}  // namespace

constinit const FunctionEntry kernel_morvalen_patch01_overlay =
    function_entry<PatchOverlay<1>>(abi::patch_overlay::names[0]);
constinit const FunctionEntry kernel_morvalen_patch02_overlay =
    function_entry<PatchOverlay<2>>(abi::patch_overlay::names[1]);
constinit const FunctionEntry kernel_morvalen_patch03_overlay =
    function_entry<PatchOverlay<3>>(abi::patch_overlay::names[2]);
constinit const FunctionEntry kernel_morvalen_patch04_overlay =
    function_entry<PatchOverlay<4>>(abi::patch_overlay::names[3]);

}  // namespace morvalen::shaders
