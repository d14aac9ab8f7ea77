/*
 * Builds the false-colour monitor from three dispatches on one destination: this kernel lays the
 * legend's gradient bar over the source, an inner plain kernel runs the false-colour shader with a
 * palette buffer, and an inner overlay kernel draws the scale panel. The legend images are fetched
 * from the size-class caches only in set_destination, so the legend matches the destination last
 * passed there. The palette is copied once per process into a static and uploaded into a buffer
 * per kernel.
 */
#include "kernels/overlay/FalseColorsKernel.h"

#include <stdexcept>
#include <vector>

#include "common/Defaults.h"
#include "gpu/CommandEncoder.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "kernels/overlay/ImageCache.h"
#include "shaders/abi/kernels/overlay/FalseColor.h"

namespace morvalen {

namespace {

namespace contract = shaders::abi::false_color;

// The palette as the first kernel found it, kept for every later one.
const std::vector<float>& palette_copy() {
  // A function-local static: built once on first call, with thread-safe initialization; later
  // changes to the Defaults colour map are not seen.
  static const std::vector<float> palette = Defaults::get_color_map();
  return palette;
}

// The bar: full opacity, not premultiplied, destination keeps the source's alpha.
OverlayKernel::Options bar_options() { return {1.0f, false, true}; }

OverlayKernel::Options panel_options() {
  // The panel keeps the source's alpha only when the overlay type is fxplug.
  return {1.0f, false, Defaults::get_overlay_type() == Defaults::OverlayType::fxplug};
}

}  // namespace

FalseColorsKernel::FalseColorsKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                                     const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                     const std::string& library_path)
    : FalseColorsKernel(command_queue, Options{}, source, destination, wait_until_completed, library_path) {}

// Both inner kernels are built with the constructor's destination as source and destination;
// process always passes them their textures explicitly.
FalseColorsKernel::FalseColorsKernel(const void* command_queue, const Options& options,
                                     const std::shared_ptr<TextureHolder>& source,
                                     const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                     const std::string& library_path)
    : OverlayKernel(command_queue, source, destination, nullptr, bar_options(), ResampleKernel::bicubic,
                    wait_until_completed, library_path),
      false_color_(std::make_shared<Kernel>(command_queue, contract::name, destination, destination,
                                            wait_until_completed, library_path)),
      scale_(std::make_shared<OverlayKernel>(command_queue, destination, destination, nullptr, panel_options(),
                                             ResampleKernel::bicubic, wait_until_completed, library_path)),
      options_(options) {
  const std::vector<float>& palette = palette_copy();
  // Each kernel makes its own buffer from the shared host copy, sized palette.size() × 4 bytes.
  palette_ = MemoryHolder::Make(command_queue, palette.data(), palette.size() * sizeof(float), MemoryDesc::read_write);
  // The stop count is taken from the size of Defaults::false_color_map, not from the palette
  // vector.
  stop_count_ = static_cast<std::int32_t>(Defaults::false_color_map.size());
  // Captures the buffer, the count and a raw pointer to the inner kernel; the pointer stays valid
  // because the block is stored in that kernel, which false_color_ keeps alive.
  false_color_->setup_block = [palette = palette_, stops = stop_count_,
                               kernel = false_color_.get()](CommandEncoder& encoder) {
    encoder.set(palette, contract::palette);
    encoder.set(stops, contract::stop_count);
    // The dispatch size is read when the block runs, so it follows the destination of each process
    // call; without one an empty Size is returned.
    const auto& target = kernel->get_destination();
    if (!target) return CommandEncoder::Size{};
    return CommandEncoder::Size{target->get_width(), target->get_height(), target->get_depth()};
  };
}

FalseColorsKernel::~FalseColorsKernel() = default;

void FalseColorsKernel::update_options(const Options& options) { options_ = options; }

// The base call resizes the current bar to the new destination first. The size class then comes
// from its width, e.g. 1920 wide gives class 1 (over 1024), and each legend image fetched for it
// is resized by set_fixed_overlay.
void FalseColorsKernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  OverlayKernel::set_destination(destination);
  const overlay::Resolution size_class = overlay::resolution_from(destination);
  set_fixed_overlay(overlay::false_color_gradient_cache::Instance().get(get_command_queue(), size_class));
  scale_->set_fixed_overlay(overlay::false_color_scale_cache::Instance().get(get_command_queue(), size_class));
}

void FalseColorsKernel::process(const std::shared_ptr<TextureHolder>& source,
                                const std::shared_ptr<TextureHolder>& destination) {
  // Goes straight to Kernel's two-texture process, with no step of this class in between.
  Kernel::process(source, destination);
}

void FalseColorsKernel::process() {
  const auto& source = get_source();
  const auto& destination = get_destination();
  if (!source || !destination) throw std::logic_error("FalseColorsKernel needs a source and a destination");
  if (!options_.scale_enabled) {
    // Nothing has written the source into the destination: the repaint reads it directly.
    false_color_->process(source, destination);
    return;
  }
  // Each step reads what the step before wrote into the destination; running the panel before the
  // repaint would recolour the panel too.
  OverlayKernel::process();
  false_color_->process(destination, destination);
  scale_->process(destination, destination);
}

}  // namespace morvalen
