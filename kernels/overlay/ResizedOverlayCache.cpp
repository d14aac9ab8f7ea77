#include "kernels/overlay/ResizedOverlayCache.h"

#include "gpu/TextureHolder.h"

namespace morvalen::overlay {

ResizedOverlayCache& ResizedOverlayCache::instance() {
  static ResizedOverlayCache cache;
  return cache;
}

std::shared_ptr<TextureHolder> ResizedOverlayCache::get(const void* command_queue,
                                                        const std::shared_ptr<TextureHolder>& overlay,
                                                        ResampleKernel::Mode interpolation, std::size_t width,
                                                        std::size_t height,
                                                        const std::function<std::shared_ptr<TextureHolder>()>& make) {
  const std::lock_guard lock(mutex_);
  const Key key{command_queue, overlay.get(), static_cast<int>(interpolation), width, height};
  if (const auto found = entries_.find(key); found != entries_.end()) {
    if (found->second.overlay.lock() == overlay) return found->second.resized;
    entries_.erase(found);
  }
  std::shared_ptr<TextureHolder> resized = make();
  if (resized) entries_.emplace(key, Entry{overlay, resized});
  return resized;
}

}  // namespace morvalen::overlay
