#include "support/hostile/HostileImages.h"

namespace morvalen::test {

std::vector<HostileImage> hostile_png_images() { return {}; }

}  // namespace morvalen::test
