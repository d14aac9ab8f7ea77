#pragma once

namespace morvalen::shaders::detail {

// The register width of a hot loop that has two forms: AVX2 (narrow), or AVX-512 (wide, only
// where fast::wide_vectors() holds). Both forms give the same bits; the choice is exposed so that
// tests can hold them against each other.
enum class VectorWidth { narrow, wide };

}  // namespace morvalen::shaders::detail
