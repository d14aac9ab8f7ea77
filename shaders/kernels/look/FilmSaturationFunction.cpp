// "kernel_film_saturation": colour scaled about the luminance, in linear light,
//   light' = Y + k · (light − Y),  Y = w · light (Rec.709 weights),
//   k = saturation · (1 + vibrance · (1 − chroma)),  chroma = (max − min) / max of the texel's
//   light, in [0, 1],
// so the luminance is kept, saturation 0 leaves grey and vibrance reaches weak colours more than
// strong ones. Saturation 1 with vibrance 0 copies the source.
#include <algorithm>

#include "shaders/abi/kernels/look/FilmSaturation.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::film_saturation;

class FilmSaturation : private PixelFunction {
public:
  static constexpr const auto& arguments = contract::arguments;

  FilmSaturation(const Arguments& args, const Grid& grid)
      : PixelFunction(args, grid),
        vibrance_(setting(args.value<float>(contract::vibrance), -1.0f, 1.0f, 0.0f)),
        saturation_(setting(args.value<float>(contract::saturation), 0.0f, 1.0f, 1.0f)) {}

  void operator()(RowRange rows) const {
    if (saturation_ == 1.0f && vibrance_ == 0.0f) {
      copy_rows(rows);
      return;
    }
    transform_light_rows(rows, [this](float4* texels, Work, std::size_t count, std::size_t, std::size_t) {
      for (std::size_t i = 0; i < count; ++i) {
        const float3 light = rgb(texels[i]);
        const float y = dot(light, working_space::luminance_weights);
        const float high = std::max({light.x, light.y, light.z});
        const float low = std::min({light.x, light.y, light.z});
        const float chroma = high > 0.0f ? std::clamp((high - low) / high, 0.0f, 1.0f) : 0.0f;
        const float k = saturation_ * (1.0f + vibrance_ * (1.0f - chroma));
        texels[i] = make_float4(float3{y, y, y} + (light - float3{y, y, y}) * k, texels[i].w);
      }
    });
  }

private:
  float vibrance_;
  float saturation_;
};

}  // namespace

constinit const FunctionEntry kernel_film_saturation = function_entry<FilmSaturation>(contract::name);

}  // namespace morvalen::shaders
