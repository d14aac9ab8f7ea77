/*
 * Keeps one GPU texture per key built from command queue, patch and bucket index, and decodes a
 * patch's PNG only on a cache miss. The mutex guards only the map. Lookup and insertion each take
 * it, but decoding and upload run between them unlocked, so other threads are not held up by a
 * slow upload.
 */
#include "damage/PatchCache.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "common/Config.h"
#include "common/Log.h"
#include "gpu/TextureInput.h"

namespace morvalen {

// Keeps the map to at most one element per bucket on average before it rehashes.
patch_cache::patch_cache() { textures_.max_load_factor(1.0f); }

patch_cache::~patch_cache() = default;

std::uint64_t patch_cache::get_hash(const void* command_queue, const std::shared_ptr<const states::PatchImage>& patch,
                                    std::uint64_t index) {
  // Example for a 16×16 patch with 300 encoded bytes at index 3: 300·10^8 + 16·10^6 + 16·10^4 +
  // 3·100, plus the id and the queue address.
  return reinterpret_cast<std::uintptr_t>(command_queue) + index * 100u + patch->id + patch->width * 1000000u +
         static_cast<std::uint64_t>(patch->data.size()) * 100000000u + patch->height * 10000u;
}

std::shared_ptr<TextureHolder> patch_cache::get_patch(const void* command_queue,
                                                      const std::shared_ptr<const states::PatchImage>& patch,
                                                      std::uint64_t index) const {
  if (!patch || patch->data.empty()) return nullptr;
  const std::uint64_t key = get_hash(command_queue, patch, index);
  try {
    {
      std::scoped_lock lock(mutex_);
      // Returns inside the locked block, so a hit never reaches the decode below.
      if (const auto found = textures_.find(key); found != textures_.end()) return found->second;
    }
    TextureInput input(command_queue, static_cast<TextureDesc::PixelFormat>(config::patch_pixel_format));
    if (const Error error = input.load_from_image(patch->data)) {
      log::error(true, " **** patch_cache PATCH cache error: image buffer is not VALID. message = %s",
                 error.message().c_str());
      return nullptr;
    }
    // Two threads missing the same key may both decode it; the later assignment replaces the
    // earlier texture, and each caller still gets a usable one.
    std::scoped_lock lock(mutex_);
    return textures_[key] = input.get_texture();
  } catch (const std::runtime_error& e) {
    log::error(true, " **** patch_cache PATCH cache exception: %s", e.what());
  } catch (...) {
    log::error(true, " **** patch_cache PATCH cache exception: %s", "unknown error");
  }
  return nullptr;
}

void patch_cache::invalidate() {
  std::scoped_lock lock(mutex_);
  textures_.clear();
}

}  // namespace morvalen
