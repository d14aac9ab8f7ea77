/*
 * Declares the blit encoder that a CommandBuffer embeds and hands out: the buffer calls the
 * private begin when opening it, and every call then records into that buffer through the owner
 * reference until end_encoding.
 */
#pragma once

#include <cstddef>

#include "mtl/Types.h"

namespace morvalen::mtl {

class Buffer;
class CommandBuffer;
class Texture;

// Records copies between buffers and textures (level 0, slice 0) and synchronisations.
class BlitCommandEncoder {
public:
  // Bound for life to its owner, which must outlive it; copying is deleted, since a copy would
  // record into the same buffer with an open flag of its own.
  explicit BlitCommandEncoder(CommandBuffer& owner) : owner_(owner) {}
  BlitCommandEncoder(const BlitCommandEncoder&) = delete;
  BlitCommandEncoder& operator=(const BlitCommandEncoder&) = delete;

  void copy_from_buffer(Buffer* source, std::size_t source_offset, std::size_t source_bytes_per_row,
                        std::size_t source_bytes_per_image, const Size& source_size, Texture* destination,
                        std::size_t destination_slice, std::size_t destination_level, const Origin& destination_origin);
  void copy_from_texture(Texture* source, std::size_t source_slice, std::size_t source_level,
                         const Origin& source_origin, const Size& source_size, Buffer* destination,
                         std::size_t destination_offset, std::size_t destination_bytes_per_row,
                         std::size_t destination_bytes_per_image);
  void synchronize_texture(Texture* texture, std::size_t slice, std::size_t level);
  void synchronize_resource(Buffer* buffer);
  void end_encoding();

  bool is_open() const { return open_; }

private:
  friend class CommandBuffer;
  void begin() { open_ = true; }
  void check_open(const char* call) const;

  CommandBuffer& owner_;
  // False until begin, so calls on an encoder that was never handed out are reported.
  bool open_ = false;
};

}  // namespace morvalen::mtl
