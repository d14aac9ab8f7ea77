#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "gpu/TextureHolder.h"
#include "gpu/metal/Context.h"

namespace morvalen::mtl {
class Texture;
}

namespace morvalen::metal {

// The holder's Metal texture, kept alive as long as the item lives.
struct TextureItem {
  std::size_t hash = 0;
  std::shared_ptr<mtl::Texture> texture;
};

class TextureHolder final : public morvalen::TextureHolder, public Context {
public:
  // A new texture of the description, filled from `data` as TextureHolder::Make describes;
  // `data_length` is the length of host data when it is known (checked against the texture).
  TextureHolder(const void* command_queue, const TextureDesc& desc, const void* data, bool data_is_device_buffer,
                std::size_t data_length);
  // Wraps a host texture; refuses a null texture and formats outside the pixel-format table.
  TextureHolder(const void* command_queue, const void* host_texture);

  const void* get_command_queue() const override { return Context::get_command_queue(); }
  const void* get_memory() const override;
  void* get_memory() override;
  Error get_contents(std::vector<float>& out) const override;
  Error get_contents(void* out, std::size_t capacity) const override;
  Error copy_to_device(void* device_buffer) const override;
  std::size_t get_width() const override { return desc_.width; }
  std::size_t get_height() const override { return desc_.height; }
  std::size_t get_depth() const override { return desc_.depth; }
  std::size_t get_channels() const override { return desc_.channels; }
  std::size_t get_length() const override;
  TextureDesc::PixelFormat get_pixel_format() const override { return desc_.pixel_format; }
  TextureDesc::Type get_type() const override { return desc_.type; }
  TextureDesc get_desc() const override { return desc_; }

private:
  void upload(const void* data, bool data_is_device_buffer, std::size_t data_length);
  std::size_t bytes_per_row() const;
  std::size_t bytes_per_image() const;

  TextureDesc desc_;
  std::shared_ptr<TextureItem> item_;
};

}  // namespace morvalen::metal
