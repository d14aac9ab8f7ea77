#pragma once

#include <OpenEXR/openexr.h>

#include <cstdint>
#include <vector>

namespace morvalen::image_codecs::openexr {

// Decompresses the PIZ chunks of the core library's decoding pipeline as OpenEXR's C++ reader
// does, through its Huffman decoder (whose fast table-driven decoding OpenEXR 3.1's core library
// leaves out, and is slower for) and its wavelet, after the same checks as the core library's
// decompressor: the range bitmap and the Huffman data within the chunk, every sample of the chunk
// decoded, the lines coming to the chunk's size. Its buffers serve one chunk after another.
class PizDecompressor {
public:
  // Makes `pipeline` decompress through this, which must outlive its runs; `core` is the core
  // library's own decompressor, kept for chunks too large for the C++ decoder's sizes.
  void serve(exr_decode_pipeline_t& pipeline, exr_result_t (*core)(exr_decode_pipeline_t*));

  // Whether the last chunk failed for want of memory for these buffers.
  bool out_of_memory() const { return out_of_memory_; }

private:
  static exr_result_t decompress(exr_decode_pipeline_t* pipeline);
  exr_result_t undo(exr_decode_pipeline_t& pipeline);

  exr_result_t (*core_)(exr_decode_pipeline_t*) = nullptr;
  // The samples as 16-bit words, channel after channel, and the table back to their range.
  std::vector<std::uint16_t> words_;
  std::vector<std::uint16_t> lut_;
  bool out_of_memory_ = false;
};

}  // namespace morvalen::image_codecs::openexr
