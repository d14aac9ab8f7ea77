#pragma once

#include <OpenEXR/openexr.h>

#include <new>

namespace morvalen::image_codecs::openexr {

// The core library's decompression hook for a decompressor of this code's own, which the
// pipeline's user data points at: it runs the decompressor's `undo`, and notes a failed allocation
// of its buffers in its `out_of_memory_`, telling the library so (nothing may be thrown through
// the library's C frames).
template <class Decompressor>
exr_result_t decompress_through(exr_decode_pipeline_t* pipeline) {
  auto& decompressor = *static_cast<Decompressor*>(pipeline->decoding_user_data);
  decompressor.out_of_memory_ = false;
  try {
    return decompressor.undo(*pipeline);
  } catch (const std::bad_alloc&) {
    decompressor.out_of_memory_ = true;
    return EXR_ERR_OUT_OF_MEMORY;
  }
}

}  // namespace morvalen::image_codecs::openexr
