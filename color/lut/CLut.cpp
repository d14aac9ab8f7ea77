/*
 * Gives the channel count of the LUT's texture, or 0 when it has none.
 */
#include "color/lut/CLut.h"

#include "gpu/TextureHolder.h"

namespace morvalen {

std::size_t CLut::get_channels() {
  const std::shared_ptr<TextureHolder>& texture = get_texture();
  return texture ? texture->get_channels() : 0;
}

CLut::~CLut() = default;

}  // namespace morvalen
