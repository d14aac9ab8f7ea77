/*
 * Checks the perspective warp: the 3 by 3 matrix WarpKernel::Options derives from four corner
 * offsets, the picture the kernel draws with it, and its two dispatches, a warp into a temporary
 * texture followed by a pass copy into the destination. The matrix is read column by column, so a
 * unit-square point (x, y) maps to (m[0]x + m[3]y + m[6], m[1]x + m[4]y + m[7]) divided by m[2]x +
 * m[5]y + m[8].
 */
#include <gtest/gtest.h>

#include <array>

#include "FilterTesting.h"
#include "filters/WarpKernel.h"
#include "gpu/MemoryHolder.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/filters/Pass.h"
#include "shaders/abi/filters/Warp.h"

namespace morvalen {
namespace {

using WarpKernelTest = test::FilterTest;
using Options = WarpKernel::Options;
namespace warp_abi = shaders::abi::warp;
namespace pass_abi = shaders::abi::pass;

// With enabled false the result is the identity, whatever the corners.
std::array<float, 9> matrix_of(const Options& options, bool enabled = true) {
  std::array<float, 9> m;
  options.get_warp_matrix(m.data(), enabled);
  return m;
}

Options corners(WarpKernel::Point c0, WarpKernel::Point c1, WarpKernel::Point c2, WarpKernel::Point c3) {
  Options options;
  options.corners = {c0, c1, c2, c3};
  return options;
}

constexpr std::array<float, 9> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST_F(WarpKernelTest, TheMatrixOfTheWorkedExample) {
  // Only corner 0 moves, 0.1 inward along x. On (0, 1) the expected matrix gives u = 0.1111111, v
  // = 1.1111111, w = 1.1111111, landing at (0.1, 1); (1, 1) gives 1.1111111 over itself and stays
  // put.
  const auto m = matrix_of(corners({0.1f, 0.0f}, {}, {}, {}));
  const std::array<float, 9> expected = {1, 0, 0, 0.1111111f, 1.1111111f, 0.1111111f, 0, 0, 1};
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << i;

  EXPECT_EQ(matrix_of(Options{}), identity);
  EXPECT_EQ(matrix_of(corners({0.1f, 0.2f}, {0.3f, 0.1f}, {0.2f, 0.2f}, {0.1f, 0.0f}), false), identity);
  // Three moved corners on one line have no perspective map: no warp.
  EXPECT_EQ(matrix_of(corners({}, {}, {0.0f, 1.0f}, {})), identity);
}

// Written column by column, M maps each unit-square corner onto its moved corner.
TEST_F(WarpKernelTest, TheMatrixMovesEachCornerByItsOffset) {
  const Options options = corners({0.1f, 0.05f}, {0.2f, 0.15f}, {0.05f, 0.1f}, {0.12f, 0.2f});
  const auto m = matrix_of(options);
  const std::array<std::array<float, 2>, 4> square = {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
  const auto& c = options.corners;
  // Offsets are measured inward from each corner: corner 0 at (0, 1), corner 1 at (1, 1), corner 2
  // at (1, 0), corner 3 at (0, 0).
  const std::array<std::array<float, 2>, 4> moved = {
      {{c[0].x, 1 - c[0].y}, {1 - c[1].x, 1 - c[1].y}, {1 - c[2].x, c[2].y}, {c[3].x, c[3].y}}};
  for (std::size_t k = 0; k < 4; ++k) {
    const float x = square[k][0];
    const float y = square[k][1];
    const float u = m[0] * x + m[3] * y + m[6];
    const float v = m[1] * x + m[4] * y + m[7];
    const float w = m[2] * x + m[5] * y + m[8];
    EXPECT_NEAR(u / w, moved[k][0], 1e-5) << k;
    EXPECT_NEAR(v / w, moved[k][1], 1e-5) << k;
  }
}

// Every corner moved in by a quarter: the picture is drawn at half size in the middle, the
// border left empty. Red ramps with the source column, so a destination column x inside the
// square reads the source at 2x − 3.5 texels.
TEST_F(WarpKernelTest, DrawsTheSourceIntoTheMovedSquare) {
  std::vector<float> texels;
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) texels.insert(texels.end(), {float(x), 1.0f, 1.0f, 1.0f});
  }
  const Options quarter = corners({0.25f, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.25f});
  const auto destination = desc(8, 8).make(queue());
  WarpKernel(queue(), quarter, floats(8, 8, texels), destination, true).process();
  const auto out = contents(*destination);
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      const float* texel = &out[(y * 8 + x) * 4];
      // The square shrinks to [0.25, 0.75] of 8 texels, so columns 2 to 5, centres 2.5 to 5.5,
      // fall inside. Column 2 reads the source at (2.5 - 2) * 2 = 1.0, where the ramp (red x at
      // centre x + 0.5) is 0.5 = 2 * 2 - 3.5.
      const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
      EXPECT_NEAR(texel[0], inside ? 2.0f * x - 3.5f : 0.0f, 1e-5) << x << "," << y;
      EXPECT_NEAR(texel[1], inside ? 1.0f : 0.0f, 1e-6) << x << "," << y;
    }
  }

  // In place gives the same picture.
  const auto frame = floats(8, 8, texels);
  // Source and destination are one texture; the warp writes into a separate temporary before the
  // copy, so the same picture comes out.
  WarpKernel(queue(), quarter, frame, frame, true).process();
  const auto in_place = contents(*frame);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(in_place[i], out[i], 1e-6) << i;
}

