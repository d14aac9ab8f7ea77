#include "common/CineonLog.h"

namespace morvalen::ocio::CineonLog {

// The tables themselves are constant data of the program, made at build time
// (common/cineongen); the records point at them from the start.
namespace forward::lut {
constinit shaders::abi::LutParams params{true, static_cast<std::uint32_t>(__lut__size__),
                                         static_cast<std::uint32_t>(__lut__channels__), __lut__data__};
}

namespace inverse::lut {
constinit shaders::abi::LutParams params{true, static_cast<std::uint32_t>(__lut__size__),
                                         static_cast<std::uint32_t>(__lut__channels__), __lut__data__};
}

}  // namespace morvalen::ocio::CineonLog
