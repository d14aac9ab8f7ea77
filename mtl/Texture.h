#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "mtl/Storage.h"
#include "mtl/TextureDescriptor.h"
#include "mtl/Types.h"
#include "shaders/abi/ShaderAbi.h"

namespace morvalen::mtl {

class Device;

// A texture: texels of one format, rows packed one after another, slices after that, reading as
// zeros until written. Only textures without private storage take and give bytes from the CPU.
class Texture : public std::enable_shared_from_this<Texture> {
public:
  Texture(std::shared_ptr<Device> device, const TextureDescriptor& descriptor, Storage storage);

  Device* device() const { return device_.get(); }
  TextureType texture_type() const { return descriptor_.texture_type; }
  PixelFormat pixel_format() const { return descriptor_.pixel_format; }
  std::size_t width() const { return descriptor_.width; }
  std::size_t height() const { return descriptor_.height; }
  std::size_t depth() const { return descriptor_.depth; }
  std::size_t mipmap_level_count() const { return descriptor_.mipmap_level_count; }
  std::size_t array_length() const { return descriptor_.array_length; }
  StorageMode storage_mode() const { return descriptor_.storage_mode; }
  CPUCacheMode cpu_cache_mode() const { return descriptor_.cpu_cache_mode; }
  std::uint32_t usage() const { return descriptor_.usage; }
  bool allow_gpu_optimized_contents() const { return descriptor_.allow_gpu_optimized_contents; }

  std::size_t bytes_per_row() const { return bytes_per_row_; }
  std::size_t bytes_per_image() const { return bytes_per_image_; }
  std::size_t allocated_size() const { return storage_.length(); }

  // Copies texels from the CPU into a region of the texture. bytes_per_image matters only for
  // 3D textures.
  void replace_region(const Region& region, std::size_t level, std::size_t slice, const void* bytes,
                      std::size_t bytes_per_row, std::size_t bytes_per_image);
  void replace_region(const Region& region, std::size_t level, const void* bytes, std::size_t bytes_per_row);

  // Copies texels of a region to the CPU.
  void get_bytes(void* bytes, std::size_t bytes_per_row, std::size_t bytes_per_image, const Region& region,
                 std::size_t level, std::size_t slice) const;
  void get_bytes(void* bytes, std::size_t bytes_per_row, const Region& region, std::size_t level) const;

  // The texture as the GPU side sees it: for compute functions and blits.
  std::byte* gpu_contents() const { return storage_.data(); }
  shaders::TextureArgument argument() const;

  // Whether the region lies inside the texture (level 0, slice 0).
  bool contains(const Origin& origin, const Size& size) const;
  // Whether the region is the whole texture.
  bool is_whole(const Origin& origin, const Size& size) const;

  // A texture made from recycled storage clears it on the first access to its bytes. A writer
  // that will write every texel before anything reads one says so first, and the clear is
  // skipped; should the writes then fail, it restores the clear.
  bool clear_pending() const { return storage_.clear_pending(); }
  void skip_pending_clear() { storage_.skip_pending_clear(); }
  void restore_pending_clear() { storage_.restore_pending_clear(); }

private:
  void check_cpu_access(const Region& region, std::size_t level, std::size_t slice, const void* bytes,
                        std::size_t bytes_per_row, std::size_t bytes_per_image, const char* call) const;

  std::shared_ptr<Device> device_;
  TextureDescriptor descriptor_;
  Storage storage_;
  std::size_t bytes_per_row_;
  std::size_t bytes_per_image_;
};

}  // namespace morvalen::mtl
