/*
 * Exercises the FilmUndula and GateWeave effects against a test host: each declares its parameters
 * through the creation protocol, reacts to a host change in param_changed by writing a preset's
 * values and showing or hiding its detail sliders through the setting protocol, and reads the
 * host's values at a time into a PluginState in update_plugin_state. Instance bundles one host, a
 * pop-up registry and both effects, declaring the parameters once and passing every change to both
 * effects. Preset lists are handmade except in the last test, which loads the bundle's; other
 * tests withhold host protocols, feed out-of-range values or pass empty and conflicting lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/posix/Bundle.h"
#include "fxplug/effects/FilmUndula.h"
#include "fxplug/effects/GateWeave.h"
#include "fxplug/popup/PopUpButtonRegistry.h"
#include "fxplug/presets/PresetLists.h"
#include "tests/fxplug/TestHost.h"

namespace morvalen::fxplug {
namespace {

using host::ParameterKind;
using host::ParameterValue;
using Entries = std::vector<std::string>;

constexpr SuiteMask suite_mask{plugin::Group(0xC000), plugin::Group(0x10C0A0), plugin::Group(0)};

// Value, min and max as given, with the range {0, 1}.
states::Limits limits(float value, float min, float max) { return {value, min, max, {0, 1}}; }

// Film undula presets with ranges that differ per slider (one of them reversed), so that a
// slider declared from the wrong record or with unordered bounds shows.
states::FilmUndulaProfileList undula_presets() {
  states::FilmUndulaProfileList list;
  list.default_id = "medium";
  const auto preset = [](const char* name, const char* id, int period, float exposure, float contrast, float color,
                         float impact) {
    states::FilmUndulaProfileItem item{name, id, {}};
    item.profile.period = period;
    item.profile.exposure.impact = limits(exposure, 0, 50);
    item.profile.contrast.impact = limits(contrast, -10, 40);
    // Reversed bounds; the declared slider must still come out as 0 to 60.
    item.profile.color.impact = limits(color, 60, 0);
    item.profile.impact = limits(impact, 0, 100);
    return item;
  };
  // The default id is the second preset, so the pop-up defaults to 2 (Custom sits at 0) and the
  // sliders to 3, 18, 12, 10 and 90.
  list.profiles = {preset("Gentle", "gentle", 5, 4, 3, 2, 80), preset("Medium", "medium", 3, 18, 12, 10, 90),
                   preset("Strong", "strong", 2, 40, 30, 25, 100)};
  // The index is rebuilt after any later change to the profiles or the default id, so lookups see
  // it.
  list.build_index();
  return list;
}

states::GateWeaveProfileList weave_presets() {
  states::GateWeaveProfileList list;
  list.default_id = "projector";
  const auto preset = [](const char* name, const char* id, int period, float x, float y, float rotation, float impact,
                         bool auto_zoom) {
    states::GateWeaveProfileItem item{name, id, {}};
    item.profile.period = period;
    item.profile.translate_curve_x.impact = limits(x, 0, 80);
    item.profile.translate_curve_y.impact = limits(y, 0, 90);
    item.profile.rotate.impact = limits(rotation, 0, 30);
    item.profile.impact = limits(impact, 0, 100);
    item.profile.auto_zoom = auto_zoom;
    return item;
  };
  // Projector is the default: pop-up 2, period 2, translations 15 and 40, rotation 4, impact 95,
  // auto zoom off.
  list.profiles = {preset("Steady", "steady", 3, 3, 5, 1, 100, true),
                   preset("Projector", "projector", 2, 15, 40, 4, 95, false),
                   preset("Handheld", "handheld", 6, 70, 80, 25, 100, true)};
  list.build_index();
  return list;
}

// The two effects of a suite over one host, parameters added.
struct Instance {
  explicit Instance(const states::FilmUndulaProfileList& undula_list = undula_presets(),
                    const states::GateWeaveProfileList& weave_list = weave_presets(), SuiteMask mask = suite_mask)
      : undula(mask, undula_list), weave(mask, weave_list) {
    // Both effects declare into one store, so the order of these calls is the order the host sees.
    auto create = host.creation();
    EXPECT_TRUE(undula.add_params(create));
    EXPECT_TRUE(weave.add_params(create));
  }

  // The host reports a change of `id` to every effect, as the plug-in passes it on.
  void change(ParamID id, ParameterValue value, sdk::CMTime time = sdk::make_time(0, 24)) {
    // The value is in the store before the effects are told, as a host holds it when it reports a
    // change.
    ASSERT_TRUE(host.store.set_value(id, std::move(value)));
    auto get = host.retrieval(time);
    auto set = host.setting(time);
    auto dynamic = host.dynamic();
    // Each effect receives every change, the other group's included, and must return true and
    // leave ids it does not own alone.
    for (Effect* effect : {static_cast<Effect*>(&undula), static_cast<Effect*>(&weave)}) {
      EXPECT_TRUE(effect->param_changed(id, get, set, dynamic, registry));
    }
  }

  // Both effects write into one PluginState, each its own record.
  PluginState read_state(sdk::CMTime time = sdk::make_time(0, 24)) {
    PluginState state;
    auto get = host.retrieval(time);
    EXPECT_TRUE(undula.update_plugin_state(get, state));
    EXPECT_TRUE(weave.update_plugin_state(get, state));
    return state;
  }

  // Hidden means both bits of 0x22 are set; picking Custom clears a detail's flags to 0.
  bool hidden(ParamID id) const { return (host.flags(id) & 0x22u) == 0x22u; }

  test::TestHost host;
  PopUpButtonRegistry registry;
  FilmUndula undula;
  GateWeave weave;
};

// One expected declaration; min and max are compared with both the parameter and the slider
// bounds.
struct Declared {
  ParamID id;
  const char* name;
  ParameterKind kind;
  ParamID group;
  ParameterValue default_value;
  double min;
  double max;
  double delta;
  unsigned flags;
  Entries entries;
};

// Every parameter of both effects, in the order the host receives them.
TEST(Effects, DeclareEveryParameterWithItsIdNameKindDefaultRangeAndFlags) {
  const Instance instance;
  // Each group comes first, then its pop-up, sliders and toggles, and last its profile id string
  // at the top level (group 0), declared hidden. Defaults come from the default preset, but the
  // period range 1 to 120 does not. Auto Zoom is declared hidden like the sliders; the Enabled
  // toggles are not.
  const Declared expected[] = {
      {1000, "Film Undula", ParameterKind::group, 0, {}, 0, 0, 0, 0, {}},
      {1007, "Profile", ParameterKind::popup_menu, 1000, 2, 0, 0, 0, 0, {"Custom", "Gentle", "Medium", "Strong"}},
      {1001, "Period", ParameterKind::int_slider, 1000, 3, 1, 120, 1, 0x22, {}},
      {1002, "Exposure", ParameterKind::float_slider, 1000, 18.0, 0, 50, 1, 0x22, {}},
      {1003, "Tonal Contrast", ParameterKind::float_slider, 1000, 12.0, -10, 40, 1, 0x22, {}},
      {1004, "Color", ParameterKind::float_slider, 1000, 10.0, 0, 60, 1, 0x22, {}},
      {1005, "Impact", ParameterKind::float_slider, 1000, 90.0, 0, 100, 1, 0x22, {}},
      {1006, "Enabled", ParameterKind::toggle_button, 1000, true, 0, 0, 0, 0, {}},
      {1008, "Profile id", ParameterKind::string, 0, std::string("medium"), 0, 0, 0, 0x22, {}},
      {1100, "Gate Weave", ParameterKind::group, 0, {}, 0, 0, 0, 0, {}},
      {1108, "Profile", ParameterKind::popup_menu, 1100, 2, 0, 0, 0, 0, {"Custom", "Steady", "Projector", "Handheld"}},
      {1101, "Period", ParameterKind::int_slider, 1100, 2, 1, 120, 1, 0x22, {}},
      {1102, "Translation X", ParameterKind::float_slider, 1100, 15.0, 0, 80, 1, 0x22, {}},
      {1103, "Translation Y", ParameterKind::float_slider, 1100, 40.0, 0, 90, 1, 0x22, {}},
      {1104, "Rotation", ParameterKind::float_slider, 1100, 4.0, 0, 30, 1, 0x22, {}},
      {1105, "Impact", ParameterKind::float_slider, 1100, 95.0, 0, 100, 1, 0x22, {}},
      {1106, "Auto Zoom", ParameterKind::toggle_button, 1100, false, 0, 0, 0, 0x22, {}},
      {1107, "Enabled", ParameterKind::toggle_button, 1100, true, 0, 0, 0, 0, {}},
      {1109, "Profile id", ParameterKind::string, 0, std::string("projector"), 0, 0, 0, 0x22, {}},
  };
  const auto declared = instance.host.store.parameters();
  // Equal counts first, so the loop cannot index past expected.
  ASSERT_EQ(declared.size(), std::size(expected));
  for (std::size_t i = 0; i < declared.size(); ++i) {
    const auto& got = declared[i];
    const auto& want = expected[i];
    SCOPED_TRACE(std::to_string(want.id) + " " + want.name);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.group, want.group);
    EXPECT_EQ(got.default_value, want.default_value);
    EXPECT_EQ(got.parameter_min, want.min);
    EXPECT_EQ(got.parameter_max, want.max);
    EXPECT_EQ(got.slider_min, want.min);
    EXPECT_EQ(got.slider_max, want.max);
    EXPECT_EQ(got.delta, want.delta);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.entries, want.entries);
  }
}

TEST(Effects, StartEnabledOnlyThroughTheSuitesEnabledMask) {
  // Each enabled mask with the effects it turns on; the group mask stays fixed.
  for (const auto& [enabled_mask, undula_on, weave_on] :
       {std::tuple{0x10C0A0u, true, true}, std::tuple{0x4000u, true, false}, std::tuple{0x8000u, false, true},
        std::tuple{0x0u, false, false}}) {
    const Instance instance(undula_presets(), weave_presets(),
                            {plugin::Group(0xC000), plugin::Group(enabled_mask), plugin::Group(0)});
    EXPECT_EQ(instance.host.store.find(1006)->default_value, ParameterValue(undula_on)) << enabled_mask;
    EXPECT_EQ(instance.host.store.find(1107)->default_value, ParameterValue(weave_on)) << enabled_mask;
    EXPECT_EQ(instance.undula.group_enabled(false, plugin::FilmUndula), undula_on);
    // With true as the first argument, group_enabled reports true under every mask here, even for
    // a group in neither mask.
    EXPECT_TRUE(instance.undula.group_enabled(true, plugin::Group(0x1)));
  }
  const Instance instance;
  EXPECT_FALSE(instance.undula.group_enabled(false, plugin::Group(0x1)));
  EXPECT_EQ(instance.weave.get_group_mask(), plugin::Group(0xC000));
  EXPECT_EQ(instance.weave.get_enabled_mask(), plugin::Group(0x10C0A0));
  // The detail ids are the preset-driven parameters, period and sliders, plus Auto Zoom for the
  // weave; Enabled is not among them.
  for (ParamID id : {1001u, 1002u, 1003u, 1004u, 1005u}) EXPECT_TRUE(instance.undula.contains_profile_details_id(id));
  for (ParamID id : {1101u, 1102u, 1103u, 1104u, 1105u, 1106u})
    EXPECT_TRUE(instance.weave.contains_profile_details_id(id));
  EXPECT_FALSE(instance.undula.contains_profile_details_id(1006));
  EXPECT_FALSE(instance.weave.contains_profile_details_id(1107));
}

// Picking a preset writes its id and values and hides the details; "Custom" keeps the values
// and shows them.
TEST(Effects, PickingAPresetSetsAndHidesTheDetailsAndCustomShowsThem) {
  Instance instance;
  // Pop-up indices count Custom as 0, so 3 is the third preset.
  instance.change(1007, 3);  // "Strong"
  EXPECT_EQ(instance.host.value(1008), ParameterValue(std::string("strong")));
  EXPECT_EQ(instance.host.value(1001), ParameterValue(2));
  EXPECT_EQ(instance.host.value(1002), ParameterValue(40.0));
  EXPECT_EQ(instance.host.value(1003), ParameterValue(30.0));
  EXPECT_EQ(instance.host.value(1004), ParameterValue(25.0));
  EXPECT_EQ(instance.host.value(1005), ParameterValue(100.0));
  for (ParamID id : {1001u, 1002u, 1003u, 1004u, 1005u}) EXPECT_TRUE(instance.hidden(id)) << id;

  instance.change(1007, 0);  // "Custom"
  EXPECT_EQ(instance.host.value(1008), ParameterValue(std::string("custom")));
  EXPECT_EQ(instance.host.value(1002), ParameterValue(40.0)) << "the last preset's values stay";
  // Custom clears every flag of the details, not only the hiding bits.
  for (ParamID id : {1001u, 1002u, 1003u, 1004u, 1005u}) EXPECT_EQ(instance.host.flags(id), 0u) << id;
  EXPECT_EQ(instance.host.flags(1008), 0x22u) << "the preset id stays hidden";

  instance.change(1108, 3);  // "Handheld"
  EXPECT_EQ(instance.host.value(1109), ParameterValue(std::string("handheld")));
  EXPECT_EQ(instance.host.value(1101), ParameterValue(6));
  EXPECT_EQ(instance.host.value(1102), ParameterValue(70.0));
  EXPECT_EQ(instance.host.value(1103), ParameterValue(80.0));
  EXPECT_EQ(instance.host.value(1104), ParameterValue(25.0));
  EXPECT_EQ(instance.host.value(1105), ParameterValue(100.0));
  EXPECT_EQ(instance.host.value(1106), ParameterValue(true)) << "auto zoom is part of the preset";
  for (ParamID id : {1101u, 1102u, 1103u, 1104u, 1105u, 1106u}) EXPECT_TRUE(instance.hidden(id)) << id;
  instance.change(1108, 0);
  for (ParamID id : {1101u, 1102u, 1103u, 1104u, 1105u, 1106u}) EXPECT_EQ(instance.host.flags(id), 0u) << id;
  // The Enabled toggles stay visible throughout.
  EXPECT_EQ(instance.host.flags(1006), 0u);
  EXPECT_EQ(instance.host.flags(1107), 0u);
}

// A preset reaches the host value by value, in each effect's order: "Profile id", "Period", then
// the film undula's "Exposure", "Tonal Contrast", "Color", "Impact" and the gate weave's
// "Translation X", "Translation Y", "Rotation", "Auto Zoom", "Impact".
TEST(Effects, WriteAPresetsValuesInTheirOrder) {
  // The host's setting protocol, noting the parameter of every value written.
  class Recorder final : public sdk::FxParameterSettingAPI_v6 {
  public:
    // Records each value write and forwards it to the store, so the values still land; flag
    // changes are forwarded unrecorded.
    explicit Recorder(host::ParameterStore& store) : store_(store) {}
    bool set_bool_value(bool value, sdk::ParameterID id, sdk::CMTime time) override {
      ids.push_back(id);
      return store_.set_bool_value(value, id, time);
    }
    bool set_int_value(int value, sdk::ParameterID id, sdk::CMTime time) override {
      ids.push_back(id);
      return store_.set_int_value(value, id, time);
    }
    bool set_float_value(double value, sdk::ParameterID id, sdk::CMTime time) override {
      ids.push_back(id);
      return store_.set_float_value(value, id, time);
    }
    bool set_string_parameter_value(const std::string& value, sdk::ParameterID id) override {
      ids.push_back(id);
      return store_.set_string_parameter_value(value, id);
    }
    bool set_custom_parameter_value(std::shared_ptr<const sdk::SecureCoding> value, sdk::ParameterID id,
                                    sdk::CMTime time) override {
      ids.push_back(id);
      return store_.set_custom_parameter_value(std::move(value), id, time);
    }
    bool add_flags(sdk::ParameterFlags flags, sdk::ParameterID id) override { return store_.add_flags(flags, id); }
    bool remove_flags(sdk::ParameterFlags flags, sdk::ParameterID id) override {
      return store_.remove_flags(flags, id);
    }

    std::vector<sdk::ParameterID> ids;

  private:
    host::ParameterStore& store_;
  };
  class Manager final : public sdk::APIManager {
  public:
    explicit Manager(Recorder& recorder) : recorder_(recorder) {}
    sdk::ProtocolObject* object_for_protocol(sdk::Protocol protocol) const override {
      // Only the setting protocol is served; any other request gets nullptr.
      return protocol == sdk::Protocol::FxParameterSettingAPI_v6 ? &recorder_ : nullptr;
    }

  private:
    Recorder& recorder_;
  };

  Instance instance;
  Recorder recorder(instance.host.store);
  const Manager manager(recorder);
  // A setting wrapper over the recording manager, at time 0 with timescale 24.
  ParamSettingAPI set(&manager, sdk::make_time(0, 24));
  auto get = instance.host.retrieval();
  auto dynamic = instance.host.dynamic();
  const struct {
    Effect* effect;
    ParamID profile;
    std::vector<sdk::ParameterID> order;
  } cases[] = {{&instance.undula, 1007, {1008, 1001, 1002, 1003, 1004, 1005}},
               {&instance.weave, 1108, {1109, 1101, 1102, 1103, 1104, 1106, 1105}}};
  for (const auto& c : cases) {
    recorder.ids.clear();
    // Pop-up value 2 picks Medium and Projector; it goes straight into the store so the recorder
    // sees only the effect's own writes.
    ASSERT_TRUE(instance.host.store.set_value(c.profile, 2));
    EXPECT_TRUE(c.effect->param_changed(c.profile, get, set, dynamic, instance.registry));
    // The gate weave writes Auto Zoom before Impact.
    EXPECT_EQ(recorder.ids, c.order) << c.profile;
  }
}

// Values the list does not hold: a negative one (which the host does not offer) writes
// "custom", applies nothing and hides the details; one past the end (a project saved against a
// longer list) stands for "Custom". Neither reads outside the presets.
TEST(Effects, PopUpValuesOutsideTheListApplyNoPreset) {
  const struct {
    int value;
    bool shown;
  } cases[] = {{-1, false},
               {std::numeric_limits<int>::min(), false},
               {4, true},
               {1000, true},
               {std::numeric_limits<int>::max(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Instance instance;
    // Both pop-ups start at Custom, details shown; 1002 is then set directly in the store, unseen
    // by the effects.
    instance.change(1007, 0);
    instance.change(1108, 0);
    instance.host.store.set_value(1002, 33.0);
    instance.change(1007, c.value);
    instance.change(1108, c.value);
    EXPECT_EQ(instance.host.value(1008), ParameterValue(std::string("custom")));
    EXPECT_EQ(instance.host.value(1109), ParameterValue(std::string("custom")));
    EXPECT_EQ(instance.host.value(1002), ParameterValue(33.0));
    // Period 2 is Projector's default, untouched because no preset was applied.
    EXPECT_EQ(instance.host.value(1101), ParameterValue(2));
    EXPECT_EQ(instance.hidden(1001), !c.shown);
    EXPECT_EQ(instance.hidden(1106), !c.shown);
  }
}

TEST(Effects, AChangeOfOneGroupLeavesTheOtherAndEveryOtherParameterAlone) {
  Instance instance;
  // The values and flags of the parameters first..last.
  const auto snapshot = [&instance](ParamID first, ParamID last) {
    // Inclusive range indexed from first, so an id's entry sits at id - first.
    std::vector<std::pair<ParameterValue, unsigned>> parameters;
    for (ParamID id = first; id <= last; ++id)
      parameters.emplace_back(instance.host.value(id), instance.host.flags(id));
    return parameters;
  };
  const auto weave = snapshot(1100, 1109);
  // Gentle on the undula pop-up must leave every weave id as it was, and the weave change below
  // the undula ids.
  instance.change(1007, 1);
  EXPECT_EQ(snapshot(1100, 1109), weave);
  const auto undula = snapshot(1000, 1008);
  instance.change(1108, 1);
  EXPECT_EQ(snapshot(1000, 1008), undula);
  // A change of anything but a "Profile" pop-up changes nothing else.
  const auto all = snapshot(1000, 1109);
  // These non-pop-up changes still reach both effects through change, yet only the written values
  // differ afterwards.
  instance.change(1002, 7.0);
  instance.change(1107, false);
  auto expected = all;
  expected[1002 - 1000].first = 7.0;
  expected[1107 - 1000].first = false;
  EXPECT_EQ(snapshot(1000, 1109), expected);
}

TEST(Effects, ReadTheirParametersAtATimeIntoTheStateRecords) {
  Instance instance;
  // 48 over a timescale of 24 is two seconds.
  const auto at = sdk::make_time(48, 24);
  auto& store = instance.host.store;
  store.set_keyframe(1002, sdk::make_time(0, 1), 0.0);
  store.set_keyframe(1002, sdk::make_time(4, 1), 40.0);  // 20 at two seconds
  store.set_value(1001, 7);
  store.set_value(1003, 0.1);
  store.set_value(1004, 33.0);
  store.set_value(1005, 55.5);
  store.set_value(1101, 9);
  store.set_value(1102, 1.5);
  store.set_value(1103, 2.5);
  store.set_value(1104, 3.5);
  store.set_value(1105, 45.0);
  store.set_value(1106, false);

  const PluginState state = instance.read_state(at);
  // Default-constructed state, the reference for members the reads must leave alone.
  const State defaults;
  EXPECT_TRUE(state.film_undula.enabled);
  EXPECT_EQ(state.film_undula.period, 7);
  EXPECT_EQ(state.film_undula.exposure.impact.value, 20.0f);
  EXPECT_EQ(state.film_undula.contrast.impact.value, 0.1f) << "the nearest single-precision value";
  EXPECT_EQ(state.film_undula.color.impact.value, 33.0f);
  EXPECT_EQ(state.film_undula.impact.value, 55.5f);
  EXPECT_TRUE(state.gate_weave.enabled);
  EXPECT_EQ(state.gate_weave.period, 9);
  EXPECT_EQ(state.gate_weave.translate_curve_x.impact.value, 1.5f);
  EXPECT_EQ(state.gate_weave.translate_curve_y.impact.value, 2.5f);
  EXPECT_EQ(state.gate_weave.rotate.impact.value, 3.5f);
  EXPECT_EQ(state.gate_weave.impact.value, 45.0f);
  EXPECT_FALSE(state.gate_weave.auto_zoom) << "even though the default state has it set";
  // Only the values: ranges, lengths and the modulated members keep the state's.
  EXPECT_EQ(state.film_undula.exposure.impact.min, defaults.film_undula.exposure.impact.min);
  EXPECT_EQ(state.film_undula.exposure.impact.max, defaults.film_undula.exposure.impact.max);
  EXPECT_EQ(state.film_undula.exposure.impact.range.high, defaults.film_undula.exposure.impact.range.high);
  EXPECT_EQ(state.film_undula.length, defaults.film_undula.length);
  EXPECT_EQ(state.film_undula.include, defaults.film_undula.include);
  EXPECT_EQ(state.gate_weave.length, defaults.gate_weave.length);
  EXPECT_EQ(state.gate_weave.scale, defaults.gate_weave.scale);
  EXPECT_EQ(state.gate_weave.translate_x, defaults.gate_weave.translate_x);
  EXPECT_EQ(state.gate_weave.translate_y, defaults.gate_weave.translate_y);
  EXPECT_EQ(state.gate_weave.angle, defaults.gate_weave.angle);
  EXPECT_EQ(state.gate_weave.rotate.impact.max, defaults.gate_weave.rotate.impact.max);
  EXPECT_EQ(state.print_options.exposure, defaults.print_options.exposure) << "nothing outside the two records";
}

TEST(Effects, DisabledWriteTheirFlagAndNothingElse) {
  Instance instance;
  auto& store = instance.host.store;
  // Both Enabled toggles off, with other host values changed that must not reach the state.
  store.set_value(1006, false);
  store.set_value(1107, false);
  store.set_value(1001, 50);
  store.set_value(1002, 49.0);
  store.set_value(1106, false);
  store.set_value(1102, 70.0);
  PluginState state;
  state.film_undula.enabled = true;
  state.gate_weave.enabled = true;
  auto get = instance.host.retrieval();
  EXPECT_TRUE(instance.undula.update_plugin_state(get, state));
  EXPECT_TRUE(instance.weave.update_plugin_state(get, state));
  const State defaults;
  EXPECT_FALSE(state.film_undula.enabled);
  EXPECT_FALSE(state.gate_weave.enabled);
  // A disabled effect leaves period, sliders and auto zoom at the defaults, whatever the host
  // holds.
  EXPECT_EQ(state.film_undula.period, defaults.film_undula.period);
  EXPECT_EQ(state.film_undula.exposure.impact.value, defaults.film_undula.exposure.impact.value);
  EXPECT_TRUE(state.gate_weave.auto_zoom) << "the default state's";
  EXPECT_EQ(state.gate_weave.translate_curve_x.impact.value, defaults.gate_weave.translate_curve_x.impact.value);
}

// Whatever the host holds, the state receives values inside the ranges the sliders were
// declared with (a NaN reads as the minimum).
TEST(Effects, BringHostValuesIntoTheDeclaredRangesBeforeTheState) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Each row is an id, a host value and what the state must read after clamping to the declared
  // range: 1004, declared 0 to 60 from reversed preset bounds, reads 61 as 60 and NaN as 0;
  // infinities clamp to the bound on their side.
  const struct {
    ParamID id;
    ParameterValue host;
    float expected;
  } floats[] = {
      {1002, -5.0, 0},  {1002, 1e9, 50}, {1003, -11.0, -10}, {1004, 61.0, 60}, {1004, nan, 0},
      {1005, inf, 100}, {1102, -inf, 0}, {1103, 91.0, 90},   {1104, 30.5, 30}, {1105, 100.01, 100},
  };
  const auto read_back = [](const PluginState& state, ParamID id) -> float {
    switch (id) {
      case 1002:
        return state.film_undula.exposure.impact.value;
      case 1003:
        return state.film_undula.contrast.impact.value;
      case 1004:
        return state.film_undula.color.impact.value;
      case 1005:
        return state.film_undula.impact.value;
      case 1102:
        return state.gate_weave.translate_curve_x.impact.value;
      case 1103:
        return state.gate_weave.translate_curve_y.impact.value;
      case 1104:
        return state.gate_weave.rotate.impact.value;
      case 1105:
        return state.gate_weave.impact.value;
    }
    // Not reached for the ids in the table.
    return -1;
  };
  for (const auto& c : floats) {
    SCOPED_TRACE(c.id);
    Instance instance;
    ASSERT_TRUE(instance.host.store.set_value(c.id, c.host));
    EXPECT_EQ(read_back(instance.read_state(), c.id), c.expected);
  }
  // Periods clamp to the declared 1 to 120 in both effects, the largest int included.
  const struct {
    int host;
    int expected;
  } periods[] = {{0, 1}, {-3, 1}, {121, 120}, {std::numeric_limits<int>::max(), 120}, {60, 60}};
  for (const auto& c : periods) {
    Instance instance;
    instance.host.store.set_value(1001, c.host);
    instance.host.store.set_value(1101, c.host);
    const PluginState state = instance.read_state();
    EXPECT_EQ(state.film_undula.period, c.expected) << c.host;
    EXPECT_EQ(state.gate_weave.period, c.expected) << c.host;
  }
}

TEST(Effects, WithAnEmptyListOfferOnlyCustomWithTheStateDefaults) {
  // Empty lists: no presets and an empty default id.
  Instance instance{states::FilmUndulaProfileList{}, states::GateWeaveProfileList{}};
  const auto& store = instance.host.store;
  const State defaults;
  // Only Custom is offered and selected, the profile id defaults to the empty string, and sliders
  // take their defaults and bounds from State.
  EXPECT_EQ(store.find(1007)->entries, Entries{"Custom"});
  EXPECT_EQ(store.find(1007)->default_value, ParameterValue(0));
  EXPECT_EQ(store.find(1008)->default_value, ParameterValue(std::string()));
  EXPECT_EQ(store.find(1001)->default_value, ParameterValue(defaults.film_undula.period));
  EXPECT_EQ(store.find(1002)->default_value,
            ParameterValue(static_cast<double>(defaults.film_undula.exposure.impact.value)));
  EXPECT_EQ(store.find(1002)->parameter_max, static_cast<double>(defaults.film_undula.exposure.impact.max));
  EXPECT_EQ(store.find(1106)->default_value, ParameterValue(defaults.gate_weave.auto_zoom));
  EXPECT_TRUE(instance.hidden(1001)) << "declared hidden like in every other case";
  EXPECT_EQ(store.find(1108)->entries, Entries{"Custom"});

  instance.change(1007, 0);
  instance.change(1108, 0);
  // Picking Custom writes "custom" and shows the details that were declared hidden.
  EXPECT_EQ(instance.host.value(1008), ParameterValue(std::string("custom")));
  EXPECT_EQ(instance.host.value(1109), ParameterValue(std::string("custom")));
  for (ParamID id : {1001u, 1002u, 1003u, 1004u, 1005u, 1101u, 1102u, 1103u, 1104u, 1105u, 1106u}) {
    EXPECT_FALSE(instance.hidden(id)) << id;
  }
  instance.change(1007, 1);  // past the end of an empty list
  EXPECT_EQ(instance.host.value(1008), ParameterValue(std::string("custom")));
}

TEST(Effects, TakeTheirDefaultsFromTheIndexedPresetAndThePopUpFromTheFirstMatch) {
  auto undula = undula_presets();
  undula.profiles[2].id = "medium";  // "Medium" and "Strong" share the default id
  // Rebuilt so the index sees the duplicated id.
  undula.build_index();
  auto weave = weave_presets();
  // An id no preset has.
  weave.default_id = "lost";
  weave.build_index();
  const Instance instance(undula, weave);
  const auto& store = instance.host.store;
  EXPECT_EQ(store.find(1007)->default_value, ParameterValue(2)) << "the first preset with the id";
  EXPECT_EQ(store.find(1002)->default_value, ParameterValue(40.0)) << "the preset the index holds: the last";
  EXPECT_EQ(store.find(1108)->default_value, ParameterValue(0)) << "no preset has the id";
  EXPECT_EQ(store.find(1109)->default_value, ParameterValue(std::string("lost")));
  const State defaults;
  EXPECT_EQ(store.find(1101)->default_value, ParameterValue(defaults.gate_weave.period));
  EXPECT_EQ(store.find(1104)->default_value,
            ParameterValue(static_cast<double>(defaults.gate_weave.rotate.impact.value)));
}

// Behind wrappers without their host object the effects go on and return true: declarations
// and writes do nothing, reads are neutral.
TEST(Effects, GoOnThroughWrappersWithoutAHostObject) {
  {
    test::TestHost host;
    // Without the creation protocol the wrapper has no host object; stderr is captured and
    // discarded while it is built.
    host.manager.withhold(sdk::Protocol::FxParameterCreationAPI_v5);
    FilmUndula undula(suite_mask, undula_presets());
    testing::internal::CaptureStderr();
    auto create = host.creation();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(undula.add_params(create));
    EXPECT_TRUE(host.store.parameters().empty());
  }
  Instance instance;
  // Both pop-ups are set directly to the first preset, so param_changed would apply it if it could
  // write.
  instance.host.store.set_value(1007, 1);
  instance.host.store.set_value(1108, 1);
  const auto before = instance.host.store.parameters();
  const auto values_before = [&] {
    std::vector<ParameterValue> values;
    for (const auto& parameter : before) values.push_back(instance.host.value(parameter.id));
    return values;
  }();

  // With the setting protocol withheld, param_changed still returns true but changes no value or
  // flag.
  instance.host.manager.withhold(sdk::Protocol::FxParameterSettingAPI_v6);
  testing::internal::CaptureStderr();
  auto get = instance.host.retrieval();
  auto set = instance.host.setting();
  auto dynamic = instance.host.dynamic();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(instance.undula.param_changed(1007, get, set, dynamic, instance.registry));
  EXPECT_TRUE(instance.weave.param_changed(1108, get, set, dynamic, instance.registry));
  const auto after = instance.host.store.parameters();
  // Same declarations before and after, so index i names the same parameter in both.
  for (std::size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(after[i].name);
    EXPECT_EQ(after[i].flags, before[i].flags);
    EXPECT_EQ(instance.host.value(after[i].id), values_before[i]);
  }

  // Retrieval withheld too: reads come back neutral, so the Enabled flags turn false over the true
  // set below.
  instance.host.manager.withhold(sdk::Protocol::FxParameterRetrievalAPI_v7);
  testing::internal::CaptureStderr();
  auto no_get = instance.host.retrieval();
  testing::internal::GetCapturedStderr();
  PluginState state;
  state.film_undula.enabled = true;
  state.gate_weave.enabled = true;
  EXPECT_TRUE(instance.undula.update_plugin_state(no_get, state));
  EXPECT_TRUE(instance.weave.update_plugin_state(no_get, state));
  EXPECT_FALSE(state.film_undula.enabled) << "the neutral value of a checkbox";
  EXPECT_FALSE(state.gate_weave.enabled);
}

// The effects as the suite builds them: with the process-wide lists from the bundle.
TEST(Effects, UseTheBundlesPresetLists) {
  // Points the process-wide lists at the test bundle; stdout is captured and discarded while the
  // effects are built, and the path is cleared afterwards.
  posix::set_plugin_bundle_path(MORVALEN_TEST_BUNDLE_DIR);
  testing::internal::CaptureStdout();
  test::TestHost host;
  FilmUndula undula(suite_mask);
  GateWeave weave(suite_mask);
  testing::internal::GetCapturedStdout();
  posix::set_plugin_bundle_path("");
  auto create = host.creation();
  undula.add_params(create);
  weave.add_params(create);
  EXPECT_EQ(host.store.find(1007)->entries, (Entries{"Custom", "Gentle", "Medium", "Strong"}));
  // The bundle's own names, not the handmade ones: its first weave preset is "Steady gate".
  EXPECT_EQ(host.store.find(1108)->entries, (Entries{"Custom", "Steady gate", "Projector", "Handheld"}));
  const auto& undula_list = film_undula_presets();
  const auto& weave_list = gate_weave_presets();
  EXPECT_EQ(host.store.find(1008)->default_value, ParameterValue(undula_list.default_id));
  EXPECT_EQ(host.store.find(1109)->default_value, ParameterValue(weave_list.default_id));
  // The declared exposure default is the one in the preset found under the list's own default id.
  const auto undula_default = undula_list.find_profile(undula_list.default_id);
  ASSERT_TRUE(undula_default.has_value());
  EXPECT_EQ(host.store.find(1002)->default_value,
            ParameterValue(static_cast<double>(undula_default->profile.exposure.impact.value)));
  EXPECT_NE(std::get<int>(host.store.find(1007)->default_value), 0) << "a preset is selected by default";
  EXPECT_NE(std::get<int>(host.store.find(1108)->default_value), 0);
}

}  // namespace
}  // namespace morvalen::fxplug
