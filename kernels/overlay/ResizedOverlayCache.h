#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "filters/ResampleKernel.h"

namespace morvalen {

class TextureHolder;

namespace overlay {

// A resized overlay as kept: the smallest part of it that holds every texel whose bytes are not
// all zero, and where that part's first texel lies in the whole resized overlay. The overlay
// function leaves the source as it is under all-zero texels, so the part laid at its place gives
// the frame the whole would; a legend is mostly such texels, which no frame then has to scan.
// An overlay with no such texel is kept whole.
struct ResizedOverlay {
  std::shared_ptr<TextureHolder> texture;
  std::size_t x = 0;
  std::size_t y = 0;
};

// Resized forms of overlay images whose texels never change (the legend images the image caches
// keep for the life of the process), kept per command queue, image, interpolation and resized
// size for the life of the process. A monitor built anew for every frame then resamples its
// legend once per destination size instead of once per frame; every frame reads the same texels
// it would have made. Look-ups and the making of a missing entry hold the cache's mutex.
class ResizedOverlayCache {
public:
  static ResizedOverlayCache& instance();

  // The entry of the key, else the covered part of what `make` returns, kept when it is a
  // texture (no texture when `make` returns none).
  ResizedOverlay get(const void* command_queue, const std::shared_ptr<TextureHolder>& overlay,
                     ResampleKernel::Mode interpolation, std::size_t width, std::size_t height,
                     const std::function<std::shared_ptr<TextureHolder>()>& make);

private:
  using Key = std::tuple<const void*, const TextureHolder*, int, std::size_t, std::size_t>;
  struct Entry {
    // The image the entry was made from: an entry whose image has gone is never served, even if
    // a new image takes its address.
    std::weak_ptr<TextureHolder> overlay;
    ResizedOverlay resized;
  };

  std::mutex mutex_;
  std::map<Key, Entry> entries_;
};

}  // namespace overlay
}  // namespace morvalen
