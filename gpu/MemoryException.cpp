/*
 * Counts as memory exhaustion an out_of_memory exception, or one the image codecs read as a failed
 * allocation.
 */
#include "gpu/MemoryException.h"

#include "common/image/base/ImageInfo.h"

namespace morvalen::texture {

bool ran_out_of_memory(const std::exception& error) {
  return dynamic_cast<const out_of_memory*>(&error) != nullptr || image_codecs::tells_of_failed_allocation(error);
}

}  // namespace morvalen::texture
