/*
 * Exercises the parameter wrappers against a test::TestHost: ValueLimits and IntValueLimits
 * ordering and clamping, ParamCreationAPI declaring each kind into the host's store,
 * ParamRetrievalAPI reading at a given time, ParamSettingAPI changing flags, DynamicParamAPI
 * replacing pop-up entries, and the Param classes forwarding their own id. Each test builds a
 * fresh host and declares parameters through creation() before reading or writing them through
 * retrieval(), setting() or dynamic(), because those act on records already in host.store. Results
 * are checked against the store's records or through the host's value() and flags() helpers. A
 * withheld protocol or a null manager leaves a wrapper not ok, returning neutral values and
 * leaving the store untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fxplug/effects/Param.h"
#include "fxplug/params/PopUpButtonState.h"
#include "fxplug/sdk/ApiManager.h"
#include "tests/fxplug/TestHost.h"

namespace morvalen::fxplug {
namespace {

using host::ParameterKind;
using host::ParameterValue;
using Limits = ParamCreationAPI::ValueLimits;
using IntLimits = ParamCreationAPI::IntValueLimits;

// Every source form yields a value plus bounds sorted so min <= max, and the value is never pulled
// inside them: states::Limits{5, 2, -2, ...} gives min -2 and max 2 but keeps 5, and Cut{7, 10,
// 20} keeps 7 below its min of 10.
TEST(ValueLimits, OrderTheBoundsAndKeepTheDefault) {
  struct Case {
    Limits limits;
    double value, min, max;
  };
  const Case cases[] = {
      {Limits(states::Limits{5, 2, -2, {0, 1}}), 5, -2, 2},  // reversed bounds; the default outside stays
      {Limits(0.5, 1.0, 1.0), 0.5, 1.0, 1.0},
      {Limits(states::Segment{0.3f, 1, 0}), 0.3f, 0, 1},
      {Limits(states::Cut{7, 10, 20}), 7, 10, 20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.limits.value, c.value);
    EXPECT_EQ(c.limits.min, c.min);
    EXPECT_EQ(c.limits.max, c.max);
  }
}

// The bounds are given high first, yet clamping uses -50..100. Overlarge values and +inf go to
// 100, -inf goes to -50, and NaN also lands on -50, the min.
TEST(ValueLimits, BringHostValuesIntoTheDeclaredRange) {
  const Limits limits(10, 100, -50);
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double cases[][2] = {
      {12.5, 12.5}, {-50, -50}, {100, 100},  {-51, -50},
      {1e300, 100}, {inf, 100}, {-inf, -50}, {std::numeric_limits<double>::quiet_NaN(), -50},
  };
  for (const auto& c : cases) EXPECT_EQ(limits.clamp(c[0]), c[1]) << c[0];
  // The brace form is value, min, max, so 0 and -7 rise to 1 and 121 falls to 120.
  const IntLimits period{3, 1, 120};
  EXPECT_EQ(period.clamp(0), 1);
  EXPECT_EQ(period.clamp(-7), 1);
  EXPECT_EQ(period.clamp(60), 60);
  EXPECT_EQ(period.clamp(121), 120);
}

// Every kind through the creation wrapper, as the store then describes it.
TEST(ParamCreationAPI, DeclaresEveryKindWithTheRangeGivenTwice) {
  test::TestHost host;
  const auto create = host.creation();
  ASSERT_TRUE(create.ok());
  int presses = 0;
  // Subgroup id 1 with parent 0: everything declared before end_param_subgroup gets group 1, which
  // the slider check below confirms.
  EXPECT_TRUE(create.start_param_subgroup("Group", 1, 0));
  // The default 0.5 comes from the first member of states::Limits, and its reversed bounds (4, -4)
  // are stored as -4..4. The delta and the 0x22 flags pass through unchanged.
  EXPECT_TRUE(create.add_float_slider("Float", 2, Limits(states::Limits{0.5f, 4, -4, {0, 1}}), 0.25, 0x22));
  EXPECT_TRUE(create.add_int_slider("Int", 3, IntLimits{3, 1, 120}, 1, 0));
  EXPECT_TRUE(create.add_popup_menu("Menu", 4, 0, {}, 0));
  EXPECT_TRUE(create.end_param_subgroup());
  EXPECT_TRUE(create.add_toggle_button("Toggle", 5, true, 0));
  EXPECT_TRUE(create.add_string_param("Text", 6, "hello", 0x22));
  // The callback is stored, not run: presses stays 0 until store.press(7) below.
  EXPECT_TRUE(create.add_push_button(
      "Push", 7, [&presses] { ++presses; }, 0));
  EXPECT_TRUE(create.add_point_parameter("Point", 8, {0.25f, 0.5f}, 0));
  // The -1 default is read back as -1, and the record carries PopUpButtonState's coding class.
  EXPECT_TRUE(create.add_custom_popup_param("Custom", 9, -1, 0));
  // Id 5 is already taken by "Toggle", so the host refuses the duplicate.
  EXPECT_FALSE(create.add_toggle_button("Again", 5, false, 0)) << "the host's refusal is passed on";

  const auto slider = *host.store.find(2);
  EXPECT_EQ(slider.kind, ParameterKind::float_slider);
  EXPECT_EQ(slider.group, 1u);
  EXPECT_EQ(slider.default_value, ParameterValue(0.5));
  EXPECT_EQ(slider.parameter_min, -4.0);
  EXPECT_EQ(slider.slider_min, -4.0);
  EXPECT_EQ(slider.parameter_max, 4.0);
  EXPECT_EQ(slider.slider_max, 4.0);
  EXPECT_EQ(slider.delta, 0.25);
  EXPECT_EQ(slider.flags, 0x22u);
  const auto count = *host.store.find(3);
  EXPECT_EQ(count.kind, ParameterKind::int_slider);
  EXPECT_EQ(count.default_value, ParameterValue(3));
  EXPECT_EQ(count.parameter_min, 1.0);
  EXPECT_EQ(count.slider_min, 1.0);
  EXPECT_EQ(count.parameter_max, 120.0);
  EXPECT_EQ(count.slider_max, 120.0);
  EXPECT_TRUE(host.store.find(4)->entries.empty()) << "a pop-up without entries";
  EXPECT_EQ(host.store.find(5)->default_value, ParameterValue(true));
  EXPECT_EQ(host.store.find(6)->default_value, ParameterValue(std::string("hello")));
  EXPECT_EQ(host.store.find(8)->default_value, ParameterValue(host::Point{0.25, 0.5}));
  EXPECT_EQ(host.store.find(9)->custom_class, &PopUpButtonState::coding_class());
  EXPECT_EQ(host.retrieval().get_custom_index_value(9), -1);
  EXPECT_TRUE(host.store.press(7));
  EXPECT_EQ(presses, 1);
}

// Keyframes sit at 0/1 and 24/24, and the reads happen at 24/24, so a wrapper must pass its own
// time on to the host rather than read a fixed value.
TEST(ParamRetrievalAPI, ReadsTheHostValuesAtItsTime) {
  test::TestHost host;
  const auto create = host.creation();
  create.add_float_slider("Float", 1, Limits(0, 0, 1), 1, 0);
  create.add_int_slider("Int", 2, IntLimits{0, 0, 10}, 1, 0);
  create.add_toggle_button("Toggle", 3, false, 0);
  create.add_string_param("Text", 4, "", 0);
  create.add_point_parameter("Point", 5, {}, 0);
  create.add_custom_popup_param("Custom", 6, 0, 0);
  const auto at_one = sdk::make_time(24, 24);
  host.store.set_keyframe(1, sdk::make_time(0, 1), 0.0);
  host.store.set_keyframe(1, at_one, 0.1);
  host.store.set_keyframe(2, at_one, 7);
  host.store.set_value(3, true);
  host.store.set_value(4, std::string("grüße"));
  host.store.set_value(5, host::Point{0.1, -2.5});
  // Argument order is value then id: this stores index 3 in parameter 6 at at_one.
  ASSERT_TRUE(host.setting(at_one).set_custom_index_value(3, 6));

  const auto get = host.retrieval(at_one);
  EXPECT_EQ(get.get_double_value(1), 0.1);
  EXPECT_EQ(get.get_float_value(1), 0.1f) << "the nearest single-precision value";
  EXPECT_EQ(get.get_int_value(2), 7);
  EXPECT_TRUE(get.get_bool_value(3));
  EXPECT_EQ(get.get_string_value(4), "grüße");
  EXPECT_EQ(get.get_point_value(5).x, 0.1f);
  EXPECT_EQ(get.get_point_value(5).y, -2.5f);
  EXPECT_EQ(get.get_custom_index_value(6), 3);
  // 12/24 lies midway between the two keyframes, so 0.0 and 0.1 give 0.05.
  EXPECT_EQ(host.retrieval(sdk::make_time(12, 24)).get_double_value(1), 0.05) << "between keyframes";

  // The value crosses as a PopUpButtonState coded under its key.
  sdk::KeyedCoder coded;
  // A custom index is stored in the host as a KeyedCoder holding just this one int, not as a plain
  // int.
  coded.encode_int32("PopUpButtonState_INDEX", 3);
  EXPECT_EQ(host.value(6, at_one), ParameterValue(coded));

  // Reads of a kind the parameter does not hold give the neutral value.
  EXPECT_EQ(get.get_int_value(1), 0);
  EXPECT_EQ(get.get_double_value(2), 0.0);
  EXPECT_FALSE(get.get_bool_value(4));
  EXPECT_EQ(get.get_string_value(3), "");
  EXPECT_EQ(get.get_custom_index_value(2), 0);
}

// Flags start at 0x22. The checks show that disable adds 0x4, that set_hidden adds or removes the
// 0x22 mask, and that enable clears only 0x4.
TEST(ParamSettingAPI, ShowsHidesEnablesAndDisables) {
  test::TestHost host;
  host.creation().add_toggle_button("Toggle", 1, false, 0x22);
  auto set = host.setting();
  const auto get = host.retrieval();
  const Param param("Toggle", 1);

  EXPECT_TRUE(get.is_enabled(1)) << "0x22 hides but does not disable";
  // 0x22 | 0x4 = 0x26, and is_enabled then reports false because of the 0x4 bit.
  ASSERT_TRUE(set.disable(1));
  EXPECT_EQ(get.get_flags(1), 0x26u);
  EXPECT_FALSE(get.is_enabled(1));
  param.set_hidden(set, true);
  EXPECT_EQ(host.flags(1), 0x4u) << "true shows: the hide mask goes";
  // set_enabled(true) clears 0x4, leaving 0 since the hide mask was already gone.
  ASSERT_TRUE(set.set_enabled(1, true));
  EXPECT_EQ(host.flags(1), 0x0u);
  param.set_hidden(set, false);
  EXPECT_EQ(host.flags(1), 0x22u) << "false hides";
  ASSERT_TRUE(set.set_enabled(1, false));
  // enable after set_enabled(false) brings the flags back to exactly 0x22, so the two calls
  // cancel.
  ASSERT_TRUE(set.enable(1));
  EXPECT_EQ(host.flags(1), 0x22u);
  // Id 99 was never declared.
  EXPECT_FALSE(set.set_flags(99, 1)) << "the host's refusal is passed on";
}

// Each wrapper without its host object: not ok, one system-log line, no host call, neutral
// results.
TEST(ParamWrappers, WithoutTheirProtocolDoNothingAndSayWhy) {
  struct Case {
    sdk::Protocol protocol;
    const char* log_line;
  };
  const Case cases[] = {
      {sdk::Protocol::FxParameterCreationAPI_v5, "Unable to retrieve FxParameterCreationAPI_v5\n"},
      {sdk::Protocol::FxParameterRetrievalAPI_v7, "Unable to retrieve FxParameterRetrievalAPI_v6\n"},
      {sdk::Protocol::FxParameterSettingAPI_v6, "Could not retrieve FxParameterSettingAPI_v6\n"},
      {sdk::Protocol::FxDynamicParameterAPI_v3, "Unable to retrieve FxDynamicParameterAPI_v3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log_line);
    test::TestHost host;
    // The menu is declared before the protocol is withheld, so the store holds one parameter with
    // value 1, flags 0x4 and two entries; the checks after the branches confirm none of this
    // changed.
    ASSERT_TRUE(host.creation().add_popup_menu("Menu", 1, 1, {"A", "B"}, 0x4));
    host.manager.withhold(c.protocol);
    // The log line is written when a wrapper is constructed and fails to get its protocol.
    // Capturing across all four constructions and matching one exact line shows the three other
    // wrappers stay silent.
    testing::internal::CaptureStderr();
    const auto create = host.creation();
    const auto get = host.retrieval();
    const auto set = host.setting();
    const auto dynamic = host.dynamic();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log_line);

    EXPECT_EQ(create.ok(), c.protocol != sdk::Protocol::FxParameterCreationAPI_v5);
    EXPECT_EQ(get.ok(), c.protocol != sdk::Protocol::FxParameterRetrievalAPI_v7);
    EXPECT_EQ(set.ok(), c.protocol != sdk::Protocol::FxParameterSettingAPI_v6);
    EXPECT_EQ(dynamic.ok(), c.protocol != sdk::Protocol::FxDynamicParameterAPI_v3);
    if (!create.ok()) {
      EXPECT_EQ(create.native_api(), nullptr);
      EXPECT_FALSE(create.add_toggle_button("Toggle", 2, true, 0));
      EXPECT_FALSE(create.start_param_subgroup("Group", 3, 0));
      EXPECT_FALSE(create.add_custom_popup_param("Custom", 4, 0, 0));
      // Only "Menu" remains: the failed creation calls reached no host.
      EXPECT_EQ(host.store.parameters().size(), 1u);
    }
    if (!get.ok()) {
      EXPECT_EQ(get.get_int_value(1), 0);
      EXPECT_EQ(get.get_flags(1), 0u);
      // The 0x4 flag really is set on parameter 1, so true here is the neutral default, not a
      // read.
      EXPECT_TRUE(get.is_enabled(1)) << "neutral even though the host's flag disables it";
      EXPECT_EQ(get.get_string_value(1), "");
      EXPECT_EQ(get.get_custom_index_value(1), 0);
      EXPECT_EQ(get.get_point_value(1).x, 0.0f);
      EXPECT_EQ(get.get_point_value(1).y, 0.0f);
    }
    if (!set.ok()) {
      EXPECT_FALSE(set.set_int_value(0, 1));
      EXPECT_FALSE(set.enable(1));
      EXPECT_FALSE(set.set_custom_index_value(2, 1));
    }
    if (!dynamic.ok()) {
      EXPECT_FALSE(dynamic.set_popup_menu_param(1, {"X"}, 0));
    }
    EXPECT_EQ(host.value(1), ParameterValue(1)) << "the host's parameter is untouched";
    EXPECT_EQ(host.flags(1), 0x4u);
    EXPECT_EQ(host.store.find(1)->entries.size(), 2u);
  }
}

// Output is captured only to keep it off the console; its text is not checked.
TEST(ParamWrappers, WithoutAnApiManagerAreNotOk) {
  testing::internal::CaptureStderr();
  const ParamCreationAPI create(nullptr);
  const ParamRetrievalAPI get(nullptr, sdk::make_time(0, 1));
  const ParamSettingAPI set(nullptr, sdk::make_time(0, 1));
  const DynamicParamAPI dynamic(nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(create.ok());
  EXPECT_FALSE(get.ok());
  EXPECT_FALSE(set.ok());
  EXPECT_FALSE(dynamic.ok());
}

TEST(DynamicParamAPI, ReplacesAPopUpsEntries) {
  test::TestHost host;
  host.creation().add_popup_menu("Menu", 1, 0, {"A"}, 0);
  // The last argument becomes the new default index, so default_value is 2 after the replacement.
  EXPECT_TRUE(host.dynamic().set_popup_menu_param(1, {"X", "Y", "Z"}, 2));
  EXPECT_EQ(host.store.find(1)->entries, (std::vector<std::string>{"X", "Y", "Z"}));
  EXPECT_EQ(host.store.find(1)->default_value, ParameterValue(2));
}

// The Param family passes its own id to the matching wrapper call.
TEST(Param, EachKindDeclaresReadsAndWritesItsOwnParameter) {
  test::TestHost host;
  auto create = host.creation();
  auto get = host.retrieval();
  auto set = host.setting();
  const SubgroupParam group("Group", 10);
  const FloatSliderParam gain("Gain", 11);
  const IntSliderParam count("Count", 12);
  const ToggleButtonParam on("On", 13);
  const StringParam label("Label", 14);
  const PopupMenuParam mode("Mode", 15);
  const CustomPopupMenuParam custom("Custom", 16);
  // add_start and add_end bracket the other declarations, so all six carry group 10 while the
  // subgroup itself stays in group 0.
  EXPECT_TRUE(group.add_start(create, 0));
  gain.add(create, Limits(1, 0, 2), 0.5, 0);
  count.add(create, IntLimits{4, 1, 9}, 1, 0);
  on.add(create, true, 0);
  label.add(create, "a", 0);
  mode.add(create, 1, {"x", "y", "z"}, 0);
  custom.add(create, 2, 0);
  EXPECT_TRUE(group.add_end(create));
  ASSERT_EQ(host.store.parameters().size(), 7u);
  for (const auto& parameter : host.store.parameters()) {
    EXPECT_EQ(parameter.group, parameter.id == 10 ? 0u : 10u) << parameter.name;
  }
  EXPECT_EQ(gain.get(get), 1.0);
  EXPECT_EQ(count.get(get), 4);
  EXPECT_TRUE(on.get(get));
  EXPECT_EQ(label.get(get), "a");
  EXPECT_EQ(mode.get(get), 1);
  EXPECT_EQ(custom.get(get), 2);

  EXPECT_TRUE(gain.set(set, 1.75));
  EXPECT_TRUE(count.set(set, 8));
  EXPECT_TRUE(on.set(set, false));
  EXPECT_TRUE(label.set(set, "b"));
  EXPECT_TRUE(mode.set(set, 2));
  EXPECT_TRUE(custom.set(set, 0));
  EXPECT_EQ(gain.get_float(get), 1.75f);
  // get_clamped reads the stored 1.75 and clamps it into 0..1.5, giving 1.5 as a float.
  EXPECT_EQ(gain.get_clamped(get, Limits(1, 0, 1.5)), 1.5f);
  EXPECT_EQ(count.get(get), 8);
  // 8 is clamped into 1..5, giving 5.
  EXPECT_EQ(count.get_clamped(get, IntLimits{4, 1, 5}), 5);
  EXPECT_FALSE(on.get(get));
  EXPECT_EQ(label.get(get), "b");
  EXPECT_EQ(mode.get(get), 2);
  EXPECT_EQ(custom.get(get), 0);
  EXPECT_EQ(gain.name(), "Gain");
  EXPECT_EQ(gain.param_id(), 11u);
}

}  // namespace
}  // namespace morvalen::fxplug
