/*
 * Creates an empty texture of a given size for a command, choosing its type and pixel format from
 * the dimensions. A depth above 1 gives 3D, otherwise a height of 1 gives 1D, and otherwise 2D,
 * each with the generic Command's pixel format for that type.
 */
#include "gpu/metal/Command.h"

#include "gpu/Command.h"
#include "gpu/TextureHolder.h"

namespace morvalen::metal {

std::shared_ptr<TextureHolder> Command::make_texture(std::size_t width, std::size_t height, std::size_t depth) const {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.depth = depth;
  if (depth > 1) {
    desc.type = TextureDesc::type_3d;
    desc.pixel_format = morvalen::Command::pixel_format_3d;
  } else if (height == 1) {
    desc.type = TextureDesc::type_1d;
    desc.pixel_format = morvalen::Command::pixel_format_1d;
  } else {
    desc.type = TextureDesc::type_2d;
    desc.pixel_format = morvalen::Command::pixel_format_2d;
  }
  return TextureHolder::Make(get_command_queue(), desc, nullptr, false);
}

}  // namespace morvalen::metal
