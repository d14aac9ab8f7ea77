/*
 * Encodes one run of the stream colour-space transform kernel. On each setup it fetches the
 * transform LUT from the process-wide cache, keyed by queue, space and direction. If there is no
 * usable LUT it binds the cache's placeholder with the LUT flag off. It then binds the space's
 * gamma and log blocks, both matrices, the direction, the flags and the impact.
 */
#include "color/stream/StreamTransform.h"

#include <stdexcept>

#include "color/stream/StreamSpaceCache.h"
#include "common/SimpleSingleton.h"
#include "shaders/abi/color/StreamTransform.h"

namespace morvalen {

namespace {

namespace arg = shaders::abi::stream_transform;

// The flag that says whether the LUT applies: the forward record's for a non-identity LUT in
// direction 0, else the inverse record's.
bool lut_flag(const MVLN_StreamSpace_TransformLut& luts, MVLN_TransformDirection direction) {
  // Only the output direction of a non-identity LUT reads the forward record; an identity LUT, or
  // any other direction, reads the inverse record.
  if (!luts.is_identity && direction == MVLN_TransformDirection_Output) return luts.forward.enabled;
  return luts.inverse.enabled;
}

}  // namespace

StreamTransform::StreamTransform(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                                 const std::shared_ptr<TextureHolder>& destination, const _MVLN_StreamSpace_& space,
                                 MVLN_TransformDirection direction, float impact, bool wait,
                                 const std::string& library_path)
    : Kernel(command_queue, arg::name, source, destination, wait, library_path),
      space_(space),
      direction_(direction),
      impact_(impact) {}

StreamTransform::~StreamTransform() = default;

void StreamTransform::setup(CommandEncoder& encoder) {
  auto& cache = SimpleSingleton<stream_space_cache>::Instance();
  std::shared_ptr<CLut> lut = cache.get_lut(get_command_queue(), space_, direction_);
  bool use_lut = lut_flag(space_.transform_lut, direction_);
  // An empty result or a LUT without a texture falls back to the placeholder with the flag forced
  // off, so the shader always has a texture bound and ignores it.
  if (!lut || !lut->get_texture()) {
    lut = cache.get_placeholder(get_command_queue());
    use_lut = false;
  }
  // The placeholder can also come back empty; then there is nothing to bind and setup throws
  // instead of encoding.
  if (!lut) throw std::runtime_error("The stream transform's placeholder LUT could not be made");
  const MVLN_StreamSpace_TransformFunc& function = space_.transform_func;
  const arg::GammaBlock& gamma = function.cs_params.gamma;
  const arg::LogBlock& log = function.cs_params.log;
  encoder.set(lut->get_texture(), arg::lut);
  encoder.set(&gamma, sizeof(gamma), arg::gamma);
  encoder.set(&log, sizeof(log), arg::log);
  encoder.set(function.cs_forward_matrix, arg::forward_matrix);
  encoder.set(function.cs_inverse_matrix, arg::inverse_matrix);
  encoder.set(static_cast<int>(direction_), arg::direction);
  encoder.set(use_lut, arg::lut_enabled);
  // The function flag is the negation of is_identity.
  encoder.set(!function.is_identity, arg::function_enabled);
  encoder.set(impact_, arg::impact);
}

}  // namespace morvalen
