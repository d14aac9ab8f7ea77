#pragma once

#include <cstdint>

#include "shaders/abi/ShaderAbi.h"

// The contracts of the test shader library's functions (support/TestShaderLibrary.cpp),
// shared by the library and the tests that bind their arguments.
namespace morvalen::shaders::abi::test_library {

// "kernel_test_scale_offset": destination = source × scale + offset, texel by texel.
namespace scale_offset {
inline constexpr const char* name = "kernel_test_scale_offset";
enum Argument : std::uint32_t { source = 0, destination = 1, scale = 2, offset = 3 };
inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    {"destination", destination, ArgumentType::texture},
    {"scale", scale, ArgumentType::buffer, sizeof(float)},
    {"offset", offset, ArgumentType::buffer, 4 * sizeof(float)},
};
}  // namespace scale_offset

// "kernel_test_count": destination = source + 1, the source's position clamped to its size.
namespace count {
inline constexpr const char* name = "kernel_test_count";
enum Argument : std::uint32_t { source = 0, destination = 1 };
inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    {"destination", destination, ArgumentType::texture},
};
}  // namespace count

// "Corvexa::kernel_test_prefixed": (1, 2, 3, 4) into every texel of the target.
namespace prefixed {
inline constexpr const char* name = "Corvexa::kernel_test_prefixed";
enum Argument : std::uint32_t { target = 0 };
inline constexpr ArgumentInfo arguments[] = {{"target", target, ArgumentType::texture}};
}  // namespace prefixed

// "kernel_test_palette": palette entry x (an array of float4) into texel x of every row.
namespace palette {
inline constexpr const char* name = "kernel_test_palette";
enum Argument : std::uint32_t { target = 0, palette = 1 };
inline constexpr ArgumentInfo arguments[] = {
    {"target", target, ArgumentType::texture},
    {"palette", palette, ArgumentType::buffer},
};
}  // namespace palette

// "kernel_test_nothing", "kernel_test_group_256_32", "kernel_test_group_1024_64" and
// "kernel_test_broken_pipeline": nothing, whatever is bound; they differ in their threadgroup
// limits (the last has none, so no pipeline can be made for it).
namespace nothing {
inline constexpr const char* name = "kernel_test_nothing";
inline constexpr const char* group_256_32_name = "kernel_test_group_256_32";
inline constexpr const char* group_1024_64_name = "kernel_test_group_1024_64";
inline constexpr const char* broken_pipeline_name = "kernel_test_broken_pipeline";
enum Argument : std::uint32_t { unused = 0 };
inline constexpr ArgumentInfo arguments[] = {{"unused", unused, ArgumentType::buffer}};
}  // namespace nothing

// "kernel_test_needs_texture": needs a texture that no test binds, so it fails while it runs.
namespace needs_texture {
inline constexpr const char* name = "kernel_test_needs_texture";
enum Argument : std::uint32_t { missing = 5 };
inline constexpr ArgumentInfo arguments[] = {{"missing", missing, ArgumentType::texture}};
}  // namespace needs_texture

}  // namespace morvalen::shaders::abi::test_library
