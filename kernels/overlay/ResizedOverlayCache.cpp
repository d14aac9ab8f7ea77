/*
 * Keeps one cropped, resized overlay per command queue, overlay image, interpolation mode and size
 * for the life of the process. get() looks the key up under the mutex and serves an entry only
 * while its weak pointer still leads to the caller's overlay; otherwise it drops the entry, calls
 * make for a resized texture, crops it with covered_part and stores the result. covered_part reads
 * the texture back, finds the bounding box of texels that have any non-zero byte and uploads only
 * that box with its offset. When that fails or gains nothing, it hands back the whole texture at
 * (0, 0).
 */
#include "kernels/overlay/ResizedOverlayCache.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "gpu/TextureHolder.h"

namespace morvalen::overlay {

namespace {

// The part of a 2D texture that holds every texel whose bytes are not all zero; the texture
// itself when it has none, is not 2D or cannot be read.
ResizedOverlay covered_part(const void* command_queue, const std::shared_ptr<TextureHolder>& whole) {
  const std::size_t width = whole->get_width(), height = whole->get_height();
  const std::size_t length = whole->get_length();
  // The texel size is taken as length / (width × height), so a length that does not divide evenly
  // leaves the texture whole instead of guessing a layout.
  if (whole->get_depth() != 1 || width == 0 || height == 0 || length % (width * height) != 0) return {whole};
  std::vector<std::byte> bytes(length);
  // A truthy result from get_contents is taken as a failed read.
  if (whole->get_contents(bytes.data(), bytes.size())) return {whole};
  const std::size_t texel = length / (width * height);
  std::size_t left = width, right = 0, top = height, bottom = 0;
  for (std::size_t y = 0; y < height; ++y) {
    const std::byte* row = bytes.data() + y * width * texel;
    const auto covered = [&](std::size_t x) {
      return std::any_of(row + x * texel, row + (x + 1) * texel, [](std::byte b) { return b != std::byte{0}; });
    };
    std::size_t first = 0;
    while (first < width && !covered(first)) ++first;
    if (first == width) continue;
    std::size_t last = width - 1;
    while (!covered(last)) --last;
    left = std::min(left, first), right = std::max(right, last + 1);
    top = std::min(top, y), bottom = y + 1;
  }
  // left stays width and right stays 0 when no row had a covered texel. Example: width 4 with
  // covered texels only in columns 1–2 of rows 1–2 gives left 1, right 3, top 1 and bottom 3, a 2
  // × 2 part placed at (1, 1).
  if (left >= right || (left == 0 && top == 0 && right == width && bottom == height)) return {whole};
  TextureDesc desc = whole->get_desc();
  desc.width = right - left;
  desc.height = bottom - top;
  std::vector<std::byte> part(desc.width * desc.height * texel);
  for (std::size_t y = top; y < bottom; ++y) {
    std::copy_n(bytes.data() + (y * width + left) * texel, desc.width * texel,
                part.data() + (y - top) * desc.width * texel);
  }
  auto texture = TextureHolder::Make(command_queue, desc, std::span<const std::byte>(part));
  if (!texture) return {whole};
  return {texture, left, top};
}

}  // namespace

ResizedOverlayCache& ResizedOverlayCache::instance() {
  static ResizedOverlayCache cache;
  return cache;
}

ResizedOverlay ResizedOverlayCache::get(const void* command_queue, const std::shared_ptr<TextureHolder>& overlay,
                                        ResampleKernel::Mode interpolation, std::size_t width, std::size_t height,
                                        const std::function<std::shared_ptr<TextureHolder>()>& make) {
  // make() runs while this non-recursive mutex is held, so it must not call get() on this cache,
  // and every other caller waits while it resamples.
  const std::lock_guard lock(mutex_);
  const Key key{command_queue, overlay.get(), static_cast<int>(interpolation), width, height};
  if (const auto found = entries_.find(key); found != entries_.end()) {
    // An expired image, or a new image at a reused address, makes lock() differ from overlay, so
    // the stale entry is erased and remade below.
    if (found->second.overlay.lock() == overlay) return found->second.resized;
    entries_.erase(found);
  }
  const std::shared_ptr<TextureHolder> whole = make();
  // Nothing is stored for a null result, so the next call with this key calls make again.
  if (!whole) return {};
  const ResizedOverlay resized = covered_part(command_queue, whole);
  entries_.emplace(key, Entry{overlay, resized});
  return resized;
}

}  // namespace morvalen::overlay
