/*
 * Decodes the legend images and keeps them: each image kind's cache maps a key built from queue,
 * size class, kind number and stream-space type to the input that decoded the texture. Every get
 * overload ends in find_or_load, which holds the mutex across both the look-up and the decoding,
 * so two threads asking for one key decode it once. Table-backed kinds take the first table entry
 * of the size class and pass through the byte overload.
 */
#include "kernels/overlay/ImageCache.h"

#include <exception>
#include <fstream>

#include "gpu/TextureHolder.h"
#include "gpu/TextureInput.h"

namespace morvalen::overlay {

Resolution resolution_from(const std::shared_ptr<TextureHolder>& texture) {
  // The comparisons are strict: e.g. 1024 wide gives class 0, 1920 and 4096 give class 1, 5000
  // gives class 2.
  const std::size_t width = texture ? texture->get_width() : 0;
  if (width > 4096) return resolution_8k;
  if (width > 1024) return resolution_4k;
  return resolution_1k;
}

image_cache::image_cache(std::uint64_t kind) : kind_(kind) {}

image_cache::~image_cache() = default;

std::shared_ptr<TextureHolder> image_cache::get(const void* command_queue, Resolution resolution) {
  return get(command_queue, resolution, stream_space_identity());
}

std::shared_ptr<TextureHolder> image_cache::get(const void* command_queue) { return get(command_queue, resolution_1k); }

std::uint64_t image_cache::key_of(const void* command_queue, Resolution resolution,
                                  const _MVLN_StreamSpace_& space) const {
  // Widened through int64 first, so a negative type sign-extends into the 64-bit key.
  const auto type = static_cast<std::uint64_t>(static_cast<std::int64_t>(space.type));
  // The parts are summed: e.g. a queue at address 4096, class 1, kind 3 and type 2 give 4096 + 1 +
  // 3 + 2000 = 6100.
  return reinterpret_cast<std::uintptr_t>(command_queue) + static_cast<std::uint64_t>(resolution) + kind_ +
         1000u * type;
}

template <typename Load>
std::shared_ptr<TextureHolder> image_cache::find_or_load(const void* command_queue, Resolution resolution,
                                                         const _MVLN_StreamSpace_& space, const Load& load) {
  const std::lock_guard lock(mutex_);
  const std::uint64_t key = key_of(command_queue, resolution, space);
  // A hit returns the stored input's texture without calling load.
  if (const auto found = inputs_.find(key); found != inputs_.end()) return found->second->get_texture();
  try {
    auto input = std::make_shared<TextureInput>(command_queue, TextureDesc::rgba32float);
    // A load that reports failure or leaves no texture stores nothing, so the next call with this
    // key tries again.
    if (!load(*input) || !input->get_texture()) return nullptr;
    inputs_.emplace(key, input);
    return input->get_texture();
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::shared_ptr<TextureHolder> image_cache::get(const void* command_queue, Resolution resolution,
                                                const unsigned char* data, std::uint64_t length,
                                                const _MVLN_StreamSpace_& space) {
  // Null data returns before any look-up, so even a key already cached gives nothing here.
  if (!data) return nullptr;
  return get(command_queue, resolution, std::vector<std::uint8_t>(data, data + length), space);
}

std::shared_ptr<TextureHolder> image_cache::get(const void* command_queue, Resolution resolution,
                                                const std::vector<std::uint8_t>& bytes,
                                                const _MVLN_StreamSpace_& space) {
  return find_or_load(command_queue, resolution, space,
                      [&bytes](TextureInput& input) { return !bytes.empty() && !input.load_from_image(bytes); });
}

std::shared_ptr<TextureHolder> image_cache::get(const void* command_queue, Resolution resolution,
                                                const std::string& path, const _MVLN_StreamSpace_& space) {
  return find_or_load(command_queue, resolution, space, [&path](TextureInput& input) {
    // The stream extraction fills the input and the lambda reports success regardless;
    // find_or_load then decides by whether a texture came out.
    std::ifstream file(path, std::ios::binary);
    file >> input;
    return true;
  });
}

std::shared_ptr<TextureHolder> image_cache::get_from_table(const void* command_queue, Resolution resolution,
                                                           const _MVLN_StreamSpace_& space) {
  // Only the first entry of the requested size class is used; a table without one gives nothing.
  for (const ItemInfo& item : available()) {
    if (item.resolution == resolution) return get(command_queue, resolution, item.data, item.length, space);
  }
  return nullptr;
}

}  // namespace morvalen::overlay
