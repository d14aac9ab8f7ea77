#include "common/image/OpenCvEncoder.h"

#include <dlfcn.h>
#include <tiffio.h>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "common/OutOfMemory.h"
#include "common/image/ImageCodecs.h"

namespace morvalen::image_codecs::opencv {
namespace {

using Encode = bool (*)(const cv::String&, const cv::_InputArray&, std::vector<uchar>&, const std::vector<int>&);
// The header is only read here, never linked against: the type the loaded address is called as.
static_assert(std::is_same_v<Encode, decltype(&cv::imencode)>, "cv::imencode is now declared another way");

// The C++ ABI's name of cv::imencode(const String&, InputArray, std::vector<uchar>&, const std::vector<int>&).
// The build reads it from here and fails unless the library file it found defines it.
constexpr const char* encode_symbol =
    "_ZN2cv8imencodeERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_11_InputArrayERSt6vectorIhSaIhEERKSB_"
    "IiSaIiEE";

// Loaded once for the process; a failed load throws and is tried again at the next call. OpenCV
// logs what its codecs meet on standard error, and libtiff prints its errors and warnings through
// handlers of the whole process, which OpenCV's TIFF encoder leaves in place; the callers report
// failures themselves.
Encode encoder() {
  static const Encode loaded = [] {
    void* library = dlopen(library_name(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const std::string reason = std::string("OpenCV's image codecs could not be loaded: ") + dlerror();
      throw std::runtime_error(loader_ran_out_of_memory(reason) ? for_want_of_memory(reason) : reason);
    }
    void* address = dlsym(library, encode_symbol);
    if (address == nullptr) throw std::runtime_error(std::string("OpenCV's image codecs lack ") + encode_symbol);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return reinterpret_cast<Encode>(address);
  }();
  return loaded;
}

}  // namespace

bool encode(const std::string& extension, const cv::Mat& image, std::vector<std::uint8_t>& encoded,
            const std::vector<int>& parameters) {
  return encoder()(extension, image, encoded, parameters);
}

}  // namespace morvalen::image_codecs::opencv

namespace morvalen::image_codecs {

const char* library_name() { return MORVALEN_IMGCODECS_FILE; }

}  // namespace morvalen::image_codecs
