// "kernel_morvalen_clut_normalize": brings the source (index 0) into the [0, 1] domain the film
// LUTs are addressed with, changing nothing up to the knee k = 0.8: above it a value x rolls
// off smoothly towards 1 by n(x) (shaders/color/RollOff.h), per channel when the option (index 2) is off; with the
// option on, the largest channel m goes through n and all three are scaled by n(m) / m, keeping their ratios (the hue).
// Values below 0 and alpha pass unchanged.
#include <algorithm>
#include <cmath>

#include "shaders/abi/color/ClutNormalize.h"
#include "shaders/color/RollOff.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"

namespace morvalen::shaders {

namespace {

namespace arg = abi::clut_normalize;

class ClutNormalize : RowChunkFunction {
public:
  static constexpr const auto& arguments = arg::arguments;

  ClutNormalize(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid), keep_ratios_(args.value<std::uint8_t>(arg::option) != 0) {}

  void operator()(RowRange rows) const {
    write_rows(rows, [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      source_.read_row(texels, count, x0, y, z);
      for (std::size_t i = 0; i < count; ++i) {
        float4& t = texels[i];
        if (keep_ratios_) {
          const float m = std::max({t.x, t.y, t.z});
          if (m > roll_off_knee) {
            const float scale = roll_off(m) / m;
            t.x *= scale, t.y *= scale, t.z *= scale;
          }
        } else {
          t.x = roll_off(t.x), t.y = roll_off(t.y), t.z = roll_off(t.z);
        }
      }
    });
  }

private:
  bool keep_ratios_;
};

}  // namespace

constinit const FunctionEntry kernel_morvalen_clut_normalize = function_entry<ClutNormalize>(arg::name);

}  // namespace morvalen::shaders
