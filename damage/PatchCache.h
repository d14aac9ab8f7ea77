#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "damage/PatchImage.h"

namespace morvalen {

class TextureHolder;

// The process-wide textures of patches, made on first use and kept: one per command queue,
// patch and position in its bundle's bucket. Reached through SimpleSingleton<patch_cache>;
// any thread may use it. Decoding and upload happen outside the lock.
class patch_cache {
public:
  patch_cache();
  ~patch_cache();
  patch_cache(const patch_cache&) = delete;
  patch_cache& operator=(const patch_cache&) = delete;

  // The key of a patch: queue address + index·100 + id + width·10^6 + data length·10^8 +
  // height·10^4, wrapping in 64 bits. A sum rather than a hash: within one bucket and one
  // queue no two positions share a key. `patch` must not be empty.
  static std::uint64_t get_hash(const void* command_queue, const std::shared_ptr<const states::PatchImage>& patch,
                                std::uint64_t index);

  // The cached or newly made rgba8 texture of the patch for the queue; empty when the patch or
  // its data is empty, or when it cannot be decoded or uploaded (then nothing is cached and the
  // next call tries again).
  std::shared_ptr<TextureHolder> get_patch(const void* command_queue,
                                           const std::shared_ptr<const states::PatchImage>& patch,
                                           std::uint64_t index) const;

  // Forgets every texture.
  void invalidate();

private:
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::uint64_t, std::shared_ptr<TextureHolder>> textures_;
};

}  // namespace morvalen
