#pragma once

#include <cstdint>
#include <utility>

#include "shaders/abi/ShaderAbi.h"
#include "shaders/abi/damage/PatchParameters.h"

// "kernel_morvalen_patch01_overlay" to "kernel_morvalen_patch04_overlay": the source written
// into the destination with N film-damage patches laid over it. Patch k has its texture and its
// MVLN_PatchParameters at patch(k) and parameters(k); a patch whose texture or parameters are
// not bound is left out.
namespace morvalen::shaders::abi::patch_overlay {

inline constexpr std::uint32_t max_patches = 4;

// The function that lays N patches is names[N − 1].
inline constexpr const char* names[max_patches] = {"kernel_morvalen_patch01_overlay", "kernel_morvalen_patch02_overlay",
                                                   "kernel_morvalen_patch03_overlay",
                                                   "kernel_morvalen_patch04_overlay"};

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
};

// The texture of patch k.
constexpr std::uint32_t patch(std::uint32_t k) { return 2 + 2 * k; }
// The parameter block of patch k.
constexpr std::uint32_t parameters(std::uint32_t k) { return 3 + 2 * k; }

namespace detail {

inline constexpr const char* patch_names[max_patches] = {"patch0", "patch1", "patch2", "patch3"};
inline constexpr const char* parameter_names[max_patches] = {"parameters0", "parameters1", "parameters2",
                                                             "parameters3"};

template <std::uint32_t N, typename = std::make_integer_sequence<std::uint32_t, N>>
struct Table;

template <std::uint32_t N, std::uint32_t... K>
struct Table<N, std::integer_sequence<std::uint32_t, K...>> {
  static constexpr ArgumentInfo arguments[] = {
      {"source", source, ArgumentType::texture},
      {"destination", destination, ArgumentType::texture},
      {patch_names[K], patch(K), ArgumentType::texture}...,
      {parameter_names[K], parameters(K), ArgumentType::buffer, sizeof(MVLN_PatchParameters)}...};
};

}  // namespace detail

// The arguments of the function that lays N patches.
template <std::uint32_t N>
requires(N >= 1 && N <= max_patches) inline constexpr const auto& arguments = detail::Table<N>::arguments;

}  // namespace morvalen::shaders::abi::patch_overlay
