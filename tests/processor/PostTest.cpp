// Which stages the post chain builds and runs, read from the chain's items.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gpu/GpuFixture.h"
#include "support/ChainTesting.h"
#include "support/PipelineStates.h"

namespace morvalen {
namespace {

using test::Link;

class PostTest : public test::GpuTest {
protected:
  // Builds a post chain on the fixture's queue from the state, with its three pointer arguments
  // null and default overlay settings.
  processor::Post build(const State& state) const {
    return {queue(), state, nullptr, nullptr, nullptr, processor::OverlaySettings{}, true, ""};
  }

  // Builds the chain from the state and then passes the same state to update_state, so the links
  // read back show the enabled flags after both construction and a refresh.
  std::vector<Link> chain(const State& state) const {
    processor::Post post = build(state);
    post.update_state(state);
    return test::chain_of(post);
  }
};

// Both monitors and the transform pair on the camera's input space, switched by `false_colors`
// and `clipping`.
State monitors(bool false_colors, bool clipping) {
  // Starting from nothing included means only the input, the camera and the two monitors can put
  // items in the chain; including the input and the camera is what puts the transform pair around
  // the monitors.
  State s;
  test::include_nothing(s);
  s.input.include = s.input.camera.include = true;
  s.output.false_colors.include = s.output.clipping_colors.include = true;
  s.output.false_colors.enabled = false_colors;
  s.output.clipping_colors.enabled = clipping;
  return s;
}

// One row of the table: a trace label, the state to build from, and the whole list of (stage,
// enabled) links expected in run order.
struct Case {
  const char* name;
  State state;
  std::vector<Link> expected;
};

TEST_F(PostTest, BuildsAndSwitchesTheStagesOfEachState) {
  // The four items of the monitor section in run order: the input transform, false colours,
  // clipping colours, then the output transform, each with its own enabled flag.
  const auto pair = [](bool in, bool false_colors, bool clipping, bool out) {
    return std::vector<Link>{{"monitor input transform", in},
                             {"false colours", false_colors},
                             {"clipping colours", clipping},
                             {"monitor output transform", out}};
  };
  State only_false_colors = monitors(true, false);
  only_false_colors.output.clipping_colors.include = false;
  State monitors_without_camera = monitors(true, true);
  monitors_without_camera.input.camera.include = false;
  State monitors_without_input = monitors(true, true);
  monitors_without_input.input.include = false;
  // Every stage is built, but the blend is set to full opacity and the other effects are switched
  // off; the blend is still expected to run.
  State all_off = test::every_stage_state();
  all_off.output.opacity.value = 100.0f;
  all_off.gate_weave.enabled = all_off.output.false_colors.enabled = all_off.output.clipping_colors.enabled = false;
  State defaults = test::masked_default_state();
  State default_look = test::suite_default_state();
  default_look.output.clipping_colors.enabled = true;

  // EXPECT_EQ compares whole lists, so a stage in the wrong place, a missing stage or a wrong flag
  // each fails the row.
  const std::vector<Case> cases = {
      {"every stage on, in run order",
       test::every_stage_state(),
       {{"output blend", true},
        {"gate weave", true},
        {"monitor input transform", true},
        {"false colours", true},
        {"clipping colours", true},
        {"monitor output transform", true}}},
      {"the suite's default: gate weave and clipping colours, both waiting",
       defaults,
       {{"gate weave", false}, {"clipping colours", false}}},
      {"the suite's default with both effects and the clipping monitor on",
       default_look,
       {{"gate weave", true}, {"clipping colours", true}}},
      {"nothing included: no item",
       [] {
         // With nothing included, the chain should hold no items at all.
         State s;
         test::include_nothing(s);
         return s;
       }(),
       {}},
      {"only false colours built: the pair follows it",
       only_false_colors,
       {{"monitor input transform", true}, {"false colours", true}, {"monitor output transform", true}}},
      {"false colours on, clipping off: the pair runs for the false colours", monitors(true, false),
       pair(true, true, false, true)},
      {"false colours off, clipping on", monitors(false, true), pair(true, false, true, true)},
      {"both monitors off: the pair is off", monitors(false, false), pair(false, false, false, false)},
      {"monitors without the camera: no pair",
       monitors_without_camera,
       {{"false colours", true}, {"clipping colours", true}}},
      {"monitors without the input: no pair",
       monitors_without_input,
       {{"false colours", true}, {"clipping colours", true}}},
      {"everything built and switched off but the blend, which is never switched",
       all_off,
       {{"output blend", true},
        {"gate weave", false},
        {"monitor input transform", false},
        {"false colours", false},
        {"clipping colours", false},
        {"monitor output transform", false}}},
  };
  for (const Case& c : cases) {
    // Names the failing row in gtest's output.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chain(c.state), c.expected);
  }
}

// The output blend takes every new state; the gate weave keeps the state it was built with.
TEST_F(PostTest, RefreshesTheBlendButNotTheGateWeave) {
  // Builds with one weave offset and then updates with another, so each item's stored state shows
  // whether it took the refresh: 0.01 means it kept its build state, 0.02 means it took the new
  // one.
  State state = test::every_stage_state();
  state.gate_weave.translate_x = 0.01f;
  processor::Post post = build(state);
  State next = state;
  next.gate_weave.translate_x = 0.02f;
  post.update_state(next);
  EXPECT_EQ(post.get_gate_weave()->get_state().gate_weave.translate_x, 0.01f);
  EXPECT_EQ(post.get_output_blend()->get_state().gate_weave.translate_x, 0.02f);
}

}  // namespace
}  // namespace morvalen