TEST_F(WarpKernelTest, WarpsIntoATemporaryThenCopies) {
  const auto source = filled(4, 4, 1.0f);
  const auto destination = desc(4, 4).make(queue());
  WarpKernel kernel(queue(), Options{}, source, destination, true);
  // Nine 4-byte floats.
  ASSERT_EQ(kernel.get_matrix()->get_length(), 36u);
  mtl::ScopedDispatchTrace trace;
  kernel.process();
  const auto dispatches = trace.records(queue());
  ASSERT_EQ(dispatches.size(), 2u);
  EXPECT_EQ(dispatches[0].function, "kernel_warp");
  EXPECT_EQ(dispatches[0].texture(warp_abi::source)->object, source->get_memory());
  const void* temporary = dispatches[0].texture(warp_abi::destination)->object;
  // The warp's output is a texture other than the destination; the pass below reads from it.
  EXPECT_NE(temporary, destination->get_memory());
  EXPECT_EQ(dispatches[0].buffer(warp_abi::matrix)->object, kernel.get_matrix()->get_memory());
  EXPECT_EQ(dispatches[1].function, "kernel_morvalen_pass");
  EXPECT_EQ(dispatches[1].texture(pass_abi::source)->object, temporary);
  EXPECT_EQ(dispatches[1].texture(pass_abi::destination)->object, destination->get_memory());
  // Default options give the identity matrix, so the copy reproduces the source.
  EXPECT_EQ(contents(*destination), contents(*source));

  // A new matrix with each update.
  const auto before = kernel.get_matrix();
  kernel.update(corners({0.1f, 0.0f}, {}, {}, {}));
  // update replaces the matrix buffer rather than rewriting it.
  EXPECT_NE(kernel.get_matrix(), before);
  std::vector<std::uint8_t> bytes;
  ASSERT_FALSE(kernel.get_matrix()->get_contents(bytes));
  std::array<float, 9> stored_matrix;
  // The 36 bytes read back as nine floats must match the matrix the kept options produce.
  std::memcpy(stored_matrix.data(), bytes.data(), 36);
  EXPECT_EQ(stored_matrix, matrix_of(kernel.get_options()));

  kernel.set_destination(nullptr);
  kernel.process();
  // The trace still holds only the first two dispatches, so process with no destination dispatches
  // nothing.
  EXPECT_EQ(trace.records(queue()).size(), 2u);
}

}  // namespace
}  // namespace morvalen
