/*
 * Tests for ParameterStore, the host's record of declared parameters and their values, and for
 * HostApiManager, which hands that store out for each parameter protocol. Most tests build a fresh
 * store through declare_one_of_each and then check declarations, plain and keyframed values, kind
 * checks, flag bits, custom values kept in coded form, pop-up and button actions, and use from
 * several threads. Tag and Impostor write the same key under different classes, so the
 * custom-value tests show that the store decodes by the declared class and not by the keys it
 * finds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fxplug/sdk/ApiManager.h"
#include "host/HostApiManager.h"
#include "host/ParameterStore.h"

namespace morvalen::host {
namespace {

using sdk::make_time;

// A custom value class for the store's coded values: a label number under one key.
class Tag final : public sdk::SecureCoding {
public:
  explicit Tag(int value) : number(value) {}
  // A function-local static, so every call returns the same object; the store's custom_class is
  // compared by address against it. The second field is true here and false for Impostor, which
  // the store refuses as a custom parameter's class.
  static const sdk::CodingClass& coding_class() {
    static const sdk::CodingClass value_class{"Tag", true,
                                              [](const sdk::KeyedCoder& coder) -> std::shared_ptr<sdk::SecureCoding> {
                                                // The decoder rebuilds a Tag from its coded form;
                                                // its key must match the one written by
                                                // encode_with_coder.
                                                return std::make_shared<Tag>(coder.decode_int32("Tag_NUMBER"));
                                              }};
    return value_class;
  }
  const sdk::CodingClass& object_class() const override { return coding_class(); }
  void encode_with_coder(sdk::KeyedCoder& coder) const override { coder.encode_int32("Tag_NUMBER", number); }
  // A new object, so later changes to the original do not reach the copy.
  std::shared_ptr<sdk::SecureCoding> copy() const override { return std::make_shared<Tag>(number); }
  bool is_equal(const sdk::SecureCoding& other) const override {
    // The cast is null for any other class, so an Impostor is never equal to a Tag, whatever it
    // encodes.
    const auto* tag = dynamic_cast<const Tag*>(&other);
    return tag != nullptr && tag->number == number;
  }
  int number;
};

// The same coded form as Tag under another class, which the host must not take for a Tag.
class Impostor final : public sdk::SecureCoding {
public:
  static const sdk::CodingClass& coding_class() {
    // No decoder is given, so a coded Impostor cannot be rebuilt.
    static const sdk::CodingClass value_class{"Impostor", false, nullptr};
    return value_class;
  }
  const sdk::CodingClass& object_class() const override { return coding_class(); }
  // Always writes 9 under Tag's key, so its coded form looks like that of Tag(9).
  void encode_with_coder(sdk::KeyedCoder& coder) const override { coder.encode_int32("Tag_NUMBER", 9); }
  std::shared_ptr<sdk::SecureCoding> copy() const override { return std::make_shared<Impostor>(); }
  bool is_equal(const sdk::SecureCoding&) const override { return false; }
};

// One parameter of every kind, two of them inside a nested group.
void declare_one_of_each(ParameterStore& store) {
  // An ASSERT here returns from this helper only; the calling test records the failure and goes
  // on.
  ASSERT_TRUE(store.start_parameter_subgroup("Outer", 10, 0));
  // After the id come the default, the parameter range, the slider range, the delta and the flags;
  // 0x22 makes it hidden.
  ASSERT_TRUE(store.add_float_slider("Gain", 11, 0.5, -1.0, 2.0, 0.0, 1.0, 0.1, 0x22));
  // The last argument is the group's own flags, 1 for Inner.
  ASSERT_TRUE(store.start_parameter_subgroup("Inner", 12, 1));
  ASSERT_TRUE(store.add_int_slider("Count", 13, 3, 1, 120, 2, 60, 1, 0));
  ASSERT_TRUE(store.end_parameter_subgroup());
  ASSERT_TRUE(store.add_popup_menu("Mode", 14, 1, {"A", "B", "C"}, 0));
  ASSERT_TRUE(store.end_parameter_subgroup());
  // Flags 4 leave the toggle not enabled.
  ASSERT_TRUE(store.add_toggle_button("On", 15, true, 4));
  ASSERT_TRUE(store.add_string_parameter("Label", 16, "text", 0x22));
  ASSERT_TRUE(store.add_point_parameter("Centre", 17, 0.25, 0.75, 0));
  ASSERT_TRUE(store.add_push_button(
      "Run", 18, [] {}, 0));
  ASSERT_TRUE(store.add_custom_parameter("Tag", 19, std::make_shared<Tag>(5), 0));
}

TEST(ParameterStore, KeepsEveryDeclarationInOrderWithItsGroupDefaultRangesAndFlags) {
  ParameterStore store;
  declare_one_of_each(store);
  const auto all = store.parameters();
  struct Expected {
    ParameterKind kind;
    sdk::ParameterID id;
    const char* name;
    sdk::ParameterID group;
    sdk::ParameterFlags flags;
  };
  // Each entry's group is the innermost group open when it was declared: Inner closes before Mode,
  // so Mode's group is 10, and On comes after Outer closes, so its group is 0.
  const Expected expected[] = {
      {ParameterKind::group, 10, "Outer", 0, 0},      {ParameterKind::float_slider, 11, "Gain", 10, 0x22},
      {ParameterKind::group, 12, "Inner", 10, 1},     {ParameterKind::int_slider, 13, "Count", 12, 0},
      {ParameterKind::popup_menu, 14, "Mode", 10, 0}, {ParameterKind::toggle_button, 15, "On", 0, 4},
      {ParameterKind::string, 16, "Label", 0, 0x22},  {ParameterKind::point, 17, "Centre", 0, 0},
      {ParameterKind::push_button, 18, "Run", 0, 0},  {ParameterKind::custom, 19, "Tag", 0, 0},
  };
  ASSERT_EQ(all.size(), std::size(expected));
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(all[i].kind, expected[i].kind);
    EXPECT_EQ(all[i].id, expected[i].id);
    EXPECT_EQ(all[i].name, expected[i].name);
    EXPECT_EQ(all[i].group, expected[i].group);
    EXPECT_EQ(all[i].flags, expected[i].flags);
  }
  const auto gain = *store.find(11);
  EXPECT_EQ(gain.default_value, ParameterValue(0.5));
  EXPECT_EQ(gain.parameter_min, -1.0);
  EXPECT_EQ(gain.parameter_max, 2.0);
  EXPECT_EQ(gain.slider_min, 0.0);
  EXPECT_EQ(gain.slider_max, 1.0);
  EXPECT_EQ(gain.delta, 0.1);
  EXPECT_TRUE(gain.hidden());
  const auto count = *store.find(13);
  EXPECT_EQ(count.default_value, ParameterValue(3));
  EXPECT_EQ(count.slider_min, 2.0);
  EXPECT_EQ(count.slider_max, 60.0);
  EXPECT_EQ(store.find(14)->entries, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(store.find(15)->enabled());
  EXPECT_EQ(store.find(17)->default_value, ParameterValue(Point{0.25, 0.75}));
  EXPECT_EQ(store.find(19)->custom_class, &Tag::coding_class());
}

// A refused declaration adds nothing and replaces nothing: the float slider on id 1 leaves the
// toggle there.
TEST(ParameterStore, RefusesDeclarationsItCannotKeep) {
  ParameterStore store;
  ASSERT_TRUE(store.add_toggle_button("On", 1, false, 0));
  EXPECT_FALSE(store.add_float_slider("Taken", 1, 0, 0, 1, 0, 1, 1, 0)) << "an id is declared once";
  EXPECT_FALSE(store.add_toggle_button("Zero", 0, false, 0)) << "0 names no parameter";
  EXPECT_FALSE(store.end_parameter_subgroup()) << "no group is open";
  EXPECT_FALSE(store.add_custom_parameter("None", 2, nullptr, 0));
  EXPECT_FALSE(store.add_custom_parameter("Unsafe", 3, std::make_shared<Impostor>(), 0))
      << "a class without secure coding cannot cross to the host";
  EXPECT_EQ(store.parameters().size(), 1u);
  EXPECT_EQ(store.find(1)->kind, ParameterKind::toggle_button);
}

// Before any keyframe a parameter has a single value, so the time of a read or write does not
// matter, even a negative or default CMTime.
TEST(ParameterStore, ReadsOneValueForAllTimesUntilKeyframesAreSet) {
  ParameterStore store;
  declare_one_of_each(store);
  double gain = -7.0;
  ASSERT_TRUE(store.get_float_value(&gain, 11, make_time(5, 24)));
  EXPECT_EQ(gain, 0.5) << "the default";
  ASSERT_TRUE(store.set_float_value(0.75, 11, make_time(1, 24)));
  for (const auto time : {make_time(0, 1), make_time(100, 24), make_time(-3, 1), sdk::CMTime{}}) {
    ASSERT_TRUE(store.get_float_value(&gain, 11, time));
    EXPECT_EQ(gain, 0.75) << "a write without keyframes sets the value of every time";
  }
  EXPECT_TRUE(store.find(11)->default_value == ParameterValue(0.5)) << "the default stays as declared";
}

// Gain goes from 0 at 0 s to 1 at 2 s, the centre from (0, 1) to (1, 0); Count holds 10 until its
// keyframe at 2 s.
TEST(ParameterStore, InterpolatesFloatKeyframesAndHoldsOtherKinds) {
  ParameterStore store;
  declare_one_of_each(store);
  ASSERT_TRUE(store.set_keyframe(11, make_time(0, 1), 0.0));
  ASSERT_TRUE(store.set_keyframe(11, make_time(48, 24), 1.0));  // 2 s
  ASSERT_TRUE(store.set_keyframe(13, make_time(0, 1), 10));
  ASSERT_TRUE(store.set_keyframe(13, make_time(2, 1), 20));
  ASSERT_TRUE(store.set_keyframe(17, make_time(0, 1), Point{0.0, 1.0}));
  ASSERT_TRUE(store.set_keyframe(17, make_time(2, 1), Point{1.0, 0.0}));
  struct Case {
    sdk::CMTime time;
    double gain;
    int count;
    Point centre;
  };
  // At 12/24 = 0.5 s, a quarter of the 2 s span, gain is 0.25 and the centre (0.25, 0.75); before
  // the first keyframe and after the last the end values hold.
  const Case cases[] = {
      {make_time(-1, 1), 0.0, 10, {0.0, 1.0}},       // before the first keyframe
      {make_time(0, 1), 0.0, 10, {0.0, 1.0}},        // on it
      {make_time(12, 24), 0.25, 10, {0.25, 0.75}},   // between: floats and points move, integers hold
      {make_time(1000, 1000), 0.5, 10, {0.5, 0.5}},  // another timescale, the same instant as 24/24
      {make_time(2, 1), 1.0, 20, {1.0, 0.0}},        // on the last
      {make_time(9, 1), 1.0, 20, {1.0, 0.0}},        // after it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(sdk::seconds(c.time));
    double gain = -1.0;
    int count = -1;
    double x = -1.0;
    double y = -1.0;
    ASSERT_TRUE(store.get_float_value(&gain, 11, c.time));
    ASSERT_TRUE(store.get_int_value(&count, 13, c.time));
    ASSERT_TRUE(store.get_xy_value(&x, &y, 17, c.time));
    EXPECT_DOUBLE_EQ(gain, c.gain);
    EXPECT_EQ(count, c.count);
    EXPECT_DOUBLE_EQ(x, c.centre.x);
    EXPECT_DOUBLE_EQ(y, c.centre.y);
  }
  // With keyframes, a write goes to the keyframe at its time and leaves the others.
  ASSERT_TRUE(store.set_float_value(0.9, 11, make_time(1, 1)));
  EXPECT_EQ(store.value_at(11, make_time(1, 1)), ParameterValue(0.9));
  EXPECT_EQ(store.value_at(11, make_time(2, 1)), ParameterValue(1.0));
  // The keyframes are now 0 at 0 s, 0.9 at 1 s and 1.0 at 2 s, so at 0.5 s the value is half of
  // 0.9, 0.45.
  EXPECT_DOUBLE_EQ(std::get<double>(store.value_at(11, make_time(1, 2))), 0.45);
  // A value for all times drops the keyframes.
  ASSERT_TRUE(store.set_value(11, 0.3));
  EXPECT_EQ(store.value_at(11, make_time(2, 1)), ParameterValue(0.3));
}

// A read of the wrong kind or an unknown id fails and leaves its output as it was.
TEST(ParameterStore, ReadsAndWritesOnlyTheKindAParameterHolds) {
  ParameterStore store;
  declare_one_of_each(store);
  const auto time = make_time(0, 1);
  int number = -5;
  double real = -5.0;
  bool flag = true;
  std::string text = "untouched";
  EXPECT_FALSE(store.get_int_value(&number, 11, time)) << "an integer from a float slider";
  EXPECT_FALSE(store.get_float_value(&real, 13, time)) << "a float from an integer slider";
  EXPECT_FALSE(store.get_bool_value(&flag, 16, time));
  EXPECT_FALSE(store.get_string_parameter_value(&text, 15));
  EXPECT_FALSE(store.get_int_value(&number, 999, time)) << "an unknown id";
  EXPECT_EQ(number, -5);
  EXPECT_EQ(real, -5.0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(text, "untouched");
  EXPECT_TRUE(store.get_int_value(&number, 14, time)) << "a pop-up holds an integer";
  EXPECT_EQ(number, 1);

  EXPECT_FALSE(store.set_int_value(2, 11, time));
  EXPECT_FALSE(store.set_bool_value(true, 13, time));
  EXPECT_FALSE(store.set_string_parameter_value("x", 14));
  // The value's kind must be the one the parameter holds; an integer is not taken for a toggle's
  // value.
  EXPECT_FALSE(store.set_value(15, 1)) << "an integer for a toggle";
  EXPECT_FALSE(store.set_value(10, std::monostate{})) << "a group holds no value";
  EXPECT_FALSE(store.set_keyframe(16, time, std::string("y"))) << "texts are not animated";
  EXPECT_EQ(store.value_at(11, time), ParameterValue(0.5));
  EXPECT_EQ(store.value_at(16, time), ParameterValue(std::string("text")));
  // Values are kept as given, inside the declared range or not.
  EXPECT_TRUE(store.set_int_value(500, 13, time));
  EXPECT_EQ(store.value_at(13, time), ParameterValue(500));
}

// Flags change by bits: 0x22 with 0x4 added is 0x26, and removing 0x22 leaves 0x4, which clears
// hidden but keeps the parameter not enabled.
TEST(ParameterStore, ChangesFlagsBitByBit) {
  ParameterStore store;
  declare_one_of_each(store);
  ASSERT_TRUE(store.add_flags(0x4, 11));
  sdk::ParameterFlags flags = 0;
  ASSERT_TRUE(store.get_parameter_flags(&flags, 11));
  EXPECT_EQ(flags, 0x26u);
  ASSERT_TRUE(store.remove_flags(0x22, 11));
  ASSERT_TRUE(store.get_parameter_flags(&flags, 11));
  EXPECT_EQ(flags, 0x4u);
  EXPECT_FALSE(store.find(11)->hidden());
  EXPECT_FALSE(store.find(11)->enabled());
  EXPECT_FALSE(store.add_flags(1, 999));
  EXPECT_FALSE(store.remove_flags(1, 999));
}

// The store keeps a custom value in coded form and rebuilds it with the declared class's decoder
// on each read.
TEST(ParameterStore, KeepsCustomValuesCodedAndDecodesThemWithTheDeclaredClass) {
  ParameterStore store;
  declare_one_of_each(store);
  const auto time = make_time(0, 1);
  std::shared_ptr<sdk::SecureCoding> value;
  ASSERT_TRUE(store.get_custom_parameter_value(&value, 19, time));
  EXPECT_TRUE(value->is_equal(Tag(5))) << "the declared default";

  const auto sent = std::make_shared<Tag>(8);
  ASSERT_TRUE(store.set_custom_parameter_value(sent, 19, time));
  // Changing the sent object after the write must not change what the store returns.
  sent->number = 1;  // the host keeps its own copy
  ASSERT_TRUE(store.get_custom_parameter_value(&value, 19, time));
  EXPECT_NE(value.get(), sent.get());
  EXPECT_TRUE(value->is_equal(Tag(8)));
  sdk::KeyedCoder coded;
  coded.encode_int32("Tag_NUMBER", 8);
  EXPECT_EQ(store.value_at(19, time), ParameterValue(coded));

  // The Impostor's coded form matches a Tag's, yet it is refused for being of another class, and
  // the earlier value stays.
  EXPECT_FALSE(store.set_custom_parameter_value(std::make_shared<Impostor>(), 19, time)) << "a value of another class";
  EXPECT_FALSE(store.set_custom_parameter_value(nullptr, 19, time));
  EXPECT_FALSE(store.get_custom_parameter_value(&value, 15, time)) << "not a custom parameter";
  ASSERT_TRUE(store.get_custom_parameter_value(&value, 19, time));
  EXPECT_TRUE(value->is_equal(Tag(8)));
}

// Replacing a pop-up's entries also replaces its default, but not a value already set.
TEST(ParameterStore, ReplacesPopUpEntriesRunsPushButtonsAndTracksActions) {
  ParameterStore store;
  int presses = 0;
  ASSERT_TRUE(store.add_popup_menu("Mode", 1, 0, {"A"}, 0));
  ASSERT_TRUE(store.add_push_button(
      "Run", 2, [&presses] { ++presses; }, 0));
  ASSERT_TRUE(store.set_int_value(0, 1, make_time(0, 1)));

  ASSERT_TRUE(store.set_popup_menu_parameter(1, {"X", "Y"}, 1));
  EXPECT_EQ(store.find(1)->entries, (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(store.find(1)->default_value, ParameterValue(1));
  EXPECT_EQ(store.value_at(1, make_time(0, 1)), ParameterValue(0)) << "the value stays";
  EXPECT_FALSE(store.set_popup_menu_parameter(2, {"Z"}, 0)) << "not a pop-up";

  // A press runs the button's function each time; on a parameter that is not a push button it
  // fails and runs nothing.
  EXPECT_TRUE(store.press(2));
  EXPECT_TRUE(store.press(2));
  EXPECT_FALSE(store.press(1));
  EXPECT_EQ(presses, 2);

  store.set_current_time(make_time(7, 24));
  EXPECT_TRUE(sdk::compare_times(store.current_time(), make_time(7, 24)) == 0);
  // Actions are counted: two starts and one end leave one open, and an end with none open leaves
  // the count at 0 rather than going below it.
  store.start_action(&store);
  store.start_action(&store);
  store.end_action(&store);
  EXPECT_EQ(store.open_actions(), 1);
  store.end_action(&store);
  store.end_action(&store);
  EXPECT_EQ(store.open_actions(), 0);
}

// Each thread writes its own index, 0 to 3, and reads back; without keyframes any thread's write
// may be the one read, but a failed read (-1) or a value outside those whole numbers marks the run
// as torn.
TEST(ParameterStore, TakesReadsAndWritesFromSeveralThreads) {
  ParameterStore store;
  ASSERT_TRUE(store.add_float_slider("Gain", 1, 0.0, 0.0, 100.0, 0.0, 100.0, 1.0, 0));
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, &torn, t] {
      for (int i = 0; i < 500; ++i) {
        store.set_float_value(static_cast<double>(t), 1, make_time(i, 24));
        double value = -1.0;
        store.get_float_value(&value, 1, make_time(i, 24));
        if (value < 0.0 || value > 3.0 || value != std::floor(value)) torn = true;
        // Flags change at the same time, to mix flag writes with the value traffic.
        store.add_flags(0x4, 1);
        store.remove_flags(0x4, 1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(torn);
}

// The store itself serves all five protocols; withholding one makes the manager answer null for it
// only, and offering it again restores the store.
TEST(HostApiManager, AnswersEveryProtocolWithTheStoreUnlessWithheld) {
  ParameterStore store;
  HostApiManager manager(store);
  const sdk::APIManager& host = manager;
  EXPECT_EQ(host.api_for_protocol<sdk::FxParameterCreationAPI_v5>(), &store);
  EXPECT_EQ(host.api_for_protocol<sdk::FxParameterRetrievalAPI_v7>(), &store);
  EXPECT_EQ(host.api_for_protocol<sdk::FxParameterSettingAPI_v6>(), &store);
  EXPECT_EQ(host.api_for_protocol<sdk::FxDynamicParameterAPI_v3>(), &store);
  EXPECT_EQ(host.api_for_protocol<sdk::FxCustomParameterActionAPI_v4>(), &store);

  manager.withhold(sdk::Protocol::FxParameterSettingAPI_v6);
  manager.withhold(sdk::Protocol::FxCustomParameterActionAPI_v4);
  EXPECT_EQ(host.api_for_protocol<sdk::FxParameterSettingAPI_v6>(), nullptr);
  EXPECT_EQ(host.api_for_protocol<sdk::FxCustomParameterActionAPI_v4>(), nullptr);
  EXPECT_EQ(host.api_for_protocol<sdk::FxParameterRetrievalAPI_v7>(), &store) << "only the withheld ones";
  manager.offer(sdk::Protocol::FxParameterSettingAPI_v6);
  EXPECT_EQ(host.api_for_protocol<sdk::FxParameterSettingAPI_v6>(), &store);
  EXPECT_FALSE(manager.offers(sdk::Protocol::FxCustomParameterActionAPI_v4));
}

}  // namespace
}  // namespace morvalen::host
