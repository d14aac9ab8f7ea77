#pragma once

#include <memory>
#include <string>

#include "kernels/grain/GrainKernel.h"

namespace morvalen {

// Scan grain: softens the source into the destination to the grain's resolution, then lays
// the grain of a film scan over the destination with one dispatch of "kernel_scan_grain", which
// takes one fresh draw of the scan grain's random engines.
class ScanGrainKernel : public GrainKernel {
public:
  ScanGrainKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                  const std::shared_ptr<TextureHolder>& destination,
                  bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~ScanGrainKernel() override;

  // The softening radius, max(0, s · f / g) · 1.87 · effective amount.
  float get_resolution_radius() const { return get_resolution_radius_legacy(); }
  // The grain size bound for the function: s · 2.4 · m, with s the scale as a segment and m the
  // larger of destination width / 1920 and height / 1080; 0 without a destination.
  float get_grain_size() const;

  // Softening (for every radius, 0 included) and grain; nothing without a source or a
  // destination, a plain copy without a usable canvas.
  void process() override;
  using GrainKernel::process;
};

}  // namespace morvalen
