#pragma once

#include <cstddef>
#include <memory>

#include "gpu/TextureDesc.h"
#include "gpu/TextureInfo.h"

namespace morvalen {

namespace metal {
class Command;
}
namespace impl {
using Command = metal::Command;
}

// The base of every GPU object: a command queue and the flag that says whether each dispatch
// waits for the GPU.
class Command : public std::enable_shared_from_this<Command> {
public:
  // The wait flag of every GPU object built without an explicit one.
  static inline bool WAIT_UNTIL_COMPLETED = false;
  // Pixel formats of the textures make_texture makes, by dimensionality.
  static inline TextureDesc::PixelFormat pixel_format_1d = TextureDesc::rgba32float;
  static inline TextureDesc::PixelFormat pixel_format_2d = TextureDesc::rgba32float;
  static inline TextureDesc::PixelFormat pixel_format_3d = TextureDesc::rgba16float;

  // The queue is neither retained nor checked.
  Command(const void* command_queue, bool wait_until_completed);

  virtual void enable_wait_completed(bool wait);
  virtual bool get_wait_completed() const;
  // Leaves the flag as it is: only enable_wait_completed changes it.
  virtual void set_wait_completed(bool wait);
  // The size limits of the queue's device for that texture type.
  virtual TextureInfo get_texture_info(TextureDesc::Type type) const;
  virtual ~Command();

  const void* get_command_queue() const;

  // A new four-channel texture on the queue: 3D when depth > 1, else 1D when height is 1, else
  // 2D, in the pixel format of that kind. Failures are thrown.
  std::shared_ptr<TextureHolder> make_texture(std::size_t width, std::size_t height, std::size_t depth);

protected:
  const std::shared_ptr<impl::Command>& command_impl() const { return impl_; }

private:
  std::shared_ptr<impl::Command> impl_;
};

}  // namespace morvalen
