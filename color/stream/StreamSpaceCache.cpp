/*
 * Caches one cube-input LUT per command queue, stream space and direction, loaded from the space's
 * LUT record for that direction, or from the identity placeholder when the space has none. The key
 * is an additive hash of queue, direction, space id, type and the gamma and log settings, not of
 * the LUT data; a load that fails is logged and not stored, so it is tried again at the next
 * request.
 */
#include "color/stream/StreamSpaceCache.h"

#include "color/lut/CLutCubeInput.h"
#include "common/Log.h"
#include "common/StringHash.h"

namespace morvalen {

namespace {

// The LUT record of the space for the direction; the identity placeholder when the space has
// none for it.
const LutParams& lut_record(const _MVLN_StreamSpace_& space, MVLN_TransformDirection direction) {
  static const LutParams placeholder = stream_space_transform_lut_identity();
  const MVLN_StreamSpace_TransformLut& luts = space.transform_lut;
  // Input takes the inverse record and output the forward one; any other direction, Profile
  // included, gets the placeholder.
  if (direction == MVLN_TransformDirection_Input && luts.inverse.enabled) return luts.inverse;
  if (direction == MVLN_TransformDirection_Output && luts.forward.enabled) return luts.forward;
  return placeholder;
}

// ⌊100 · base⌋ toward zero as a wrapping integer; a product beyond 64 bits (or NaN) counts 0.
std::uint64_t truncated_hundredths(float base) {
  const float scaled = base * 100.0f;
  // NaN fails both comparisons and lands here. Example: base 2.2 gives 220; base −1.5 gives −150,
  // which wraps to 2⁶⁴ − 150.
  if (!(scaled > -9.2e18f && scaled < 9.2e18f)) return 0;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
}

}  // namespace

MVLN_StreamSpace_TransformFunc stream_space_transform_func_identity() {
  return {true, math::float4x4(arma::fill::eye), math::float4x4(arma::fill::eye),
          MVLN_StreamSpace_Params{MVLN_GammaParams{}, MVLN_LogParams{}}};
}

std::uint64_t stream_space_cache::get_hash(const void* command_queue, const _MVLN_StreamSpace_& space,
                                           MVLN_TransformDirection direction) {
  const auto& params = space.transform_func.cs_params;
  const std::uint64_t queue = reinterpret_cast<std::uintptr_t>(command_queue);
  const std::uint64_t type = static_cast<std::uint64_t>(static_cast<std::int64_t>(space.type));
  // Example: with log on, gamma off and expandable false, the flags add 100000000; log base 10 and
  // gamma base 0 add 10000 · 1000 = 10000000, plus 10000 · type.
  return queue + 100u * static_cast<std::uint32_t>(direction) + string_hash(space.id) +
         1'000'000u * std::uint64_t{space.expandable} + 100'000'000u * std::uint64_t{params.log.enabled} +
         1'000'000'000u * std::uint64_t{params.gamma.enabled} +
         10'000u * (truncated_hundredths(params.log.base) + type + truncated_hundredths(params.gamma.base));
}

std::shared_ptr<CLut> stream_space_cache::get_lut(const void* command_queue, const _MVLN_StreamSpace_& space,
                                                  MVLN_TransformDirection direction) {
  const LutParams& record = lut_record(space, direction);
  std::lock_guard lock(mutex_);
  const std::uint64_t key = get_hash(command_queue, space, direction);
  if (const auto found = luts_.find(key); found != luts_.end()) return found->second;
  auto lut = std::make_shared<CLutCubeInput>(command_queue);
  if (Error error = lut->load_from_data(const_cast<float*>(record.data), record.size)) {
    log::error(true, "Stream space LUT of %s could not be loaded: %s", space.id.c_str(), error.message().c_str());
    return nullptr;
  }
  luts_.emplace(key, lut);
  return lut;
}

std::shared_ptr<CLut> stream_space_cache::get_placeholder(const void* command_queue) {
  // The identity space with the Profile direction always selects the placeholder record.
  return get_lut(command_queue, stream_space_identity(), MVLN_TransformDirection_Profile);
}

void stream_space_cache::invalidate() {
  std::lock_guard lock(mutex_);
  luts_.clear();
}

}  // namespace morvalen
