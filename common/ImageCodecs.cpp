#include "common/ImageCodecs.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "common/OpenExrImages.h"

namespace morvalen::image_codecs {
namespace {

using Decode = cv::Mat (*)(const cv::_InputArray&, int);
using Encode = bool (*)(const cv::String&, const cv::_InputArray&, std::vector<uchar>&, const std::vector<int>&);

// The C++ ABI's names of cv::imdecode(InputArray, int) and
// cv::imencode(const String&, InputArray, std::vector<uchar>&, const std::vector<int>&).
constexpr const char* decode_symbol = "_ZN2cv8imdecodeERKNS_11_InputArrayEi";
constexpr const char* encode_symbol =
    "_ZN2cv8imencodeERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_11_InputArrayERSt6vectorIhSaIhEERKSB_"
    "IiSaIiEE";

struct Codecs {
  Decode decode;
  Encode encode;
};

template <class Function>
Function find(void* library, const char* symbol) {
  void* address = dlsym(library, symbol);
  if (address == nullptr) throw std::runtime_error(std::string("OpenCV's image codecs lack ") + symbol);
  return reinterpret_cast<Function>(address);
}

// Loaded once for the process; a failed load throws and is tried again at the next call.
const Codecs& codecs() {
  static const Codecs loaded = [] {
    void* library = dlopen(library_name(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      throw std::runtime_error(std::string("OpenCV's image codecs could not be loaded: ") + dlerror());
    }
    return Codecs{find<Decode>(library, decode_symbol), find<Encode>(library, encode_symbol)};
  }();
  return loaded;
}

// OpenCV picks the encoder by the extension in any case.
bool is_openexr_extension(const std::string& extension) {
  return std::ranges::equal(extension, std::string_view(".exr"),
                            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

const char* library_name() { return MORVALEN_IMGCODECS_FILE; }

cv::Mat decode(const std::vector<std::uint8_t>& bytes, int flags) {
  if (openexr::is_openexr(bytes)) return openexr::decode(bytes);
  return codecs().decode(bytes, flags);
}

bool encode(const std::string& extension, const cv::Mat& image, std::vector<std::uint8_t>& encoded,
            const std::vector<int>& parameters) {
  if (is_openexr_extension(extension)) return openexr::encode(image, encoded);
  return codecs().encode(extension, image, encoded, parameters);
}

}  // namespace morvalen::image_codecs
