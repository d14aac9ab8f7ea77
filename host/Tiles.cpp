/*
 * Makes, fills and reads host image tiles as RGBA float textures on the system's default GPU.
 * make_tile creates the texture and wraps it with the device's registry id and bounds at the
 * origin; write_tile, tile_texels and read_tile each look the texture up again through texture_of,
 * which refuses a tile with no texture for the default device or one that is not rgba32_float.
 * Sizes come from the texture itself, so the texel count is width × height × 4.
 */
#include "host/Tiles.h"

#include <stdexcept>

#include "common/OutOfMemory.h"
#include "mtl/Device.h"
#include "mtl/SystemDevices.h"
#include "mtl/Texture.h"

namespace morvalen::host {

namespace {

constexpr std::size_t rgba_float_bytes = 4 * sizeof(float);

std::shared_ptr<mtl::Texture> texture_of(const sdk::FxImageTile& tile) {
  const auto device = mtl::create_system_default_device();
  auto texture = tile.metal_texture_for_device(device.get());
  // A tile that make_tile built in another format fails here, so writing, reading or in-place
  // access on it throws.
  if (!texture || texture->pixel_format() != mtl::PixelFormat::rgba32_float) {
    throw std::runtime_error("The image is not an RGBA 32-bit float texture of the default GPU");
  }
  return texture;
}

}  // namespace

sdk::FxImageTile make_tile(std::size_t width, std::size_t height, mtl::PixelFormat format) {
  const auto device = mtl::create_system_default_device();
  mtl::TextureDescriptor descriptor;
  descriptor.pixel_format = format;
  descriptor.width = width;
  descriptor.height = height;
  descriptor.usage = mtl::usage::shader_read | mtl::usage::shader_write;
  auto texture = device->new_texture(descriptor);
  if (!texture) {
    constexpr const char* refused = "No texture of that size and format can be made on the GPU";
    // valid(descriptor) tells a descriptor the device accepts, whose failure is put down to
    // memory, from a size or format it never takes.
    throw std::runtime_error(device->valid(descriptor) ? for_want_of_memory(refused) : refused);
  }
  const sdk::FxRect bounds{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  return sdk::FxImageTile(device->registry_id(), bounds, std::move(texture));
}

sdk::FxImageTile make_tile(std::size_t width, std::size_t height, const std::vector<float>& texels) {
  auto tile = make_tile(width, height);
  write_tile(tile, texels);
  return tile;
}

void write_tile(const sdk::FxImageTile& tile, const std::vector<float>& texels) {
  const auto texture = texture_of(tile);
  const std::size_t width = texture->width(), height = texture->height();
  if (texels.size() != width * height * 4) throw std::invalid_argument("The texels do not fill the image");
  texture->replace_region({{0, 0, 0}, {width, height, 1}}, 0, texels.data(), width * rgba_float_bytes);
}

std::span<float> tile_texels(const sdk::FxImageTile& tile) {
  const auto texture = texture_of(tile);
  const std::size_t width = texture->width(), height = texture->height();
  // The span assumes packed rows: a row pitch padded beyond width × 16 bytes would misplace every
  // row after the first.
  if (texture->bytes_per_row() != width * rgba_float_bytes || texture->depth() != 1) {
    throw std::runtime_error("The image's rows are not packed");
  }
  return {reinterpret_cast<float*>(texture->gpu_contents()), width * height * 4};
}

std::vector<float> read_tile(const sdk::FxImageTile& tile) {
  std::vector<float> texels;
  read_tile(tile, texels);
  return texels;
}

void read_tile(const sdk::FxImageTile& tile, std::vector<float>& texels) {
  const auto texture = texture_of(tile);
  texels.resize(texture->width() * texture->height() * 4);
  texture->get_bytes(texels.data(), texture->width() * rgba_float_bytes,
                     {{0, 0, 0}, {texture->width(), texture->height(), 1}}, 0);
}

}  // namespace morvalen::host
