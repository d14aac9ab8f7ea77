#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "color/lut/CLut.h"
#include "common/StreamSpace.h"

namespace morvalen {

// The identity transform function: identity matrices, both curve blocks zero and disabled.
MVLN_StreamSpace_TransformFunc stream_space_transform_func_identity();

// The process-wide table of stream-space transform LUTs (reached through SimpleSingleton): one
// 3D LUT texture per command queue, space and direction, built on first request from the
// space's LUT data and shared afterwards. A space without a LUT for the direction gets a
// 1 × 1 × 1 placeholder, so that a texture can always be bound. One mutex serialises every call,
// the building of a missing LUT included.
class stream_space_cache {
public:
  // The LUT, or empty when it cannot be built (nothing is stored then, and a later request
  // tries again).
  std::shared_ptr<CLut> get_lut(const void* command_queue, const _MVLN_StreamSpace_& space,
                                MVLN_TransformDirection direction);
  // The 1 × 1 × 1 placeholder LUT of the queue, holding (0, 0, 0, 0).
  std::shared_ptr<CLut> get_placeholder(const void* command_queue);
  // q + 100·d + h(id) + 10⁶·expandable + 10⁸·log enabled + 10⁹·gamma enabled
  //   + 10⁴·(⌊100·log base⌋ + type + ⌊100·gamma base⌋), wrapping modulo 2⁶⁴.
  static std::uint64_t get_hash(const void* command_queue, const _MVLN_StreamSpace_& space,
                                MVLN_TransformDirection direction);
  // Drops every entry; LUTs held elsewhere live on.
  void invalidate();

private:
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, std::shared_ptr<CLut>> luts_;
};

}  // namespace morvalen
