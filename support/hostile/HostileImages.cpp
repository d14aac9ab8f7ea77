/*
 * Gathers the hostile test images of all four formats into one list: PNG first, then JPEG, TIFF
 * and OpenEXR, each format's files in its maker's order.
 */
#include "support/hostile/HostileImages.h"

namespace morvalen::test {

std::vector<HostileImage> hostile_images() {
  std::vector<HostileImage> all;
  for (auto* make : {hostile_png_images, hostile_jpeg_images, hostile_tiff_images, hostile_openexr_images}) {
    auto images = make();
    // Moves each format's images onto the end of the list, so their byte vectors are not copied.
    all.insert(all.end(), std::make_move_iterator(images.begin()), std::make_move_iterator(images.end()));
  }
  return all;
}

}  // namespace morvalen::test
