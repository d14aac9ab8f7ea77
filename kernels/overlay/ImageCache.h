#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/StreamSpace.h"
#include "kernels/overlay/images/OverlayImageTables.h"

namespace morvalen {

class TextureHolder;
class TextureInput;

namespace overlay {

// The size class for a destination: 2 wider than 4096 pixels, 1 wider than 1024, else 0 (an
// empty texture counts as 0 pixels wide).
Resolution resolution_from(const std::shared_ptr<TextureHolder>& texture);

// The decoded textures of one image kind, kept per command queue, size class and stream-space
// type for the life of the process. Every look-up and decoding holds the cache's mutex. A failed
// decoding stores nothing and gives an empty texture; the next look-up tries again.
class image_cache {
public:
  image_cache(const image_cache&) = delete;
  image_cache& operator=(const image_cache&) = delete;

  // The table of the kind's embedded images.
  virtual const std::vector<ItemInfo>& available() const = 0;
  // The texture of the kind's image for the size class: empty when the table has no entry for it.
  virtual std::shared_ptr<TextureHolder> get(const void* command_queue, Resolution resolution,
                                             const _MVLN_StreamSpace_& space) = 0;
  // The same in the default stream space.
  virtual std::shared_ptr<TextureHolder> get(const void* command_queue, Resolution resolution);
  // The same for size class 0.
  virtual std::shared_ptr<TextureHolder> get(const void* command_queue);

  // The texture cached under the key of (queue, size class, space), else the PNG of `length`
  // bytes at `data` decoded into an RGBA 32-bit float texture and cached. Empty when `data` is
  // null (nothing is looked up), empty, or cannot be decoded. The space enters the key only; the
  // image is used as decoded.
  std::shared_ptr<TextureHolder> get(const void* command_queue, Resolution resolution, const unsigned char* data,
                                     std::uint64_t length, const _MVLN_StreamSpace_& space);
  std::shared_ptr<TextureHolder> get(const void* command_queue, Resolution resolution,
                                     const std::vector<std::uint8_t>& bytes, const _MVLN_StreamSpace_& space);
  // The same, filled from an image file read whole; the path does not enter the key.
  std::shared_ptr<TextureHolder> get(const void* command_queue, Resolution resolution, const std::string& path,
                                     const _MVLN_StreamSpace_& space);

  // The key: queue address + size class + kind number + 1000 × space type, wrapping in 64 bits.
  std::uint64_t key_of(const void* command_queue, Resolution resolution, const _MVLN_StreamSpace_& space) const;

protected:
  explicit image_cache(std::uint64_t kind);
  // Not virtual: each cache lives as its own kind (see SimpleImageCache) and is never deleted
  // through this base.
  ~image_cache();

  // The kind's own get: the first entry of available() for the size class, decoded through the
  // cache.
  std::shared_ptr<TextureHolder> get_from_table(const void* command_queue, Resolution resolution,
                                                const _MVLN_StreamSpace_& space);

private:
  // Under the lock: the cached texture of the key, else `load` fills a fresh input, which is
  // cached when it holds a texture. An exception of `load` gives an empty texture.
  template <typename Load>
  std::shared_ptr<TextureHolder> find_or_load(const void* command_queue, Resolution resolution,
                                              const _MVLN_StreamSpace_& space, const Load& load);

  std::unordered_map<std::uint64_t, std::shared_ptr<TextureInput>> inputs_;
  std::mutex mutex_;
  std::uint64_t kind_;
};

// An image kind whose images are the embedded ones of a table.
template <const std::vector<ItemInfo>& Table>
class embedded_image final : public image_cache {
public:
  explicit embedded_image(std::uint64_t kind) : image_cache(kind) {}
  using image_cache::get;
  const std::vector<ItemInfo>& available() const override { return Table; }
  std::shared_ptr<TextureHolder> get(const void* command_queue, Resolution resolution,
                                     const _MVLN_StreamSpace_& space) override {
    return get_from_table(command_queue, resolution, space);
  }
};

// The gradient bar and the scale panel of the false-colour legend.
using false_color_gradient_image = embedded_image<false_color_gradients>;
using false_color_scale_image = embedded_image<false_color_scales>;

// The process-wide cache of image kind T with kind number N, built on first use.
template <typename T, std::uint64_t N>
class SimpleImageCache {
public:
  static T& Instance() {
    static T instance(N);
    return instance;
  }

  SimpleImageCache() = delete;
};

using false_color_gradient_cache = SimpleImageCache<false_color_gradient_image, 3>;
using false_color_scale_cache = SimpleImageCache<false_color_scale_image, 2>;

}  // namespace overlay
}  // namespace morvalen
