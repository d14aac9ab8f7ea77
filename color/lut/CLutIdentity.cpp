/*
 * Makes identity LUTs on the GPU. Each constructor sets up its identity function and makes a
 * texture of the right shape: a row for 1D, a Hald square of side L³ for 2D, a cube for 3D. It
 * then runs fill, which binds that texture and the shared domain, adds any extra argument and
 * dispatches one thread per texel. The texture must exist before fill, since fill binds it and
 * takes its grid from it.
 */
#include "color/lut/CLutIdentity.h"

#include "common/Math.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/color/LutIdentity.h"
#include "shaders/abi/color/LutLayout.h"

namespace morvalen {

namespace {

namespace arg = shaders::abi::lut_identity;

// The domain every identity is made with: node i of N holds i / (N − 1).
const math::float2 identity_domain{1.0f, 0.0f};

CommandEncoder::Size grid_of(const std::shared_ptr<TextureHolder>& texture) {
  // A missing texture gives an empty grid, so the dispatch covers no texels.
  if (!texture) return {0, 0, 0};
  return {texture->get_width(), texture->get_height(), texture->get_depth()};
}

// Runs the identity function over the texture once, binding the target and the domain, then
// whatever `more` binds.
template <typename More>
void fill(Function& function, const std::shared_ptr<TextureHolder>& texture, const More& more) {
  function.execute([&](CommandEncoder& encoder) {
    encoder.set(texture, arg::target);
    encoder.set(identity_domain, arg::domain);
    more(encoder);
    return grid_of(texture);
  });
}

}  // namespace

CLut1DIdentity::CLut1DIdentity(const void* command_queue, std::size_t lut_size, bool wait,
                               const std::string& library_path)
    : Function(command_queue, arg::name_1d, wait, library_path), lut_size_(lut_size) {
  texture_ = make_texture(lut_size_, 1, 1);
  fill(*this, texture_, [](CommandEncoder&) {});
}

CLut1DIdentity::~CLut1DIdentity() = default;

CLut2DIdentity::CLut2DIdentity(const void* command_queue, std::size_t lut_size, bool wait,
                               const std::string& library_path)
    : Function(command_queue, arg::name_2d, wait, library_path),
      level_(shaders::abi::lut_layout::square_level(lut_size)),
      lut_size_(lut_size) {
  // The side comes from the level, not the asked size: 64 gives level 8 and a side of 512, while
  // lut_size_ still records 64.
  const std::uint64_t side = shaders::abi::lut_layout::square_side(level_);
  texture_ = make_texture(side, side, 1);
  // Only the square layout needs the level bound beside the target and the domain.
  fill(*this, texture_,
       [this](CommandEncoder& encoder) { encoder.set(static_cast<std::uint32_t>(level_), arg::level); });
}

CLut2DIdentity::~CLut2DIdentity() = default;

CLut3DIdentity::CLut3DIdentity(const void* command_queue, std::uint32_t lut_size, bool wait,
                               const std::string& library_path)
    : Function(command_queue, arg::name_3d, wait, library_path), lut_size_(lut_size) {
  texture_ = make_texture(lut_size_, lut_size_, lut_size_);
  fill(*this, texture_, [](CommandEncoder&) {});
}

CLut3DIdentity::~CLut3DIdentity() = default;

}  // namespace morvalen
