/*
 * Runs the scan-grain stage. process() first softens the source into the destination. One dispatch
 * then reads and writes the destination in place, binding the grain record's tone weights, the
 * generator options and a fresh random seed. The grain size grows with the destination measured
 * against a 1920 × 1080 frame, so grain keeps its look at other resolutions.
 */
#include "kernels/grain/ScanGrainKernel.h"

#include "gpu/TextureHolder.h"
#include "kernels/grain/GrainRandom.h"
#include "shaders/abi/kernels/grain/ScanGrain.h"

namespace morvalen {

namespace contract = shaders::abi::scan_grain;

ScanGrainKernel::ScanGrainKernel(const void* command_queue, const State& state,
                                 const std::shared_ptr<TextureHolder>& source,
                                 const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                 const std::string& library_path)
    : GrainKernel(command_queue, contract::name, state, source, destination, wait_until_completed, library_path) {}

ScanGrainKernel::~ScanGrainKernel() = default;

float ScanGrainKernel::get_grain_size() const {
  const std::shared_ptr<TextureHolder>& destination = get_destination();
  if (!destination) return 0.0f;
  // For example, a 3840 × 2160 destination gives ratios 2 and 2, so m = 2 and the size is s · 4.8.
  // A 1920 × 800 destination gives 1 and about 0.74, so m = 1.
  const float m = larger_ratio(static_cast<float>(destination->get_width()) / 1920.0f,
                               static_cast<float>(destination->get_height()) / 1080.0f);
  return get_scale_segment() * 2.4f * m;
}

void ScanGrainKernel::process() {
  if (!get_source() || !get_destination()) return;
  if (!has_canvas()) {
    copy_source();
    return;
  }
  // The softened source becomes the destination that the grain dispatch reads, so softening must
  // finish before the grain is laid on.
  soften(get_resolution_radius());
  const std::shared_ptr<TextureHolder>& destination = get_destination();
  execute([this, &destination](CommandEncoder& encoder) {
    const states::Grain& grain = state_.grain_options;
    const FilmGrainGenerator::Options options = get_options();
    encoder.set(destination, contract::image);
    encoder.set(destination, contract::destination);
    encoder.set(get_grain_size(), contract::grain_size);
    // The function receives half the record's effective amount.
    encoder.set(0.5f * grain.amount.get_effective_value(), contract::amount);
    encoder.set(grain.shadows.get_effective_value(), contract::shadows);
    encoder.set(grain.midtones.get_effective_value(), contract::midtones);
    encoder.set(grain.highlights.get_effective_value(), contract::highlights);
    encoder.set(options.cluster_size, contract::cluster_size);
    encoder.set(options.option_b, contract::option_b);
    encoder.set(options.color, contract::color);
    encoder.set(options.rotation, contract::rotation);
    // Each dispatch takes a new draw from the scan set under its lock. Grain therefore changes
    // from run to run unless the set is reseeded with the same value first.
    encoder.set(scan_grain_random().draw(), contract::seed);
    // The grid covers every pixel of the destination.
    return CommandEncoder::Size{destination->get_width(), destination->get_height(), destination->get_depth()};
  });
}

}  // namespace morvalen
