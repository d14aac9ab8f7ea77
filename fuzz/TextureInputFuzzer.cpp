// Image bytes loaded into a texture input that already holds a texture. The first byte picks the
// input's pixel format, the rest is the image.
//   - Bytes that are refused give an error and keep the texture.
//   - An image that loads gives a texture of the decoded size holding the decoded texels.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "gpu/TextureHolder.h"
#include "gpu/TextureInput.h"
#include "mtl/Texture.h"
#include "support/Harness.h"
#include "support/Queue.h"

namespace {

using morvalen::TextureDesc;
namespace fuzz = morvalen::fuzz;

constexpr std::size_t max_pixels = std::size_t{1} << 22;
constexpr std::uint64_t max_working_bytes = std::uint64_t{64} << 20;

constexpr TextureDesc::PixelFormat formats[] = {TextureDesc::rgba8, TextureDesc::rgba16uint, TextureDesc::rgba16float,
                                                TextureDesc::rgba32float};

// The texels as the device stores them (rows packed): the form image_to_data gives for every
// format but rgba16float.
std::string_view stored_texels(const morvalen::TextureHolder& texture) {
  const auto* stored = static_cast<const morvalen::mtl::Texture*>(texture.get_memory());
  return {reinterpret_cast<const char*>(stored->gpu_contents()), stored->allocated_size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const TextureDesc::PixelFormat format = formats[data[0] % 4];
  const std::vector<std::uint8_t> image(data + 1, data + size);
  // A few hundred bytes can declare an image of the device's largest size, or tiles or chunks
  // whose decoding takes gigabytes and seconds by right: such images are left out, their cost is
  // their size, which the decoder declared before decoding.
  if (const auto info = morvalen::image_codecs::inspect(image);
      info && (info->width * info->height > max_pixels || info->working_bytes > max_working_bytes)) {
    return 0;
  }

  morvalen::TextureInput input(fuzz::command_queue(), format);
  fuzz::require(!input.load_from_data(std::vector<float>(2 * 2 * 4, 0.25f), 2, 2), "the harness's own texture loads");
  const auto previous = input.get_texture();

  if (const morvalen::Error error = input.load_from_image(image)) {
    fuzz::require(input.get_texture() == previous, "refused image bytes keep the texture", error.message());
    return 0;
  }
  std::vector<std::uint8_t> texels;
  std::size_t width = 0, height = 0, channels = 0;
  const morvalen::Error decoded = morvalen::TextureInput::image_to_data(image, format, texels, width, height, channels);
  fuzz::require(!decoded, "an image that loads decodes", decoded.message());
  const auto& texture = *input.get_texture();
  fuzz::require(texture.get_width() == width && texture.get_height() == height, "the texture has the image's size");
  if (format == TextureDesc::rgba16float) return 0;  // half floats keep only part of each decoded float
  fuzz::require(stored_texels(texture) == fuzz::text_of(texels.data(), texels.size()),
                "the texture holds the decoded texels");
  return 0;
}
