/*
 * Checks the two 65 × 65 × 65 four-channel Cineon tables, forward and inverse, through their
 * LutParams records. The tests read each entry straight from the float data with entry. They check
 * the record fields and the array size, a few hand-traced entries, the structural rules across the
 * whole lattice, and then every entry against the reference rows. For a channel, the row is picked
 * by that channel's own grid index. For the forward table, the column is picked by the smaller of
 * the other two indices, capped at 6.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "common/CineonLog.h"

namespace morvalen::ocio::CineonLog {
namespace {

using shaders::abi::LutParams;

// The reference table, one row per grid index: the linear-to-log value, then the log-to-linear
// values for m = 0..5 and m >= 6, where m is the smaller of the other two channels' indices
// (taken as 6 from 6 on). Kept here as its own literal copy, so that a slip in the program's copy
// shows.
struct ReferenceRow {
  // Expected value on any channel whose own index selects this row, whatever the other two indices
  // are.
  float inverse;
  // Column m holds the expected forward value when the other two indices have minimum m, with m
  // capped at 6.
  std::array<float, 7> forward;
};

// Exactly 65 rows, one for each grid index 0..64, so the reference can be indexed by any lattice
// coordinate.
constexpr ReferenceRow reference[65] = {
    {0.092866f, {0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f}},
    {0.125505f, {0.007480f, 0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f}},
    {0.151629f, {0.014568f, 0.007480f, 0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f}},
    {0.173434f, {0.019687f, 0.014718f, 0.007480f, 0.000000f, 0.000000f, 0.000000f, 0.000000f}},
    {0.192157f, {0.029033f, 0.020436f, 0.014868f, 0.007480f, 0.000000f, 0.000000f, 0.000000f}},
    {0.208576f, {0.035520f, 0.029782f, 0.021186f, 0.014960f, 0.007480f, 0.000000f, 0.000000f}},
    {0.223453f, {0.045944f, 0.037136f, 0.030479f, 0.021935f, 0.014960f, 0.007480f, 0.000423f}},
    {0.238361f, {0.055579f, 0.046498f, 0.038752f, 0.030816f, 0.022684f, 0.014960f, 0.007903f}},
    {0.253010f, {0.065413f, 0.058160f, 0.047700f, 0.040368f, 0.031153f, 0.023433f, 0.015383f}},
    {0.267384f, {0.077773f, 0.069040f, 0.060740f, 0.050281f, 0.041984f, 0.032404f, 0.024668f}},
    {0.281437f, {0.092667f, 0.081237f, 0.072666f, 0.062264f, 0.052861f, 0.043600f, 0.034561f}},
    {0.295171f, {0.105805f, 0.094681f, 0.085901f, 0.076292f, 0.065049f, 0.055442f, 0.045758f}},
    {0.308553f, {0.118781f, 0.109055f, 0.099934f, 0.090565f, 0.078818f, 0.068675f, 0.058614f}},
    {0.321599f, {0.132015f, 0.124193f, 0.114026f, 0.105187f, 0.094063f, 0.083482f, 0.072938f}},
    {0.334340f, {0.145545f, 0.138695f, 0.128391f, 0.119982f, 0.109350f, 0.099316f, 0.088811f}},
    {0.346746f, {0.159426f, 0.152992f, 0.143066f, 0.135072f, 0.124943f, 0.115228f, 0.105197f}},
    {0.358877f, {0.173685f, 0.167660f, 0.158117f, 0.150513f, 0.140616f, 0.131449f, 0.121789f}},
    {0.370703f, {0.188387f, 0.182750f, 0.173572f, 0.166350f, 0.156807f, 0.148034f, 0.138713f}},
    {0.382269f, {0.203547f, 0.198301f, 0.189501f, 0.182637f, 0.173459f, 0.165041f, 0.156042f}},
    {0.393591f, {0.219155f, 0.214312f, 0.205916f, 0.199415f, 0.190615f, 0.182524f, 0.173865f}},
    {0.404669f, {0.235291f, 0.230827f, 0.222820f, 0.216681f, 0.208284f, 0.200529f, 0.192227f}},
    {0.415534f, {0.251900f, 0.247840f, 0.240265f, 0.233963f, 0.226484f, 0.218684f, 0.211128f}},
    {0.426200f, {0.269056f, 0.264825f, 0.258232f, 0.251077f, 0.245239f, 0.237663f, 0.230602f}},
    {0.436683f, {0.286715f, 0.281062f, 0.276757f, 0.270053f, 0.264565f, 0.257409f, 0.250658f}},
    {0.446983f, {0.304887f, 0.299127f, 0.295808f, 0.289572f, 0.283337f, 0.277755f, 0.271430f}},
    {0.457130f, {0.323575f, 0.318313f, 0.313052f, 0.309646f, 0.303886f, 0.298126f, 0.292782f}},
    {0.467124f, {0.342609f, 0.338000f, 0.333251f, 0.328502f, 0.324999f, 0.319738f, 0.314774f}},
    {0.476997f, {0.359239f, 0.358173f, 0.353951f, 0.349729f, 0.345508f, 0.341894f, 0.337414f}},
    {0.486763f, {0.379019f, 0.375886f, 0.374447f, 0.371465f, 0.367778f, 0.364092f, 0.360614f}},
    {0.496422f, {0.399652f, 0.397079f, 0.394507f, 0.391935f, 0.390314f, 0.387414f, 0.384458f}},
    {0.505989f, {0.420688f, 0.418694f, 0.416698f, 0.414701f, 0.412704f, 0.410707f, 0.408823f}},
    {0.515496f, {0.438521f, 0.437699f, 0.437346f, 0.437143f, 0.436424f, 0.435012f, 0.433679f}},
    {0.524926f, {0.460302f, 0.460077f, 0.459853f, 0.459629f, 0.459404f, 0.459180f, 0.458969f}},
    {0.534325f, {0.482342f, 0.482720f, 0.483097f, 0.483475f, 0.483853f, 0.484197f, 0.484589f}},
    {0.543679f, {0.501061f, 0.502652f, 0.504242f, 0.505832f, 0.507422f, 0.509013f, 0.510513f}},
    {0.553017f, {0.523510f, 0.525711f, 0.527911f, 0.530112f, 0.531224f, 0.533951f, 0.536598f}},
    {0.562356f, {0.545783f, 0.546634f, 0.549317f, 0.552721f, 0.556125f, 0.559529f, 0.562741f}},
    {0.571694f, {0.565086f, 0.569091f, 0.573095f, 0.577099f, 0.579935f, 0.584531f, 0.588867f}},
    {0.581048f, {0.587651f, 0.592247f, 0.594474f, 0.599636f, 0.604798f, 0.609394f, 0.614804f}},
    {0.590463f, {0.608660f, 0.612264f, 0.617998f, 0.623731f, 0.628274f, 0.634556f, 0.640484f}},
    {0.599924f, {0.628741f, 0.635024f, 0.640204f, 0.645776f, 0.652593f, 0.658812f, 0.665722f}},
    {0.609461f, {0.650681f, 0.655821f, 0.661879f, 0.669203f, 0.675318f, 0.683144f, 0.690472f}},
    {0.619089f, {0.671083f, 0.676570f, 0.684396f, 0.690403f, 0.698675f, 0.706323f, 0.714543f}},
    {0.628840f, {0.689867f, 0.698138f, 0.704029f, 0.712741f, 0.720257f, 0.729380f, 0.737894f}},
    {0.638712f, {0.710447f, 0.718111f, 0.725370f, 0.733963f, 0.742243f, 0.751120f, 0.760373f}},
    {0.648768f, {0.730483f, 0.736584f, 0.746057f, 0.753666f, 0.763473f, 0.772496f, 0.781984f}},
    {0.659007f, {0.749076f, 0.756211f, 0.765132f, 0.773800f, 0.782668f, 0.792966f, 0.802465f}},
    {0.669459f, {0.765469f, 0.775105f, 0.782769f, 0.793068f, 0.802002f, 0.812357f, 0.821954f}},
    {0.680186f, {0.782870f, 0.793169f, 0.800945f, 0.811436f, 0.820397f, 0.830323f, 0.840389f}},
    {0.691203f, {0.799888f, 0.810379f, 0.818240f, 0.827863f, 0.837796f, 0.847663f, 0.857691f}},
    {0.702571f, {0.816083f, 0.826685f, 0.834599f, 0.843688f, 0.854145f, 0.863913f, 0.873858f}},
    {0.714366f, {0.831402f, 0.842071f, 0.849999f, 0.859247f, 0.869435f, 0.879098f, 0.888864f}},
    {0.726619f, {0.845853f, 0.856481f, 0.864417f, 0.874548f, 0.883673f, 0.893230f, 0.902728f}},
    {0.739437f, {0.859398f, 0.869940f, 0.877895f, 0.888247f, 0.896884f, 0.906373f, 0.915498f}},
    {0.752895f, {0.874225f, 0.882470f, 0.890583f, 0.900538f, 0.909143f, 0.918815f, 0.927284f}},
    {0.767163f, {0.887044f, 0.894124f, 0.904192f, 0.911912f, 0.921511f, 0.929737f, 0.938266f}},
    {0.782361f, {0.897778f, 0.905908f, 0.914681f, 0.922511f, 0.931672f, 0.939910f, 0.947933f}},
    {0.798718f, {0.907779f, 0.917451f, 0.924446f, 0.933607f, 0.941074f, 0.949578f, 0.956906f}},
    {0.816510f, {0.920220f, 0.926381f, 0.935541f, 0.942237f, 0.950741f, 0.957817f, 0.965074f}},
    {0.836133f, {0.928316f, 0.936753f, 0.943401f, 0.951904f, 0.958294f, 0.965985f, 0.972371f}},
    {0.858137f, {0.937087f, 0.944564f, 0.952520f, 0.958770f, 0.966461f, 0.972649f, 0.978955f}},
    {0.883391f, {0.945727f, 0.952661f, 0.959246f, 0.966938f, 0.972550f, 0.979234f, 0.985245f}},
    {0.913283f, {0.952801f, 0.959723f, 0.967414f, 0.972450f, 0.979134f, 0.985030f, 0.990163f}},
    {0.950362f, {0.960199f, 0.967794f, 0.972351f, 0.979035f, 0.984508f, 0.989949f, 0.995082f}},
    {1.000000f, {0.967763f, 0.972251f, 0.978935f, 0.984245f, 0.989426f, 0.994867f, 1.000000f}},
};

// Red varies fastest, then green, then blue, with 4 floats per entry. For example, (64, 0, 32)
// starts at float (64 + 4225 × 32) × 4 = 541056. The indices must be in 0..64, since nothing is
// checked here.
std::array<float, 4> entry(const LutParams& params, int r, int g, int b) {
  const float* e = params.data + (r + 65 * g + 65 * 65 * b) * 4;
  return {e[0], e[1], e[2], e[3]};
}

// Uses EXPECT rather than ASSERT, so all four channels of an entry are reported when more than one
// is off.
void expect_entry(const LutParams& params, int r, int g, int b, std::array<float, 4> expected) {
  const auto actual = entry(params, r, g, b);
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(actual[c], expected[c], 1.1e-6) << "entry (" << r << ", " << g << ", " << b << ") channel " << c;
  }
}

TEST(CineonLog, ParameterRecords) {
  // Both records must be enabled and describe a 65-per-side lattice of 4 channels.
  for (const LutParams* params : {&forward::lut::params, &inverse::lut::params}) {
    const LutParams copy = *params;
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(copy.size, 65u);
    EXPECT_EQ(copy.channels, 4u);
  }
  // Each record points at its own data array, not at a copy.
  EXPECT_EQ(forward::lut::params.data, forward::__lut__data__);
  EXPECT_EQ(inverse::lut::params.data, inverse::__lut__data__);
  // 4394000 = 65³ entries × 4 channels × 4 bytes of float, so the array holds exactly one lattice.
  EXPECT_EQ(sizeof(forward::__lut__data__), 4394000u);
}

TEST(CineonLog, WorkedEntries) {
  const auto& fwd = forward::lut::params;
  const auto& inv = inverse::lut::params;
  expect_entry(fwd, 0, 0, 0, {0, 0, 0, 1});
  expect_entry(fwd, 64, 64, 64, {1, 1, 1, 1});
  // The inverse of index 0 on all channels is reference[0].inverse on each.
  expect_entry(inv, 0, 0, 0, {0.092866f, 0.092866f, 0.092866f, 1});
  // Each channel takes its own row: reference[64], reference[0] and reference[32].
  expect_entry(inv, 64, 0, 32, {1.0f, 0.092866f, 0.524926f, 1});
  // Here m = 3 for every channel and index 3 ≤ 3, so each channel is 0.
  expect_entry(fwd, 3, 3, 3, {0, 0, 0, 1});
  // Red: index 5 with others 9 and 9 gives m = 6, so reference[5].forward[6] = 0. Green and blue:
  // index 9 with others 5 and 9 gives m = 5, so reference[9].forward[5].
  expect_entry(fwd, 5, 9, 9, {0, 0.032404f, 0.032404f, 1});
  // Red: m = 0 gives reference[8].forward[0]. Green and blue use row 0, which is all zeros.
  expect_entry(fwd, 8, 0, 0, {0.065413f, 0, 0, 1});
  expect_entry(fwd, 8, 8, 8, {0.015383f, 0.015383f, 0.015383f, 1});
  // Red: index 40 with m = min(64, 2) = 2 gives 0.640204. Green: index 64 with m = 2 gives
  // 0.978935. Blue: index 2 with m = 6 gives 0.
  expect_entry(fwd, 40, 64, 2, {0.640204f, 0.978935f, 0, 1});
}

TEST(CineonLog, TablesFollowTheirRules) {
  const auto& fwd = forward::lut::params;
  const auto& inv = inverse::lut::params;
  for (int b = 0; b < 65; ++b) {
    for (int g = 0; g < 65; ++g) {
      for (int r = 0; r < 65; ++r) {
        const auto f = entry(fwd, r, g, b);
        const auto i = entry(inv, r, g, b);
        ASSERT_EQ(f[3], 1.0f);
        ASSERT_EQ(i[3], 1.0f);
        // The inverse depends only on the channel's own index; the forward is the grey axis
        // whenever the other two indices are both at least 6.
        ASSERT_EQ(i[0], entry(inv, r, 0, 0)[0]);
        if (g >= 6 && b >= 6) {
          // Equality is exact, so the entry must match the one at (r, 64, 64) bit for bit.
          ASSERT_EQ(f[0], entry(fwd, r, 64, 64)[0]);
        }
        // In column m the value is 0 exactly when the index is at most m (at most 5 for m >= 6).
        const int m = std::min(std::min(g, b), 6);
        // For example, g = b = 6 gives m = 6, capped at 5: r = 5 gives 0, while r = 6 gives
        // reference[6].forward[6] = 0.000423.
        ASSERT_EQ(f[0] == 0.0f, r <= std::min(m, 5)) << r << " " << g << " " << b;
      }
    }
  }
  // The grey axis is monotonic and the inverse strictly increasing.
  for (int k = 1; k < 65; ++k) {
    EXPECT_GT(entry(inv, k, 0, 0)[0], entry(inv, k - 1, 0, 0)[0]);
    // Only non-decreasing here: on the grey axis m = min(k, 6) ≥ k for k ≤ 5, so indices 0..5 all
    // hold 0.
    EXPECT_GE(entry(fwd, k, k, k)[0], entry(fwd, k - 1, k - 1, k - 1)[0]);
  }
}

// Every channel of every entry of both tables against the reference rows. The tables hold the
// six-decimal values themselves, so half a unit of the sixth decimal separates float rounding
// from a wrong digit.
TEST(CineonLog, EveryEntryMatchesTheReferenceTable) {
  constexpr float tolerance = 0.5e-6f;
  const auto& fwd = forward::lut::params;
  const auto& inv = inverse::lut::params;
  for (int b = 0; b < 65; ++b) {
    for (int g = 0; g < 65; ++g) {
      for (int r = 0; r < 65; ++r) {
        // Keeping the indices in an array lets channel c reach the other two as (c + 1) % 3 and (c
        // + 2) % 3.
        const std::array<int, 3> index = {r, g, b};
        const auto f = entry(fwd, r, g, b);
        const auto i = entry(inv, r, g, b);
        for (int c = 0; c < 3; ++c) {
          // The reference column is the smaller of the other two indices, taken as 6 from 6 on.
          const int m = std::min({index[(c + 1) % 3], index[(c + 2) % 3], 6});
          const ReferenceRow& row = reference[index[c]];
          ASSERT_NEAR(f[c], row.forward[m], tolerance)
              << "forward (" << r << ", " << g << ", " << b << ") channel " << c;
          // The inverse ignores the other two indices, so only the row is needed.
          ASSERT_NEAR(i[c], row.inverse, tolerance) << "inverse (" << r << ", " << g << ", " << b << ") channel " << c;
        }
        ASSERT_EQ(f[3], 1.0f);
        ASSERT_EQ(i[3], 1.0f);
      }
    }
  }
}

}  // namespace
}  // namespace morvalen::ocio::CineonLog
