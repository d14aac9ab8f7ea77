#include "support/hostile/HostileImages.h"

namespace morvalen::test {

std::vector<HostileImage> hostile_tiff_images() { return {}; }

}  // namespace morvalen::test
