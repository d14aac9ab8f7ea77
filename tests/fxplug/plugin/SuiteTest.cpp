/*
 * Checks the effect suite built from the product configuration with UndulaSuiteMask: which include
 * flags its mask sets, what default state it makes, and which effects, configuration, user library
 * and global defaults it sets up. include_flags maps names to references to the State's include
 * flags, included lists the names of the flags that are set, and stored serialises the rest. This
 * lets a test compare the two halves of a state separately. Each test gets its own temporary home
 * and pop-up registry, both built before the suite.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "color/profile/ProfileLibrary.h"
#include "common/Defaults.h"
#include "common/SimpleSingleton.h"
#include "fxplug/effects/PluginState.h"
#include "fxplug/plugin/MorvalenUndulaFCP_XPC_v2.h"
#include "fxplug/suite/CustomEffectSuite.h"
#include "support/TempHome.h"

namespace morvalen::fxplug {
namespace {

// Every include flag of the state, by the record it belongs to.
struct IncludeFlag {
  const char* record;
  // Returns a reference, so one entry can both read and set the flag.
  std::function<bool&(State&)> flag;
};

std::vector<IncludeFlag> include_flags() {
  return {
      {"input", [](State& s) -> bool& { return s.input.include; }},
      {"input.camera", [](State& s) -> bool& { return s.input.camera.include; }},
      {"input.ca_reduction", [](State& s) -> bool& { return s.input.ca_reduction.include; }},
      {"input.developer", [](State& s) -> bool& { return s.input.developer.include; }},
      {"film", [](State& s) -> bool& { return s.film.include; }},
      {"film_compression", [](State& s) -> bool& { return s.film_compression.include; }},
      {"expand", [](State& s) -> bool& { return s.expand.include; }},
      {"print_options", [](State& s) -> bool& { return s.print_options.include; }},
      {"print_options.print_media", [](State& s) -> bool& { return s.print_options.print_media.include; }},
      {"print_options.color_head", [](State& s) -> bool& { return s.print_options.color_head.include; }},
      {"grain_options", [](State& s) -> bool& { return s.grain_options.include; }},
      {"halation_options", [](State& s) -> bool& { return s.halation_options.include; }},
      {"bloom_options", [](State& s) -> bool& { return s.bloom_options.include; }},
      {"vignette_options", [](State& s) -> bool& { return s.vignette_options.include; }},
      {"film_damage", [](State& s) -> bool& { return s.film_damage.include; }},
      {"film_undula", [](State& s) -> bool& { return s.film_undula.include; }},
      {"gate_weave", [](State& s) -> bool& { return s.gate_weave.include; }},
      {"blur_options", [](State& s) -> bool& { return s.blur_options.include; }},
      {"cc_options", [](State& s) -> bool& { return s.cc_options.include; }},
      {"output", [](State& s) -> bool& { return s.output.include; }},
      {"output.false_colors", [](State& s) -> bool& { return s.output.false_colors.include; }},
      {"output.clipping_colors", [](State& s) -> bool& { return s.output.clipping_colors.include; }},
  };
}

// Names come out in include_flags order, which the expected lists below follow.
std::vector<std::string> included(State& state) {
  std::vector<std::string> records;
  for (const auto& flag : include_flags()) {
    if (flag.flag(state)) records.push_back(flag.record);
  }
  return records;
}

// The stored form of a state: everything but the include flags.
std::string stored(const State& state) {
  PluginState plugin_state;
  // Assigning through a State reference copies only the State base, so PluginState's own members
  // keep their defaults.
  static_cast<State&>(plugin_state) = state;
  sdk::DataRef blob;
  EXPECT_TRUE(plugin_state.write_to_buffer(blob));
  return std::string(blob->view());
}

class SuiteTest : public ::testing::Test {
protected:
  morvalen::test::TempHome home_;
  PopUpButtonRegistry registry_;
  // Built after home_ and registry_, since members initialise in declaration order, so the suite
  // can use both.
  std::unique_ptr<EffectSuite> suite_ =
      CustomSuiteFactory<UndulaSuiteMask>(undula_suite_config())(nullptr, registry_, {}, {});
};

TEST_F(SuiteTest, IncludeMaskWritesOnlyIncludeFlags) {
  // Runs twice, with every flag set first and then with every flag cleared. The mask always sets
  // print_options, color_head, film_undula and gate_weave and clears the rest, except film_damage
  // and output.clipping_colors, which stay as found.
  for (const bool start : {true, false}) {
    State state;
    state.film_undula.enabled = true;
    state.print_options.exposure = 0.25f;
    for (const auto& flag : include_flags()) flag.flag(state) = start;
    const std::string before = stored(state);

    suite_->apply_include_mask(state);
    const std::vector<std::string> expected =
        start ? std::vector<std::string>{"print_options", "print_options.color_head", "film_damage", "film_undula",
                                         "gate_weave",    "output.clipping_colors"}
              : std::vector<std::string>{"print_options", "print_options.color_head", "film_undula", "gate_weave"};
    EXPECT_EQ(included(state), expected) << "every flag " << start;
    // Values such as enabled and exposure must pass through the mask unchanged.
    EXPECT_EQ(stored(state), before) << "a stored member changed";

    // A second pass over an already masked state must give the same flags.
    State twice = state;
    suite_->apply_include_mask(twice);
    EXPECT_EQ(included(twice), included(state)) << "the mask is not idempotent";
  }
}

// The default state is a default State passed through the mask. Its stored members keep their
// defaults, and film_damage and clipping_colors stay set because the defaults set them.
TEST_F(SuiteTest, DefaultStateIsTheMaskedDefaults) {
  State expected;
  suite_->apply_include_mask(expected);
  State made = suite_->make_default_state();
  EXPECT_EQ(included(made), included(expected));
  EXPECT_EQ(stored(made), stored(State()));
  EXPECT_EQ(included(made), (std::vector<std::string>{"print_options", "print_options.color_head", "film_damage",
                                                      "film_undula", "gate_weave", "output.clipping_colors"}));
}

TEST_F(SuiteTest, HoldsBothEffectsTheConfigurationAndTheUserLibrary) {
  const auto& effects = suite_->get_list();
  ASSERT_EQ(effects.size(), 2u);
  // The suite holds Film Undula first and Gate Weave second; both share one group mask and one
  // enabled mask, and both effect groups are enabled.
  EXPECT_NE(dynamic_cast<FilmUndula*>(effects[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<GateWeave*>(effects[1].get()), nullptr);
  for (const auto& effect : effects) {
    EXPECT_EQ(effect->get_group_mask(), plugin::Group(0xC000));
    EXPECT_EQ(effect->get_enabled_mask(), plugin::Group(0x10C0A0));
    EXPECT_TRUE(effect->group_enabled(false, plugin::FilmUndula));
    EXPECT_TRUE(effect->group_enabled(false, plugin::GateWeave));
  }

  const SuiteConfig config = suite_->get_suite_conf();
  EXPECT_FALSE(config.print_media);
  EXPECT_FALSE(config.check_profiles);
  EXPECT_FALSE(config.aces_supported);
  EXPECT_EQ(config.host, "final_cut");

  // The user library lives in the temporary home's data folder, in a folder named after the
  // configuration's container.
  const auto user = suite_->get_user();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->get_app_id(), config.container);
  EXPECT_EQ(user->get_storage_dir(), home_.data_home() + "/" + config.container);
  EXPECT_EQ(user->get_permission_mask(), 12);
  // The suite's user is the library the profile kernels may read.
  const auto folders = SimpleSingleton<profile_library>::Instance().get_folders();
  ASSERT_TRUE(folders.has_value());
  EXPECT_EQ(folders->storage_dir, user->get_storage_dir());
  EXPECT_EQ(folders->film_cache_dir, user->get_film_cache_dir());

  EXPECT_EQ(Defaults::get_host(), Defaults::Host::final_cut);
  EXPECT_EQ(Defaults::get_overlay_type(), Defaults::OverlayType::fxplug);
  EXPECT_FALSE(Defaults::is_aces_supported());
  EXPECT_TRUE(Defaults::is_camera_supported());
}

}  // namespace
}  // namespace morvalen::fxplug
