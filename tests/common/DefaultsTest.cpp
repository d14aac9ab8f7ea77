/*
 * Checks the process-wide Defaults: its support flags, its settable overlay type and host, its
 * constants, the profile key read from a setting, the false-colour palette and ColorCheckerHolder.
 * Defaults is shared global state, so a test that sets a value puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Config.h"
#include "common/Defaults.h"

namespace morvalen {
namespace {

TEST(Defaults, LoadValuesAndSetters) {
  EXPECT_TRUE(Defaults::is_camera_supported());
  EXPECT_FALSE(Defaults::is_aces_supported());
  EXPECT_FALSE(Defaults::is_metal_render_supported());
  // These starting values hold only while no earlier test has left its changes in place.
  EXPECT_EQ(Defaults::get_overlay_type(), Defaults::OverlayType{0});
  EXPECT_EQ(Defaults::get_host(), Defaults::Host{0});

  // 1000 is read back unchanged, so the setter stores a value outside the named enumerators as it
  // is.
  Defaults::set_overlay_type(Defaults::OverlayType{1000});
  Defaults::set_host(Defaults::Host{1});
  EXPECT_EQ(static_cast<int>(Defaults::get_overlay_type()), 1000);
  EXPECT_EQ(static_cast<int>(Defaults::get_host()), 1);
  // The reset matters because every later test in the process sees these statics.
  Defaults::set_overlay_type(Defaults::OverlayType{0});
  Defaults::set_host(Defaults::Host{0});
}

TEST(Defaults, Constants) {
  EXPECT_EQ(Defaults::default_profile_id, "kodak-vision3-250d");
  // The key of the process is the one its setting names at start-up (the built-in key without
  // one).
  EXPECT_EQ(Defaults::key, profile_key_from_setting(std::getenv("MORVALEN_PROFILE_KEY")));
  EXPECT_EQ(config::patch_pixel_format, 2u);
  EXPECT_EQ(config::low_res_pixel_format, 0u);
}

TEST(Defaults, ProfileKeySetting) {
  // The built-in key every shipped container file is enciphered with: a change would make them
  // all unreadable.
  const auto built_in = profile_key_from_setting(nullptr);
  std::string digits;
  // Each byte becomes two lower-case hex digits; the three-character buffer holds the two digits
  // and snprintf's terminator.
  for (const std::uint8_t byte : built_in) {
    char pair[3];
    std::snprintf(pair, sizeof(pair), "%02x", byte);
    digits += pair;
  }
  // Sixty-four digits, so the built-in key is 32 bytes.
  EXPECT_EQ(digits, "6d564c4e2d636c75742d6b65792d31339e3779b97f4a7c15f39cc0605cedc834");
  const std::string hex(64, 'a');
  // Sixty-four hex digits are parsed two at a time, so each "aa" becomes one 0xaa byte of a
  // 32-byte key.
  EXPECT_EQ(profile_key_from_setting(hex.c_str()), std::vector<std::uint8_t>(32, 0xaa));
  // A digit short, non-hex digits and plain text are each refused. Each falls back to the built-in
  // key with a warning on stderr.
  for (const std::string& bad : {std::string(63, 'a'), std::string(64, 'g'), std::string("secret")}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(profile_key_from_setting(bad.c_str()), built_in);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The warning names the variable so that a user can find the bad setting.
    EXPECT_NE(log.find("MORVALEN_PROFILE_KEY"), std::string::npos);
    EXPECT_EQ(log.find(bad), std::string::npos) << "the setting's value is never written out";
  }
}

TEST(Defaults, FalseColorPalette) {
  // Red, green, blue of the 16 stops, each the float nearest to its two-decimal value.
  const std::vector<float> stops = {
      0.28f, 0.16f, 0.31f, 0.16f, 0.36f, 0.53f, 0.22f, 0.48f, 0.61f, 0.30f, 0.59f, 0.65f, 0.42f, 0.60f, 0.63f, 0.51f,
      0.55f, 0.48f, 0.48f, 0.70f, 0.35f, 0.59f, 0.64f, 0.59f, 0.84f, 0.53f, 0.50f, 0.87f, 0.66f, 0.64f, 0.85f, 0.86f,
      0.78f, 0.95f, 0.93f, 0.52f, 1.00f, 0.97f, 0.33f, 0.95f, 0.65f, 0.23f, 0.93f, 0.27f, 0.18f, 0.80f, 0.10f, 0.05f,
  };
  // The palette is 16 stops of three floats, flattened stop by stop into 48 values.
  EXPECT_EQ(Defaults::get_color_map(), stops);
  EXPECT_EQ(get_as_mem(Defaults::false_color_map), stops);
  // get_as_mem lays each float3 out as three consecutive floats, and an empty list gives an empty
  // vector.
  EXPECT_TRUE(get_as_mem({}).empty());
  EXPECT_EQ(get_as_mem({math::float3{1, 2, 3}, math::float3{4, 5, 6}}), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(ColorCheckerHolder, FlattensRowsAndChecksShape) {
  // With no rows the holder still reports the requested 4 by 6 shape, but its map is one black
  // triple.
  const auto empty = ColorCheckerHolder::Make({}, 4, 6);
  EXPECT_EQ(empty->get_rows(), 4u);
  EXPECT_EQ(empty->get_cols(), 6u);
  EXPECT_EQ(empty->get_color_map(), (std::vector<float>{0, 0, 0}));

  const std::vector<std::vector<math::float3>> two_by_two = {{math::float3{1, 2, 3}, math::float3{4, 5, 6}},
                                                             {math::float3{7, 8, 9}, math::float3{10, 11, 12}}};
  const auto holder = ColorCheckerHolder::Make(two_by_two, 2, 2);
  EXPECT_EQ(holder->get_color_map(), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

  // A row count or a column count that differs from the data throws, and so does a short row, so
  // get_color_map can rely on rows times cols triples.
  EXPECT_THROW(ColorCheckerHolder::Make(two_by_two, 3, 2), std::invalid_argument);
  EXPECT_THROW(ColorCheckerHolder::Make(two_by_two, 2, 3), std::invalid_argument);
  auto ragged = two_by_two;
  ragged[1].pop_back();
  EXPECT_THROW(ColorCheckerHolder::Make(ragged, 2, 2), std::invalid_argument);
}

}  // namespace
}  // namespace morvalen
