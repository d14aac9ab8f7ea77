/*
 * Defines the six bloom kernel-name constants by copying each name from its shader contract, so
 * every stage refers to a compute function through one string. These strings are filled during
 * dynamic initialization, so reading them from another file's static initializer has no guaranteed
 * order.
 */
#include "kernels/bloom/BloomKernelNames.h"

#include "shaders/abi/kernels/bloom/GlowBlender.h"
#include "shaders/abi/kernels/bloom/GlowBrightness.h"
#include "shaders/abi/kernels/bloom/GlowMask.h"
#include "shaders/abi/kernels/bloom/GlowReversedEdges.h"
#include "shaders/abi/kernels/bloom/GlowUpperThreshold.h"

namespace morvalen {

const std::string _glow_mask_blender = shaders::abi::glow_mask::mask_blender_name;
const std::string _source_blender = shaders::abi::glow_blender::name;
const std::string _glow_upper_threshold_kernel = shaders::abi::glow_upper_threshold::name;
const std::string _brightness_kernel = shaders::abi::glow_brightness::name;
const std::string _inverse_mask_blender = shaders::abi::glow_mask::inverse_mask_name;
const std::string _invers_kernel = shaders::abi::glow_reversed_edges::name;

}  // namespace morvalen
