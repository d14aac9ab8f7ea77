// "kernel_morvalen_camera_profile": the camera profile's LUT L (index 2) applied to the source
// (index 0): the destination (index 1) receives (L(c), alpha of c), L the tetrahedral look-up of
// the colour c in the 3D LUT. Without a LUT bound the source is copied.
#include "shaders/abi/color/CameraProfile.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"
#include "shaders/runtime/Sampler.h"

namespace morvalen::shaders {

namespace {

namespace arg = abi::camera_profile;

class CameraProfile : RowChunkFunction {
public:
  static constexpr const auto& arguments = arg::arguments;

  CameraProfile(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid),
        has_lut_(args.has_texture(arg::lut)),
        lut_(args.has_texture(arg::lut) ? args.texture(arg::lut) : source_) {}

  void operator()(RowRange rows) const {
    write_rows(rows, [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      source_.read_row(texels, count, x0, y, z);
      if (!has_lut_) return;
      lookup_lut3d_row(lut_, texels, count);
    });
  }

private:
  bool has_lut_;
  Texture lut_;
};

}  // namespace

constinit const FunctionEntry kernel_morvalen_camera_profile = function_entry<CameraProfile>(arg::name);

}  // namespace morvalen::shaders
