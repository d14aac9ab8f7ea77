#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "gpu/TextureDesc.h"
#include "gpu/TextureIO.h"

namespace morvalen {

namespace impl {
class TextureInput;
}

// Turns encoded image bytes or raw texels into a four-channel texture of the input's pixel
// format. Each successful load replaces the texture; a failed load keeps the previous one.
//
// Decoding scales by powers of two: into rgba32float an 8-bit value k becomes k/256 and a 16-bit
// value k/65536; into rgba8 16-bit values are divided by 256; into rgba16uint 8-bit values are
// multiplied by 256. Grey is repeated into red, green and blue; images without alpha get the
// largest value of their depth as alpha, scaled the same way. An rgba16float texture holds the
// rgba32float values as half floats; rgba32uint textures cannot be filled from an image.
//
// Raw texels are the input's pixel format, four channels, rows packed; vectors shorter than the
// texture are refused with code 503. The pointer forms cannot be checked: the caller guarantees
// width × height × depth × 4 elements.
class TextureInput : public TextureIO {
public:
  TextureInput(const void* command_queue, TextureDesc::PixelFormat format);
  ~TextureInput() override;

  std::shared_ptr<TextureHolder>& get_texture() override;
  const std::shared_ptr<TextureHolder>& get_texture() const override;
  Error load_from_image(const std::vector<std::uint8_t>& image) override;
  // Decodes with the input's own pixel format.
  Error image_to_data(const std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& out, std::size_t& width,
                      std::size_t& height, std::size_t& channels) override;
  Error load_from_image(const std::uint8_t* bytes, std::size_t length) override;
  // Native images do not exist on this platform: code 300.
  Error load_from_native_image(const void* image) override;
  Error load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height,
                       std::size_t depth) override;
  Error load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height) override;
  Error load_from_data(const std::vector<std::uint8_t>& data, std::size_t width, std::size_t height) override;
  // A size alone says nothing about the layout: code 300, nothing loaded.
  Error load_from_data(const std::vector<float>& data, std::size_t size) override;
  Error load_from_data(float* data, std::size_t width, std::size_t height, std::size_t depth) override;
  Error load_from_data(float* data, std::size_t width, std::size_t height) override;
  Error load_from_data(float* data, std::size_t size) override;

  // Decodes without a GPU into RGBA texels of `format`, rows packed: 1 byte per element for
  // rgba8, 2 for rgba16uint, 4 (32-bit float) for the others. On failure `out` is untouched and
  // width, height and channels are 0.
  static Error image_to_data(const std::vector<std::uint8_t>& image, TextureDesc::PixelFormat format,
                             std::vector<std::uint8_t>& out, std::size_t& width, std::size_t& height,
                             std::size_t& channels);

  // Reads the stream to its end as an encoded image; a failure is thrown as
  // std::ios_base::failure with the error's message.
  friend std::istream& operator>>(std::istream& stream, TextureInput& input);

private:
  std::shared_ptr<impl::TextureInput> impl_;
};

}  // namespace morvalen
