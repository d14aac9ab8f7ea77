#include "support/hostile/HostileImages.h"

namespace morvalen::test {

std::vector<HostileImage> hostile_jpeg_images() { return {}; }

}  // namespace morvalen::test
