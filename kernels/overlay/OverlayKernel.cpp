/*
 * Lays an overlay image over the source. The overlay is resized to fit the destination whenever
 * the overlay or the destination is replaced, and setup binds the resized texture with the options
 * and the centring offset. Each setter that replaces the overlay drops the resized texture first,
 * so resize_overlay cannot take its early return; a fixed overlay's resized form comes from a
 * process-wide cache that also gives where its covering part lies. Until a destination and an
 * overlay both exist, setup binds nothing.
 */
#include "kernels/overlay/OverlayKernel.h"

#include <algorithm>
#include <cmath>

#include "gpu/CommandEncoder.h"
#include "gpu/TextureHolder.h"
#include "kernels/overlay/ResizedOverlayCache.h"
#include "shaders/abi/kernels/overlay/OverlayImage.h"

namespace morvalen {

namespace contract = shaders::abi::overlay_image;

OverlayKernel::OverlayKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                             const std::shared_ptr<TextureHolder>& destination,
                             const std::shared_ptr<TextureHolder>& overlay, const Options& options,
                             ResampleKernel::Mode interpolation, bool wait_until_completed,
                             const std::string& library_path)
    : Kernel(command_queue, contract::name, source, destination, wait_until_completed, library_path),
      interpolation_(interpolation),
      options_(options),
      offset_{0.0f, 0.0f} {
  // resize_overlay runs here with the constructor's destination; with either of them null it
  // returns and no resized texture exists.
  overlay_ = overlay;
  resized_overlay_.reset();
  resize_overlay();
}

OverlayKernel::OverlayKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& overlay,
                             const Options& options, ResampleKernel::Mode interpolation, bool wait_until_completed,
                             const std::string& library_path)
    : OverlayKernel(command_queue, nullptr, nullptr, overlay, options, interpolation, wait_until_completed,
                    library_path) {}

// No overlay and no textures: nothing is bound until an overlay and a destination have been set.
OverlayKernel::OverlayKernel(const void* command_queue, const Options& options, ResampleKernel::Mode interpolation,
                             bool wait_until_completed, const std::string& library_path)
    : OverlayKernel(command_queue, nullptr, options, interpolation, wait_until_completed, library_path) {}

OverlayKernel::~OverlayKernel() = default;

void OverlayKernel::set_overlay(const std::shared_ptr<TextureHolder>& overlay) {
  overlay_ = overlay;
  // Clears the fixed flag, so the resize makes a private texture instead of going through the
  // shared cache.
  fixed_overlay_ = false;
  // Dropped before resizing: otherwise a destination of unchanged size would hit the early return
  // and keep the old overlay's texture.
  resized_overlay_.reset();
  resize_overlay();
}

void OverlayKernel::set_fixed_overlay(const std::shared_ptr<TextureHolder>& overlay) {
  overlay_ = overlay;
  fixed_overlay_ = true;
  resized_overlay_.reset();
  resize_overlay();
}

void OverlayKernel::set_options(const Options& options) { options_ = options; }

void OverlayKernel::set_interpolation(ResampleKernel::Mode interpolation) {
  // Zeroing the remembered size forces the next resize_overlay past its early return; the new mode
  // is used only then, not by the texture already bound.
  if (interpolation != interpolation_) resized_for_width_ = resized_for_height_ = 0;
  interpolation_ = interpolation;
}

void OverlayKernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  Kernel::set_destination(destination);
  resize_overlay();
}

void OverlayKernel::resize_overlay() {
  const auto& destination = get_destination();
  // Without either, the resized overlay made before is kept as it is.
  if (!destination || !overlay_) return;
  if (resized_overlay_ && destination->get_width() == resized_for_width_ &&
      destination->get_height() == resized_for_height_) {
    return;
  }
  const auto wd = static_cast<float>(destination->get_width());
  const auto hd = static_cast<float>(destination->get_height());
  const auto wo = static_cast<float>(overlay_->get_width());
  const auto ho = static_cast<float>(overlay_->get_height());
  // E.g. a 1920 × 1080 destination and a 512 × 256 overlay: by_width 3.75, by_height 4.21875, s =
  // 3.75, resized 1920 × 960, offset (0, 60) before the cached part's position is added.
  const float by_width = wd / wo;
  const float by_height = hd / ho;
  // A NaN width ratio (0 / 0 when destination and overlay are both zero wide) falls back to the
  // height ratio.
  const float s = std::isnan(by_width) ? by_height : std::min(by_width, by_height);
  const float wr = std::floor(s * wo);
  const float hr = std::floor(s * ho);
  // A destination that cannot hold one texel of the scaled overlay shows none of it.
  if (!(wr >= 1.0f && hr >= 1.0f)) {
    resized_overlay_.reset();
    return;
  }
  // The resized texture keeps the overlay's format and other description fields; only width and
  // height change.
  TextureDesc desc = overlay_->get_desc();
  desc.width = static_cast<std::size_t>(wr);
  desc.height = static_cast<std::size_t>(hr);
  // Makes a new texture and resamples the whole overlay into it with the current interpolation,
  // honouring this kernel's wait flag.
  const auto make_resized = [&] {
    std::shared_ptr<TextureHolder> resized = desc.make(get_command_queue());
    ResampleKernel(get_command_queue(), overlay_, resized, interpolation_, get_wait_completed(), "").process();
    return resized;
  };
  // A fixed overlay comes as the part of it that covers anything, placed where it lies in the
  // whole (whole numbers added to halves: exact).
  overlay::ResizedOverlay resized{};
  if (fixed_overlay_) {
    // make_resized is handed over so the cache can build the texture itself when it holds none for
    // these arguments.
    resized = overlay::ResizedOverlayCache::instance().get(get_command_queue(), overlay_, interpolation_, desc.width,
                                                           desc.height, make_resized);
  } else {
    // A non-fixed overlay keeps resized.x and resized.y at 0 from the value-initialization, so its
    // offset is the plain centring.
    resized.texture = make_resized();
  }
  resized_overlay_ = resized.texture;
  // Remembered so that a later destination of the same size takes the early return.
  resized_for_width_ = destination->get_width();
  resized_for_height_ = destination->get_height();
  // Both components from the current sizes, so a kernel resized again places its overlay anew.
  offset_ =
      math::float2{(wd - wr) * 0.5f + static_cast<float>(resized.x), (hd - hr) * 0.5f + static_cast<float>(resized.y)};
}

void OverlayKernel::setup(CommandEncoder& encoder) {
  if (!resized_overlay_) return;
  encoder.set(resized_overlay_, contract::overlay);
  encoder.set(options_.opacity, contract::opacity);
  encoder.set(options_.premultiplied, contract::premultiplied);
  encoder.set(options_.keep_alpha, contract::keep_alpha);
  encoder.set(offset_, contract::offset);
}

}  // namespace morvalen
