/*
 * Tests `StateProcessor::process`, which modulates a `State` in place. Only the print exposure and
 * contrast, the colour head, the gate-weave transform and the damage intensities may change;
 * whether each is kept, offset, replaced or reset depends on its own and the effects' enabled
 * flags. Each case builds the parameter state, applies its settings, and runs `process` several
 * times on fresh copies with one processor, since a first call and later calls give different
 * results. The checks read only the last output. Further tests cover auto zoom, clamping of damage
 * intensities, a record without damage kinds, and out-of-range periods and lengths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "processor/StateProcessor.h"
#include "processor/TimeCurveEngine.h"
#include "support/FieldCompare.h"
#include "support/StateFields.h"

namespace morvalen {
namespace {

// Paths `process` may write; every other leaf of the state must come out as it went in.
bool written(const std::string& path) {
  // The trailing dot on "print_options.color_head." admits every colour-head member, flags
  // included, so a change to `preserve_density` passes this filter and must be checked on its own.
  static const std::vector<std::string> prefixes = {"print_options.exposure",    "print_options.tonal_contrast.value",
                                                    "print_options.color_head.", "gate_weave.translate_x",
                                                    "gate_weave.translate_y",    "gate_weave.angle",
                                                    "gate_weave.scale"};
  for (const auto& prefix : prefixes) {
    if (path.starts_with(prefix)) return true;
  }
  // Intensities are matched by prefix and suffix so that any element of the damage-type array
  // counts, whatever its index.
  return path.starts_with("film_damage.damage_types[") && path.ends_with(".intensity");
}

// Dropping the writable paths from both maps lets one comparison of input and output prove that
// every other leaf came through unchanged.
test::FieldMap unwritten_fields(const State& state) {
  test::FieldMap map = test::field_map(state);
  // `std::erase_if` on the map removes each entry whose key `written` accepts.
  std::erase_if(map, [](const auto& entry) { return written(entry.first); });
  return map;
}

// A state as the effects leave it: undula and weave with strong curves, odd parameter values.
State parameters() {
  // Starts from a default-constructed `State`, so every member not set below keeps its default
  // value.
  State state;
  state.print_options.exposure = 0.7f;
  state.print_options.tonal_contrast.value = 12.0f;
  auto& head = state.print_options.color_head;
  head.yellow.value = 5.0f;
  head.magenta.value = -6.0f;
  head.cyan.value = 7.0f;
  head.preserve_exposure.value = 30.0f;
  head.preserve_density = true;
  head.colors_gang = true;
  // Impacts of 100 make the curves move far enough that an offset after a few calls is plainly
  // nonzero.
  state.film_undula.exposure.impact.value = 100.0f;
  state.film_undula.contrast.impact.value = 100.0f;
  state.film_undula.color.impact.value = 100.0f;
  state.gate_weave.translate_curve_x.impact.value = 100.0f;
  state.gate_weave.translate_curve_y.impact.value = 100.0f;
  state.gate_weave.rotate.impact.value = 100.0f;
  state.film_undula.period = 1;
  state.gate_weave.period = 1;
  return state;
}

struct Case {
  const char* name;
  std::function<void(State&)> settings;
  int calls;  // the checks look at the state of the last call
  std::function<void(const State& in, const State& out)> check;
};

// A function-local static gives one default-constructed state for the checks to compare against.
const State& defaults() {
  static const State state;
  return state;
}

const std::vector<Case> cases = {
    {"the first call with the undula on keeps the print values: every curve starts at 0",
     [](State& s) {
       s.film_undula.enabled = true;
       s.print_options.color_head.enabled = true;
     },
     1,
     [](const State& in, const State& out) {
       EXPECT_EQ(out.print_options.exposure, in.print_options.exposure);
       EXPECT_EQ(out.print_options.tonal_contrast.value, in.print_options.tonal_contrast.value);
       EXPECT_EQ(out.print_options.color_head.yellow.value, in.print_options.color_head.yellow.value);
       // The weave stays disabled in this case, so its transform must be the identity even though
       // its curves are strong.
       EXPECT_EQ(out.gate_weave.translate_x, 0.0f);
       EXPECT_EQ(out.gate_weave.translate_y, 0.0f);
       EXPECT_EQ(out.gate_weave.angle, 0.0f);
       EXPECT_EQ(out.gate_weave.scale, 1.0f);
     }},
    {"later calls add the undula to an enabled print stage and colour head",
     [](State& s) {
       s.film_undula.enabled = true;
       s.print_options.color_head.enabled = true;
     },
     3,
     [](const State& in, const State& out) {
       // By the third call the curves have left 0, so the values differ from the input, yet by no
       // more than 0.2 in exposure and 5 in cyan.
       EXPECT_NE(out.print_options.exposure, in.print_options.exposure);
       EXPECT_LE(std::fabs(out.print_options.exposure - in.print_options.exposure), 0.2f);
       EXPECT_NE(out.print_options.color_head.cyan.value, in.print_options.color_head.cyan.value);
       EXPECT_LE(std::fabs(out.print_options.color_head.cyan.value - in.print_options.color_head.cyan.value), 5.0f);
       EXPECT_EQ(out.gate_weave.translate_x, 0.0f);
     }},
    {"with the print stage and the head off the undula replaces their values",
     [](State& s) {
       s.film_undula.enabled = true;
       s.print_options.enabled = false;
       s.print_options.color_head.enabled = false;
     },
     3,
     [](const State&, const State& out) {
       // The input exposure is 0.7, but the output lies within 0.2 of 0. The undula value
       // therefore replaces the input instead of being added to it.
       EXPECT_LE(std::fabs(out.print_options.exposure), 0.2f);
       EXPECT_LE(std::fabs(out.print_options.tonal_contrast.value), 4.0f);
       EXPECT_LE(std::fabs(out.print_options.color_head.yellow.value), 5.0f);
       EXPECT_NE(out.print_options.exposure, 0.0f);
       // `preserve_density` is true from `parameters()`; the filter in `written` would not catch a
       // change to it.
       EXPECT_TRUE(out.print_options.color_head.preserve_density);  // only the channels are written
     }},
    {"without the undula a disabled print stage and head take the defaults",
     [](State& s) {
       s.gate_weave.enabled = true;
       s.print_options.enabled = false;
       s.print_options.color_head.enabled = false;
     },
     2,
     [](const State&, const State& out) {
       EXPECT_EQ(out.print_options.exposure, defaults().print_options.exposure);
       EXPECT_EQ(out.print_options.tonal_contrast.value, defaults().print_options.tonal_contrast.value);
       // Copying the output and putting the default colour head into it makes the field comparison
       // prove that the whole head, and only the head, took the defaults.
       State expected = out;
       expected.print_options.color_head = defaults().print_options.color_head;
       EXPECT_TRUE(test::same_fields(test::field_map(out), test::field_map(expected)));
     }},
    {"without the undula an enabled print stage and head keep their values",
     [](State& s) {
       s.gate_weave.enabled = true;
       s.print_options.color_head.enabled = true;
     },
     4,
     [](const State& in, const State& out) {
       EXPECT_EQ(out.print_options.exposure, in.print_options.exposure);
       EXPECT_EQ(out.print_options.tonal_contrast.value, in.print_options.tonal_contrast.value);
       EXPECT_EQ(out.print_options.color_head.magenta.value, in.print_options.color_head.magenta.value);
       // With the weave on and its impacts at 100 the translation moves off 0, but only by a few
       // thousandths.
       EXPECT_NE(out.gate_weave.translate_x, 0.0f);
       EXPECT_LE(std::fabs(out.gate_weave.translate_x), 0.0025f);
       EXPECT_LE(std::fabs(out.gate_weave.angle), 0.01f);
     }},
    {"a disabled weave stands still with no zoom, whatever its curves",
     [](State& s) {
       s.film_undula.enabled = true;
       // Auto zoom is requested while `gate_weave.enabled` stays false, so the scale must stay 1.
       s.gate_weave.auto_zoom = true;
     },
     3,
     [](const State&, const State& out) {
       EXPECT_EQ(out.gate_weave.translate_x, 0.0f);
       EXPECT_EQ(out.gate_weave.translate_y, 0.0f);
       EXPECT_EQ(out.gate_weave.angle, 0.0f);
       EXPECT_EQ(out.gate_weave.scale, 1.0f);
     }},
    {"an output opacity of 0 stops the weave and every damage intensity",
     [](State& s) {
       s.gate_weave.enabled = true;
       s.film_damage.enabled = true;
       s.film_damage.period = 2;
       // With opacity 0 the weave and the damage with period 2 must both produce nothing.
       s.output.opacity.value = 0.0f;
     },
     3,
     [](const State&, const State& out) {
       EXPECT_EQ(out.gate_weave.translate_x, 0.0f);
       EXPECT_EQ(out.gate_weave.angle, 0.0f);
       EXPECT_EQ(out.gate_weave.scale, 1.0f);
       for (const auto& type : out.film_damage.get_damage_types()) EXPECT_EQ(type.intensity, 0.0f) << type.id;
     }},
    {"a damage period below 2 gives every kind the full intensity",
     [](State& s) {
       s.gate_weave.enabled = true;
       s.film_damage.enabled = true;
       // Opacity is 0 here too, yet every intensity must come out as 1. A period below 2 therefore
       // wins over the opacity, and it also overrides the 0.3 set below.
       s.film_damage.period = 1;
       s.output.opacity.value = 0.0f;
       for (auto& type : s.film_damage.damage_types) type.intensity = 0.3f;
     },
     2,
     [](const State&, const State& out) {
       for (const auto& type : out.film_damage.get_damage_types()) EXPECT_EQ(type.intensity, 1.0f) << type.id;
     }},
    {"a disabled damage record keeps its intensities",
     [](State& s) {
       s.film_undula.enabled = true;
       // `film_damage.enabled` is never set in this case, so the 0.3 intensities must survive the
       // calls.
       for (auto& type : s.film_damage.damage_types) type.intensity = 0.3f;
     },
     2,
     [](const State&, const State& out) {
       for (const auto& type : out.film_damage.get_damage_types()) EXPECT_EQ(type.intensity, 0.3f) << type.id;
     }},
};

TEST(StateProcessorTest, WritesTheModulatedMembersAndNothingElse) {
  // The engine is a shared instance; reseeding it first makes the curve values repeat from run to
  // run.
  impl::TimeCurveEngine::instance().reseed(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new processor per case keeps one case's calls from advancing the next case's curves.
    StateProcessor processor;
    State in = parameters();
    c.settings(in);
    // Each call modulates a fresh copy of the parameters, as the plug-in does.
    std::optional<State> out;
    for (int i = 0; i < c.calls; ++i) {
      // Each call starts from the unmodulated input, so the output holds one modulation and never
      // an accumulation of several.
      out.emplace(in);
      processor.process(*out);
    }
    c.check(in, *out);
    // Applies the unchanged-leaves rule to every case, whatever its own check.
    EXPECT_TRUE(test::same_fields(unwritten_fields(*out), unwritten_fields(in)));
  }
}

// For example, with Ix 0.04, Iy 0.01 and Ir 0.1 the square root of 0.04 is 0.2 and tan 0.1 is
// about 0.1003. The 0.2 wins, giving 1/1.2 at weave 100. At weave 50 it halves to 0.1, giving
// 1/1.1, and Ir 0.5 gives 1/(1 + tan 0.5), about 0.6467.
TEST(StateProcessorTest, AutoZoomHidesTheLargestDisplacementTheCurvesCanReach) {
  struct Zoom {
    float ix, iy, ir, weave_impact, expected;
  };
  // The larger of tan |Ir| and sqrt(max(|Ix|, |Iy|)) sets the zoom, scaled by the weave amount.
  for (const Zoom& z : {Zoom{0.0f, 0.0f, 0.0f, 100.0f, 1.0f}, Zoom{0.04f, 0.01f, 0.1f, 100.0f, 1.0f / 1.2f},
                        Zoom{0.04f, 0.01f, 0.1f, 50.0f, 1.0f / 1.1f}, Zoom{0.04f, 0.01f, 0.5f, 100.0f, 0.6467f},
                        Zoom{0.01f, 0.04f, 0.1f, 100.0f, 1.0f / 1.2f}}) {
    StateProcessor processor;
    State state;
    state.gate_weave.enabled = true;
    state.gate_weave.auto_zoom = true;
    // The impact is given as a percentage, so a curve value of 0.04 is stored as 4.
    const auto impact = [](float value) { return states::Limits{value * 100.0f, 0, 100, {0, 1}}; };
    state.gate_weave.translate_curve_x.impact = impact(z.ix);
    state.gate_weave.translate_curve_y.impact = impact(z.iy);
    state.gate_weave.rotate.impact = impact(z.ir);
    state.gate_weave.impact.value = z.weave_impact;
    // The scale must match on each of three calls, so it depends on the reachable extent of the
    // curves and not on where they are at that call.
    for (int call = 0; call < 3; ++call) {
      State frame = state;
      processor.process(frame);
      EXPECT_NEAR(frame.gate_weave.scale, z.expected, 1e-4f) << z.ix << " " << z.iy << " " << z.ir;
    }
    // On the same processor, turning auto zoom off brings the scale back to 1 at once.
    state.gate_weave.auto_zoom = false;
    processor.process(state);
    EXPECT_EQ(state.gate_weave.scale, 1.0f);
  }
}

TEST(StateProcessorTest, DamageIntensitiesStayWithinZeroAndOne) {
  StateProcessor processor;
  State state;
  state.film_damage.enabled = true;
  state.film_damage.period = 3;
  state.film_damage.period_jitter = true;
  state.gate_weave.enabled = true;
  std::set<float> seen;
  // Three hundred calls with period 3 and jitter give the curves time to cross both clamp limits.
  for (int call = 0; call < 300; ++call) {
    State frame = state;
    processor.process(frame);
    for (const auto& type : frame.film_damage.get_damage_types()) {
      EXPECT_GE(type.intensity, 0.0f);
      EXPECT_LE(type.intensity, 1.0f);
      seen.insert(type.intensity);
    }
  }
  // The curves reach below 0 and above 1, so both ends are cut, and the values vary in between.
  EXPECT_TRUE(seen.contains(0.0f));
  EXPECT_TRUE(seen.contains(1.0f));
  // More than 50 distinct values shows that the intensities vary between the limits, not just at
  // them.
  EXPECT_GT(seen.size(), 50u);
}

TEST(StateProcessorTest, OneDamageCurveServesARecordWithoutKinds) {
  StateProcessor processor;
  State state;
  state.film_damage.enabled = true;
  state.film_damage.period = 4;
  // With the kinds cleared, the first call must cope with an empty list.
  state.film_damage.damage_types.clear();
  state.gate_weave.enabled = true;
  processor.process(state);
  // A kind added later shares the one curve.
  states::FilmDamage::DamageType extra;
  extra.id = "extra";
  // An intensity of 5 lies outside 0 to 1, so a result of 1 can only have been written by
  // `process`.
  extra.intensity = 5.0f;
  state.film_damage.set_damage_type(extra);
  processor.process(state);
  EXPECT_EQ(state.film_damage.get_damage_types().front().intensity, 1.0f);  // the curve's start value
}

TEST(StateProcessorTest, PeriodsAndLengthsFromTheStateAreBounded) {
  StateProcessor processor;
  State state = parameters();
  state.film_undula.enabled = true;
  state.gate_weave.enabled = true;
  state.film_damage.enabled = true;
  for (const auto& [period, length] : {std::pair{0, 0}, std::pair{-4, -1}, std::pair{1, 2147483647},
                                       std::pair{2147483647, 2147483647}, std::pair{-2147483647 - 1, 5}}) {
    state.film_undula.period = period;
    state.film_undula.length = length;
    state.gate_weave.period = period;
    state.gate_weave.length = length;
    state.film_damage.period = period;
    state.film_damage.length = length;
    for (int call = 0; call < 3; ++call) {
      State frame = state;
      processor.process(frame);
      // Zero, negative and extreme periods and lengths must still leave every modulated value
      // finite on each call.
      EXPECT_TRUE(std::isfinite(frame.print_options.exposure));
      EXPECT_TRUE(std::isfinite(frame.gate_weave.translate_x));
      EXPECT_TRUE(std::isfinite(frame.gate_weave.scale));
    }
  }
}

}  // namespace
}  // namespace morvalen
