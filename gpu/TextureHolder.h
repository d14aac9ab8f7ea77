#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/Error.h"
#include "gpu/MemoryException.h"
#include "gpu/TextureDesc.h"
#include "shaders/abi/filters/Rotate90.h"

namespace morvalen {

// Bits of a flip: 1 mirrors left and right, 2 top and bottom.
enum FlipMode : std::uint32_t {
  flip_none = 0,
  flip_horizontal = 1,
  flip_vertical = 2,
  flip_both = 3,
};

// A quarter turn; every mode but none swaps width and height.
using shaders::abi::rotate90::Rotate90Mode;
using enum shaders::abi::rotate90::Rotate90Mode;

// A texture on the GPU. Made only through Make, which always builds the Metal implementation.
class TextureHolder : public std::enable_shared_from_this<TextureHolder> {
public:
  virtual ~TextureHolder();

  virtual const void* get_command_queue() const = 0;
  // The Metal texture handle.
  virtual const void* get_memory() const = 0;
  virtual void* get_memory() = 0;
  // Copies the texels into a vector of get_length() / 4 elements, as stored (an rgba16float
  // texture gives two half floats per element).
  virtual Error get_contents(std::vector<float>& out) const = 0;
  // Copies the texels as stored into `out`, which holds `capacity` bytes. Waits for the GPU.
  virtual Error get_contents(void* out, std::size_t capacity) const = 0;
  // Copies the texels into a Metal buffer on the GPU, without waiting.
  virtual Error copy_to_device(void* device_buffer) const = 0;
  virtual std::size_t get_width() const = 0;
  virtual std::size_t get_height() const = 0;
  virtual std::size_t get_depth() const = 0;
  virtual std::size_t get_channels() const = 0;
  // width × height × depth × channels × bytes per channel.
  virtual std::size_t get_length() const = 0;
  virtual TextureDesc::PixelFormat get_pixel_format() const = 0;
  virtual TextureDesc::Type get_type() const = 0;
  virtual TextureDesc get_desc() const = 0;

  // A new texture of the description. `data`, when not null, is the initial content: raw texels
  // in the description's format, rows packed, slices one after another; with
  // `data_is_device_buffer` it is a Metal buffer handle copied on the GPU. The texture is
  // complete when this returns. Every failure is thrown as texture::memory_exception, as
  // texture::out_of_memory when the machine ran out of memory for the texture.
  static std::shared_ptr<TextureHolder> Make(const void* command_queue, const TextureDesc& desc,
                                             const float* data = nullptr, bool data_is_device_buffer = false);
  // The same from host bytes whose length is checked: shorter data than the texture is refused.
  static std::shared_ptr<TextureHolder> Make(const void* command_queue, const TextureDesc& desc,
                                             std::span<std::byte const> data);
  // Wraps a texture of the host; its description is read from the texture.
  static std::shared_ptr<TextureHolder> Make(const void* command_queue, const void* host_texture);

  // New textures made from the source by one compute function on the source's queue, waiting
  // as Command::WAIT_UNTIL_COMPLETED says. Without `format` they keep the source's format.
  // Crop keeps the rectangle that remains after cutting the given fractions of the width and
  // height off each side: an empty pointer, with nothing run, when less than one texel remains;
  // fractions outside [0, 1] are refused with std::invalid_argument.
  static std::shared_ptr<TextureHolder> Crop(const std::shared_ptr<TextureHolder>& source, float left, float right,
                                             float top, float bottom, TextureDesc::PixelFormat format);
  static std::shared_ptr<TextureHolder> Crop(const std::shared_ptr<TextureHolder>& source, float left, float right,
                                             float top, float bottom);
  static std::shared_ptr<TextureHolder> Flip(const std::shared_ptr<TextureHolder>& source, FlipMode mode,
                                             TextureDesc::PixelFormat format);
  static std::shared_ptr<TextureHolder> Flip(const std::shared_ptr<TextureHolder>& source, FlipMode mode);
  // Modes other than the three are refused with std::invalid_argument.
  static std::shared_ptr<TextureHolder> Rotate90(const std::shared_ptr<TextureHolder>& source, Rotate90Mode mode,
                                                 TextureDesc::PixelFormat format);
  static std::shared_ptr<TextureHolder> Rotate90(const std::shared_ptr<TextureHolder>& source, Rotate90Mode mode);
};

}  // namespace morvalen
