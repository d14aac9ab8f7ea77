#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/Error.h"
#include "gpu/Command.h"
#include "gpu/TextureDesc.h"

namespace morvalen::impl {

// The texture input's state: its queue (uploads always wait), its pixel format and the texture
// of the last successful load.
class TextureInput : public morvalen::Command {
public:
  TextureInput(const void* command_queue, TextureDesc::PixelFormat format);
  ~TextureInput() override;

  Error load_from_image(const std::vector<std::uint8_t>& image);
  // Raw texels of `pixel_format_`, checked against the texture's length (code 503).
  Error load_from_data(std::span<std::byte const> texels, std::size_t width, std::size_t height, std::size_t depth);
  // Raw texels that the caller guarantees to be long enough.
  Error load_from_data(const float* data, std::size_t width, std::size_t height, std::size_t depth);
  Error load_from_native_image(const void* image);

  // Of the loaded texture, which must exist.
  std::size_t get_width() const;
  std::size_t get_height() const;
  std::size_t get_depth() const;
  std::size_t get_channels() const;
  std::size_t get_length() const;

  std::shared_ptr<TextureHolder> texture_;
  TextureDesc::PixelFormat pixel_format_;

private:
  TextureDesc desc_for(std::size_t width, std::size_t height, std::size_t depth) const;
  template <typename Make>
  Error replace_texture(const Make& make);
};

}  // namespace morvalen::impl
