#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

// OpenCV's image encoders, loaded from the library file the build found when first used. Nothing
// links OpenCV's image codecs: cv::imencode is found in the loaded library by its C++ ABI name,
// which the build checks that file defines.
namespace morvalen::image_codecs::opencv {

// cv::imencode(extension, image, encoded, parameters). The first call loads OpenCV's image codecs
// and silences what they and libtiff would print (libtiff's process-wide error and warning
// handlers, which OpenCV's TIFF encoder writes through); throws std::runtime_error when they
// cannot be loaded.
bool encode(const std::string& extension, const cv::Mat& image, std::vector<std::uint8_t>& encoded,
            const std::vector<int>& parameters);

}  // namespace morvalen::image_codecs::opencv
