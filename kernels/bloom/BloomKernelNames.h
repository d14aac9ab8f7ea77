#pragma once

#include <string>

// The names of the bloom's compute functions, built at start-up and never changed. (The names
// the design gives the blender statics begin with two underscores, which C++ reserves; they
// keep one here.)
namespace morvalen {

extern const std::string _glow_mask_blender;            // "kernel_glowMaskBlender"
extern const std::string _source_blender;               // "kernel_glowBlender"
extern const std::string _glow_upper_threshold_kernel;  // "kernel_glowUpperThreshold"
extern const std::string _brightness_kernel;            // "kernel_glowBrightness"
extern const std::string _inverse_mask_blender;         // "kernel_glowBlendInverseMask"
extern const std::string _invers_kernel;                // "kernel_glowReveresedEdges"

}  // namespace morvalen
