/*
 * Tests `Arguments::record`, which copies a table buffer into a record type. It rewrites the flag
 * bytes named by offset to 0 or 1, leaves all other bytes as stored, and throws
 * `std::runtime_error` when the buffer is shorter than the type.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "shaders/abi/StreamSpace.h"
#include "shaders/abi/damage/PatchParameters.h"
#include "shaders/runtime/Arguments.h"

namespace morvalen::shaders {
namespace {

// `std::bit_cast` exposes the stored byte of the bool, so the test sees its representation rather
// than a conversion.
unsigned char flag_byte(bool flag) { return std::bit_cast<unsigned char>(flag); }

// Records reach the functions as bytes; a damaged binding may hold any byte where a bool lies.
// Reading such a byte as a bool is undefined, so a record is read with its flag bytes made 0 or 1.
TEST(ArgumentsTest, RecordFlagsReadAnyNonZeroByteAsTrueAndNothingElse) {
  struct Case {
    unsigned char stored;
    unsigned char read;
  };
  // Every nonzero byte, including 2, 4 and 0xff, must read back as 1.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{4, 1}, Case{0xff, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.stored));
    std::vector<std::byte> gamma_bytes(sizeof(abi::MVLN_GammaParams), std::byte{0});
    gamma_bytes[offsetof(abi::MVLN_GammaParams, enabled)] = std::byte{c.stored};
    const float base = 2.4f;
    std::memcpy(gamma_bytes.data() + offsetof(abi::MVLN_GammaParams, base), &base, sizeof base);

    std::vector<std::byte> patch_bytes(sizeof(abi::MVLN_PatchParameters), std::byte{0});
    for (std::size_t at : {offsetof(abi::MVLN_PatchParameters, flip_x), offsetof(abi::MVLN_PatchParameters, flip_y),
                           offsetof(abi::MVLN_PatchParameters, negative)}) {
      patch_bytes[at] = std::byte{c.stored};
    }
    // `reserved` is left out of the flag offsets, so its 7 must come through unchanged.
    patch_bytes[offsetof(abi::MVLN_PatchParameters, reserved)] = std::byte{7};

    // Value-initialising the table leaves every buffer not set below empty.
    ArgumentTable table{};
    table.buffers[0] = {gamma_bytes.data(), gamma_bytes.size()};
    table.buffers[1] = {patch_bytes.data(), patch_bytes.size()};
    const Arguments args(table);

    // The offset list names the only bytes that are normalised.
    const auto gamma = args.record<abi::MVLN_GammaParams>(0, {offsetof(abi::MVLN_GammaParams, enabled)});
    EXPECT_EQ(flag_byte(gamma.enabled), c.read);
    EXPECT_EQ(gamma.base, base);

    const auto patch = args.record<abi::MVLN_PatchParameters>(
        1, {offsetof(abi::MVLN_PatchParameters, flip_x), offsetof(abi::MVLN_PatchParameters, flip_y),
            offsetof(abi::MVLN_PatchParameters, negative)});
    EXPECT_EQ(flag_byte(patch.flip_x), c.read);
    EXPECT_EQ(flag_byte(patch.flip_y), c.read);
    EXPECT_EQ(flag_byte(patch.negative), c.read);
    EXPECT_EQ(patch.reserved, 7) << "only the named bytes are flags";
  }
}

TEST(ArgumentsTest, RecordShorterThanItsTypeIsRefused) {
  // One byte short of the type is enough for `record` to refuse the buffer.
  std::vector<std::byte> bytes(sizeof(abi::MVLN_GammaParams) - 1, std::byte{0});
  ArgumentTable table{};
  table.buffers[0] = {bytes.data(), bytes.size()};
  EXPECT_THROW((void)Arguments(table).record<abi::MVLN_GammaParams>(0, {0}), std::runtime_error);
}

}  // namespace
}  // namespace morvalen::shaders
