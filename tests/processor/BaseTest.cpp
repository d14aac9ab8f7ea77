// Which stages the film-look chain builds from the include flags, in which order, and which of
// them run after update_state, read from the chain's items.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/CineonLog.h"
#include "gpu/GpuFixture.h"
#include "support/ChainTesting.h"
#include "support/PipelineStates.h"

namespace morvalen {
namespace {

using test::Link;

class BaseTest : public test::GpuTest {
protected:
  // Which stages are built is fixed here from the include flags; update_state afterwards only
  // switches and refreshes them.
  processor::Base build(const State& state) const { return {queue(), state, false, nullptr, nullptr, true, ""}; }

  // The chain built from `state` and switched by it, as Film does.
  std::vector<Link> chain(const State& state) const {
    processor::Base base = build(state);
    // Switching follows building, so the links show what runs once the state is applied, not flags
    // left over from construction.
    base.update_state(state);
    return test::chain_of(base);
  }
};

// Every stage of the look itself switched off; film compression, film damage and the input
// records do not count among them.
void idle_look(State& s) {
  s.input.ca_reduction.enabled = s.expand.enabled = s.print_options.enabled = false;
  s.print_options.color_head.enabled = s.film.enabled = s.grain_options.enabled = false;
  s.bloom_options.enabled = s.halation_options.enabled = s.vignette_options.enabled = false;
  s.film_undula.enabled = false;
}

// Takes the state by value, so each case changes its own copy and the shared defaults stay as they
// were.
State with(State state, const std::function<void(State&)>& settings) {
  settings(state);
  return state;
}

struct Case {
  const char* name;
  State state;
  // The whole chain in run order, each stage paired with whether it runs; a stage that is built
  // but switched off still appears.
  std::vector<Link> expected;
};

TEST_F(BaseTest, BuildsAndSwitchesTheStagesOfEachState) {
  const State defaults = test::masked_default_state();
  const std::vector<Case> cases = {
      {"every stage on: the whole chain in run order",
       test::every_stage_state(),
       {{"input transform", true}, {"source boost", true},  {"camera profile", true},   {"ca reduction", true},
        {"white balance", true},   {"mixer", true},         {"film compression", true}, {"vignette", true},
        {"film grain", true},      {"scan grain", false},   {"film print", true},       {"film normalise", true},
        {"film profile", true},    {"print profile", true}, {"cineon transform", true}, {"expand", true},
        {"colour head", true},     {"film damage", true},   {"film saturation", true},  {"output transform", true}}},
      {"the suite's default: print and saturation run, colour head and damage wait",
       defaults,
       {{"film print", true}, {"colour head", false}, {"film damage", false}, {"film saturation", true}}},
      {"the suite's default with print off and the fluctuation on",
       with(defaults,
            [](State& s) {
              // With print off and the fluctuation on, film print and saturation keep running and
              // the colour head starts running, unlike in the default.
              s.print_options.enabled = false;
              s.film_undula.enabled = true;
            }),
       {{"film print", true}, {"colour head", true}, {"film damage", false}, {"film saturation", true}}},
      {"the suite's default with print and fluctuation off",
       with(defaults, [](State& s) { s.print_options.enabled = false; }),
       {{"film print", false}, {"colour head", false}, {"film damage", false}, {"film saturation", false}}},
      {"nothing included: an empty chain", with(defaults, test::include_nothing), {}},
      {"input without the camera: no transforms, no source boost, no camera profile",
       with(State{},
            [](State& s) {
              test::include_nothing(s);
              // The input and its CA reduction without the camera build just two stages, CA
              // reduction and white balance.
              s.input.include = s.input.ca_reduction.include = true;
              s.input.enabled = s.input.ca_reduction.enabled = true;
            }),
       {{"ca reduction", true}, {"white balance", true}}},
      {"halation alone",
       with(State{},
            [](State& s) {
              test::include_nothing(s);
              s.halation_options.include = s.halation_options.enabled = true;
            }),
       {{"halation", true}}},
      {"bloom alone, switched off",
       with(State{},
            [](State& s) {
              test::include_nothing(s);
              s.bloom_options.include = true;
            }),
       {{"bloom", false}}},
      {"a grain type of neither kind: both grains built, neither runs",
       with(State{},
            [](State& s) {
              test::include_nothing(s);
              s.grain_options.include = s.grain_options.enabled = true;
              // Type 2 builds both grain stages yet runs neither; type 1 runs the scan grain,
              // while the full chain runs the film grain and not the scan grain.
              s.grain_options.type = 2;
            }),
       {{"film grain", false}, {"scan grain", false}}},
      {"scan grain",
       with(State{},
            [](State& s) {
              test::include_nothing(s);
              s.grain_options.include = s.grain_options.enabled = true;
              s.grain_options.type = 1;
            }),
       {{"film grain", false}, {"scan grain", true}}},
      {"print without its media: no print profile, no Cineon transform",
       with(State{},
            [](State& s) {
              test::include_nothing(s);
              s.print_options.include = true;
              // The Cineon print-space flag alone does not build the Cineon transform; that needs
              // the print media included too, as the next case shows.
              s.print_options.cineon_print_space = true;
            }),
       {{"film print", true}, {"film saturation", true}}},
      {"a print media that does not exist is switched off, the Cineon transform by its own flag",
       with(State{},
            [](State& s) {
              test::include_nothing(s);
              s.print_options.include = s.print_options.print_media.include = true;
              // A media whose profile does not exist keeps the print profile built but switched
              // off.
              s.print_options.print_media.profile.is_exist = false;
            }),
       {{"film print", true}, {"print profile", false}, {"cineon transform", false}, {"film saturation", true}}},
      {"a camera space other than the camera profile's keeps the camera profile off",
       with(State{},
            [](State& s) {
              test::include_nothing(s);
              s.input.include = s.input.camera.include = true;
              s.input.enabled = s.input.camera.enabled = true;
              // With a transform input space, the camera profile is built but stays off, while the
              // input and output transforms run for the vignette.
              s.input.space.type = MVLN_StreamSpace_Type_Transform;
              s.vignette_options.include = s.vignette_options.enabled = true;
            }),
       {{"input transform", true},
        {"source boost", true},
        {"camera profile", false},
        {"white balance", true},
        {"vignette", true},
        {"output transform", true}}},
      {"only film damage and compression run: the look is idle, so the transforms stay off",
       with(State{},
            [](State& s) {
              test::include_nothing(s);
              s.input.include = s.input.camera.include = true;
              s.film_compression.include = s.film_compression.enabled = true;
              s.film_damage.include = s.film_damage.enabled = true;
              s.input.ca_reduction.include = false;
              s.input.camera.enabled = false;
              // Besides the transforms, the source boost, camera profile and white balance also
              // stay off, even though the camera is included.
              idle_look(s);
            }),
       {{"input transform", false},
        {"source boost", false},
        {"camera profile", false},
        {"white balance", false},
        {"film compression", true},
        {"film damage", true},
        {"output transform", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole vectors are compared, so an extra, missing or reordered stage fails as surely as a
    // wrong switch.
    EXPECT_EQ(chain(c.state), c.expected);
  }
}

// The input and output transforms run while any one stage of the look runs, and not for film
// compression or film damage alone.
TEST_F(BaseTest, RunsTheTransformsWhileAnyStageOfTheLookRuns) {
  // The first ten entries are stages of the look and the last three are not; the check i < 10
  // below depends on this order.
  const std::vector<std::pair<const char*, std::function<void(State&)>>> flags = {
      {"ca reduction", [](State& s) { s.input.ca_reduction.enabled = true; }},
      {"expand", [](State& s) { s.expand.enabled = true; }},
      {"print", [](State& s) { s.print_options.enabled = true; }},
      {"colour head", [](State& s) { s.print_options.color_head.enabled = true; }},
      {"film", [](State& s) { s.film.enabled = true; }},
      {"grain", [](State& s) { s.grain_options.enabled = true; }},
      {"bloom", [](State& s) { s.bloom_options.enabled = true; }},
      {"halation", [](State& s) { s.halation_options.enabled = true; }},
      {"vignette", [](State& s) { s.vignette_options.enabled = true; }},
      {"fluctuation", [](State& s) { s.film_undula.enabled = true; }},
      {"film compression", [](State& s) { s.film_compression.enabled = true; }},
      {"film damage", [](State& s) { s.film_damage.enabled = true; }},
      {"input", [](State& s) { s.input.enabled = s.input.camera.enabled = true; }},
  };
  State state;
  test::include_nothing(state);
  state.input.include = state.input.camera.include = true;
  // One chain is built once and serves every row, switched anew by each update_state.
  processor::Base base = build(state);
  for (std::size_t i = 0; i < flags.size(); ++i) {
    SCOPED_TRACE(flags[i].first);
    // Each row starts from the same state, so only its one flag is on and earlier rows leave
    // nothing set.
    State s = state;
    idle_look(s);
    s.input.enabled = s.input.camera.enabled = false;
    flags[i].second(s);
    base.update_state(s);
    const bool look = i < 10;
    EXPECT_EQ(base.is_enable(std::shared_ptr<Kernel>(base.get_input_transform())), look);
    EXPECT_EQ(base.is_enable(std::shared_ptr<Kernel>(base.get_output_transform())), look);
    // With both spaces inactive, the transforms stay off even while a look stage runs.
    s.input.space_active = s.output.space_active = false;
    base.update_state(s);
    EXPECT_FALSE(base.is_enable(std::shared_ptr<Kernel>(base.get_input_transform())));
    EXPECT_FALSE(base.is_enable(std::shared_ptr<Kernel>(base.get_output_transform())));
  }
}

// The source boost is built with the input and refreshed, but joins the chain only with the
// camera; without it, switching it changes nothing.
TEST_F(BaseTest, HoldsTheSourceBoostOutsideTheChainWithoutTheCamera) {
  State state;
  test::include_nothing(state);
  state.input.include = true;
  state.input.enabled = true;
  processor::Base base = build(state);
  base.update_state(state);
  ASSERT_TRUE(base.get_source_boost());
  // An index of -1 means the source boost exists but holds no place in the chain.
  EXPECT_EQ(base.get_index_of(std::shared_ptr<Kernel>(base.get_source_boost())), -1);
  EXPECT_EQ(test::chain_of(base), (std::vector<Link>{{"white balance", true}}));
}

// The film normalise stage: with the "linear" print media it follows the film profile's switch
// alone; with any other media it needs the film's normalise flag and either the film or the print.
TEST_F(BaseTest, SwitchesTheFilmNormaliseByThePrintMedia) {
  struct Row {
    const char* media;
    bool film, normalize, print, runs;
  };
  // For example, "linear " with a trailing space counts as another media: with film off and
  // normalise and print on it runs, where an exact "linear" keeps it off; the empty id also counts
  // as another media.
  const Row rows[] = {
      {"linear", true, false, false, true}, {"linear", false, true, true, false}, {"linear ", false, true, true, true},
      {"stock", true, false, true, false},  {"stock", false, true, true, true},   {"stock", true, true, false, true},
      {"stock", false, true, false, false}, {"", false, true, true, true},
  };
  State state;
  test::include_nothing(state);
  state.film.include = true;
  processor::Base base = build(state);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "media \"" << row.media << "\" film " << row.film << " normalise "
                                    << row.normalize << " print " << row.print);
    // The same chain is switched row after row, so each row sets all four inputs afresh.
    state.print_options.print_media.profile.id = row.media;
    state.film.enabled = row.film;
    state.film.profile.normalize = row.normalize;
    state.print_options.enabled = row.print;
    base.update_state(state);
    // The film profile's own switch follows film.enabled in every row.
    EXPECT_EQ(test::chain_of(base), (std::vector<Link>{{"film normalise", row.runs}, {"film profile", row.film}}));
  }
}

// With halation and bloom both included only the mixer exists. While both are switched off,
// update_state leaves the mixer alone: still on as it joined, holding its earlier state.
TEST_F(BaseTest, LeavesTheMixerAloneWhileHalationAndBloomAreOff) {
  State state;
  test::include_nothing(state);
  state.halation_options.include = state.bloom_options.include = true;
  state.halation_options.enabled = true;
  state.halation_options.opacity.value = 40.0f;
  processor::Base base = build(state);
  base.update_state(state);
  // With both included, halation and bloom are built as one mixer stage only.
  EXPECT_EQ(test::built_stages(base), (std::vector<std::string>{"mixer"}));

  State off = state;
  off.halation_options.enabled = off.bloom_options.enabled = false;
  off.halation_options.opacity.value = 70.0f;
  base.update_state(off);
  EXPECT_EQ(test::chain_of(base), (std::vector<Link>{{"mixer", true}}));
  EXPECT_EQ(base.get_mixer()->get_state().halation_options.opacity.value, 40.0f);

  State bloom_only = off;
  bloom_only.bloom_options.enabled = true;
  // Once bloom is on again, the mixer is refreshed and its opacity moves from the held 40 to the
  // current 70.
  base.update_state(bloom_only);
  EXPECT_EQ(base.get_mixer()->get_state().halation_options.opacity.value, 70.0f);
}

// update_state switches and refreshes; it never builds a stage or drops one.
TEST_F(BaseTest, KeepsItsStagesWhenTheIncludeFlagsChange) {
  const State defaults = test::masked_default_state();
  processor::Base base = build(defaults);
  const std::vector<std::string> stages = test::built_stages(base);
  // The defaults build four stages, and a state that includes every stage still leaves exactly
  // those four.
  base.update_state(test::every_stage_state());
  EXPECT_EQ(test::built_stages(base), stages);
  EXPECT_EQ(test::chain_of(base).size(), 4u);
}

// The Cineon print-log transform works on the process's one Cineon space, in the input direction.
TEST_F(BaseTest, BuildsTheCineonTransformOnTheCineonPrintSpace) {
  State state;
  test::include_nothing(state);
  state.print_options.include = state.print_options.print_media.include = true;
  // Including the print media is enough to build the Cineon transform, with everything else left
  // out.
  const processor::Base base = build(state);
  const StreamTransform& cineon = *base.get_cineon_transform();
  const _MVLN_StreamSpace_& space = cineon.get_space();
  EXPECT_EQ(space.id, "cineon_print_log");
  EXPECT_EQ(space.name, "Cineon Film Log");
  EXPECT_TRUE(space.transform_func.is_identity);
  EXPECT_FALSE(space.transform_lut.is_identity);
  // The transform's LUT uses CineonLog's forward and inverse tables, the forward one holding 65
  // entries.
  EXPECT_EQ(space.transform_lut.forward.data, ocio::CineonLog::forward::lut::params.data);
  EXPECT_EQ(space.transform_lut.inverse.data, ocio::CineonLog::inverse::lut::params.data);
  EXPECT_EQ(space.transform_lut.forward.size, 65u);
  // Applied in the input direction at full strength.
  EXPECT_EQ(cineon.get_direction(), MVLN_TransformDirection_Input);
  EXPECT_EQ(cineon.get_impact(), 1.0f);
}

}  // namespace
}  // namespace morvalen
