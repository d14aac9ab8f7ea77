/*
 * Checks _MVLN_StreamSpace_, the description of an input colour space, and its packing into
 * fixed-size byte images for the GPU. The Metal form is 480 bytes with pointers and strings
 * zeroed, and the packed form is 236 bytes. The tests also check fxplug::StreamInput, the list of
 * input spaces built from the Defaults flags at construction. The list tests change those
 * process-wide flags, so a fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/CineonLog.h"
#include "common/Defaults.h"
#include "common/StreamInput.h"

namespace morvalen {
namespace {

template <typename T, std::size_t N>
T read_at(const std::array<std::byte, N>& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Restores the Defaults flags a test changes.
class StreamInputTest : public ::testing::Test {
protected:
  // This runs even when an assertion ends a test early, so a changed flag never reaches a later
  // list.
  void TearDown() override {
    Defaults::set_aces_supported(false);
    Defaults::set_camera_supported(true);
  }
};

TEST(StreamSpace, DefaultSpace) {
  // The default space is the identity: no matrix change, no curve and no LUT.
  const _MVLN_StreamSpace_ space = stream_space_identity();
  EXPECT_EQ(space.type, MVLN_StreamSpace_Type_Transform);
  EXPECT_FALSE(space.expandable);
  EXPECT_TRUE(space.transform_func.is_identity);
  EXPECT_TRUE(
      arma::approx_equal(space.transform_func.cs_forward_matrix, math::float4x4(arma::fill::eye), "absdiff", 0.0f));
  EXPECT_FALSE(space.transform_func.cs_params.gamma.enabled);
  EXPECT_FALSE(space.transform_func.cs_params.log.enabled);
  EXPECT_TRUE(space.transform_lut.is_identity);
  EXPECT_FALSE(space.transform_lut.forward.enabled);
  // The identity LUT is one 4-channel entry, and its forward and inverse tables share the same
  // data.
  EXPECT_EQ(space.transform_lut.forward.size, 1u);
  EXPECT_EQ(space.transform_lut.forward.channels, 4u);
  ASSERT_NE(space.transform_lut.forward.data, nullptr);
  EXPECT_EQ(space.transform_lut.forward.data, space.transform_lut.inverse.data);
  EXPECT_EQ(space.id, "rec_709_g22");
  EXPECT_EQ(space.name, "Rec.709");
}

TEST(StreamSpace, GammaParameters) {
  const auto& gamma = ocio::MORVALEN_MLUT_FC::gamma_parameters;
  EXPECT_TRUE(gamma.enabled);
  std::uint32_t bits;
  // The base is compared by its bit pattern, so only the exact float passes.
  std::memcpy(&bits, &gamma.base, 4);
  EXPECT_EQ(bits, 0x3F8E38E4u);
  EXPECT_EQ(gamma.lin_side_coeff, 1.0f);
  EXPECT_EQ(gamma.lin_side_slope, 1.0f);
}

TEST(StreamSpace, MetalArgumentLayout) {
  // Starts from the first listed space and changes fields so that each can be found at its offset.
  _MVLN_StreamSpace_ space = fxplug::StreamInput().get_source_by_index(0);
  space.type = MVLN_StreamSpace_Type_Camera;
  space.transform_func.cs_forward_matrix(1, 0) = 7.5f;
  space.transform_func.cs_inverse_matrix(0, 3) = -2.0f;
  space.transform_func.cs_params.log = {true, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // A long id is kept outside the string object, so a leaked string pointer would show up as
  // non-zero bytes.
  space.id = "a very long identifier that leaves the small-string buffer";

  const auto bytes = stream_space_metal_argument(space);
  // The byte image is an array whose size is fixed at compile time.
  static_assert(sizeof(bytes) == 480);
  EXPECT_EQ(read_at<std::int32_t>(bytes, 0), 30);
  EXPECT_EQ(read_at<std::uint8_t>(bytes, 4), 1);
  EXPECT_EQ(read_at<std::uint8_t>(bytes, 16), 0);
  EXPECT_EQ(read_at<std::uint64_t>(bytes, 32), 4u);
  EXPECT_EQ(read_at<std::uint64_t>(bytes, 48), 16u);
  EXPECT_EQ(read_at<std::uint32_t>(bytes, 60), 3u);
  EXPECT_EQ(read_at<float>(bytes, 80), 1.0f);
  // Matrices are stored column by column: the forward matrix starts at 80 with the identity's 1,
  // and (1, 0) follows it.
  EXPECT_EQ(read_at<float>(bytes, 84), 7.5f) << "column by column: (1, 0) is the second float";
  EXPECT_EQ(read_at<float>(bytes, 208 + 12 * 4), -2.0f) << "(0, 3) is the thirteenth float";
  EXPECT_EQ(read_at<std::uint8_t>(bytes, 288), 1);
  EXPECT_EQ(read_at<float>(bytes, 292), 10.0f / 9.0f);
  EXPECT_EQ(read_at<std::uint8_t>(bytes, 316), 1);
  EXPECT_EQ(read_at<float>(bytes, 320), 10.0f);
  EXPECT_EQ(read_at<float>(bytes, 356), 9.0f);
  EXPECT_EQ(read_at<std::uint8_t>(bytes, 368), 1);
  EXPECT_EQ(read_at<std::uint32_t>(bytes, 380), 1u);
  EXPECT_EQ(read_at<std::uint32_t>(bytes, 408), 4u);
  // No host address or string storage reaches the GPU.
  for (const std::size_t pointer : {64u, 192u, 392u, 416u}) EXPECT_EQ(read_at<std::uint64_t>(bytes, pointer), 0u);
  // Every byte after the last field, from 424 to the end, is zero, so no leftover stack bytes
  // reach the GPU.
  for (std::size_t i = 424; i < 480; ++i) EXPECT_EQ(bytes[i], std::byte{0}) << i;

  // The shader side reads the image as its own record.
  shaders::abi::StreamSpaceImage image;
  // Copying the bytes into the shader's own record shows that both sides agree on the layout.
  std::memcpy(&image, bytes.data(), sizeof(image));
  EXPECT_EQ(image.type, MVLN_StreamSpace_Type_Camera);
  EXPECT_EQ(image.transform_func.cs_forward_matrix.values[1], 7.5f);
  EXPECT_EQ(image.transform_func.cs_inverse_matrix.values[12], -2.0f);
  EXPECT_EQ(image.transform_func.log.log2_base, 9.0f);
  EXPECT_EQ(image.transform_lut.inverse.channels, 4u);
  EXPECT_EQ(image.transform_lut.inverse.data, nullptr);
}

TEST(StreamSpace, PackedArgumentLayout) {
  // A default space with its LUT marked as in use and given the Cineon forward table.
  _MVLN_StreamSpace_ space;
  space.transform_lut.is_identity = false;
  space.transform_lut.forward = ocio::CineonLog::forward::lut::params;
  space.transform_func.cs_forward_matrix(2, 2) = 3.0f;
  const auto bytes = stream_space_packed_argument(space);
  static_assert(sizeof(bytes) == 236);
  EXPECT_EQ(read_at<std::uint8_t>(bytes, 5), 1);
  // The packed form has no padding: the forward matrix starts at 6, and element 10 is (2, 2)
  // column by column (2 + 2·4).
  EXPECT_EQ(read_at<float>(bytes, 6 + 10 * 4), 3.0f);
  // The next matrix starts 64 bytes later at 70, and its first element is the identity's 1.
  EXPECT_EQ(read_at<float>(bytes, 70), 1.0f);
  EXPECT_EQ(read_at<std::uint8_t>(bytes, 208), 0);
  EXPECT_EQ(read_at<std::uint8_t>(bytes, 212), 1);
  // The forward LUT carries the table's 65 entries of 4 channels, while the untouched inverse
  // keeps the default's disabled 1-entry, 4-channel form.
  EXPECT_EQ(read_at<std::uint32_t>(bytes, 216), 65u);
  EXPECT_EQ(read_at<std::uint32_t>(bytes, 220), 4u);
  EXPECT_EQ(read_at<std::uint8_t>(bytes, 224), 0);
  EXPECT_EQ(read_at<std::uint32_t>(bytes, 228), 1u);
  EXPECT_EQ(read_at<std::uint32_t>(bytes, 232), 4u);
}

TEST_F(StreamInputTest, PluginListWithSuiteConfiguration) {
  const fxplug::StreamInput list;
  // With the default flags, camera on and ACES off, the list has four spaces, and camera is last.
  ASSERT_EQ(list.sources_size(), 4u);
  const char* ids[] = {"rec_709_g22", "rec_2020_g22", "apple_gamma", "camera"};
  const char* names[] = {"Rec.709", "Rec.2020", "Apple Gamma 2.0", "Choose Camera"};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& space = list.get_source_by_index(i);
    EXPECT_EQ(space.id, ids[i]);
    EXPECT_EQ(space.name, names[i]);
    EXPECT_TRUE(space.expandable);
    // Every listed space, unlike the default, is expandable and applies its gamma.
    EXPECT_FALSE(space.transform_func.is_identity);
    EXPECT_TRUE(space.transform_func.cs_params.gamma.enabled);
    EXPECT_FALSE(space.transform_func.cs_params.log.enabled);
    EXPECT_TRUE(space.transform_lut.is_identity);
  }
  EXPECT_EQ(list.get_source_by_index(3).type, MVLN_StreamSpace_Type_Camera);
  EXPECT_EQ(list.get_source_by_index(0).type, MVLN_StreamSpace_Type_Transform);
}

TEST_F(StreamInputTest, LookUpsFallBackToDefault) {
  const fxplug::StreamInput list;
  // -1 wraps to the largest index. Each out-of-range index returns the default identity space
  // instead of failing.
  for (const std::uint64_t index : {std::uint64_t(-1), std::uint64_t{4}, std::uint64_t{1000}}) {
    const auto& space = list.get_source_by_index(index);
    EXPECT_EQ(space.id, "rec_709_g22");
    EXPECT_TRUE(space.transform_func.is_identity);
    EXPECT_FALSE(space.expandable);
  }
  // Ids and names are looked up separately and case-sensitively: "Rec.709" is a name, not an id.
  EXPECT_EQ(list.get_source_index_by_id("Rec.709"), -1);
  EXPECT_EQ(list.get_source_index_by_name("Rec.709"), 0);
  EXPECT_EQ(list.get_source_index_by_id("camera"), 3);
  EXPECT_EQ(list.get_source_index_by_id("CAMERA"), -1);
}

TEST_F(StreamInputTest, AddRefusesDuplicateIds) {
  fxplug::StreamInput list;
  _MVLN_StreamSpace_ duplicate;
  duplicate.id = "camera";
  duplicate.name = "Other";
  duplicate.type = MVLN_StreamSpace_Type_Transform;
  // A repeated id is refused whatever its name, and the list keeps its size; a new id is appended
  // at the end.
  EXPECT_FALSE(list.add(duplicate));
  EXPECT_EQ(list.sources_size(), 4u);
  duplicate.id = "new";
  EXPECT_TRUE(list.add(duplicate));
  EXPECT_EQ(list.get_source_index_by_id("new"), 4);
}

TEST_F(StreamInputTest, ListFollowsDefaultsFlags) {
  // With ACES on, the Cineon log space joins the list at index 3, ahead of camera.
  Defaults::set_aces_supported(true);
  {
    const fxplug::StreamInput list;
    ASSERT_EQ(list.sources_size(), 5u);
    const auto& cineon = list.get_source_by_index(3);
    EXPECT_EQ(cineon.id, "cineon_log");
    EXPECT_EQ(cineon.name, "Cineon Film Log");
    EXPECT_FALSE(cineon.expandable);
    EXPECT_FALSE(cineon.transform_lut.is_identity);
    EXPECT_EQ(cineon.transform_lut.forward.data, ocio::CineonLog::forward::__lut__data__);
    EXPECT_EQ(cineon.transform_lut.forward.size, 65u);
    EXPECT_FALSE(cineon.transform_lut.inverse.enabled);
    EXPECT_EQ(cineon.transform_lut.inverse.size, 0u);
    EXPECT_EQ(cineon.transform_lut.inverse.data, nullptr);
    EXPECT_EQ(list.get_source_by_index(4).id, "camera");
    const _MVLN_StreamSpace_ copy = cineon;
    // A copy keeps the same table pointer, so the table must outlive every copy of the space.
    EXPECT_EQ(copy.transform_lut.forward.data, cineon.transform_lut.forward.data) << "copies share the table";
  }
  Defaults::set_aces_supported(false);
  // With ACES and camera both off, only the three gamma spaces remain.
  Defaults::set_camera_supported(false);
  const fxplug::StreamInput list;
  EXPECT_EQ(list.sources_size(), 3u);
  EXPECT_EQ(list.get_source_index_by_id("camera"), -1);
  // The -1 from the failed lookup becomes an out-of-range index, so the default space comes back.
  EXPECT_EQ(list.get_source_by_index(static_cast<std::uint64_t>(list.get_source_index_by_id("camera"))).id,
            "rec_709_g22");
}

}  // namespace
}  // namespace morvalen
