#pragma once

#include <cstddef>
#include <vector>

#include "shaders/runtime/Vector.h"

namespace morvalen::shaders {

// Scratch texels for the row loops of a compute function: a buffer of the calling thread, grown
// when needed and kept for later dispatches, so that a row range allocates nothing once its
// thread has run a range as wide. The contents are undefined. A row range takes it once and
// carves it up; nothing else on the thread uses it meanwhile, since a row range runs no nested
// parallel work.
inline float4* scratch_texels(std::size_t count) {
  thread_local std::vector<float4> buffer;
  if (buffer.size() < count) buffer.resize(count);
  return buffer.data();
}

}  // namespace morvalen::shaders
