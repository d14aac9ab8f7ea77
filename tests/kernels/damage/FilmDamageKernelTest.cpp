// The film damage stage chains the enabled damage kinds: seen through the dispatch trace, which
// kind's passes run and whether each reads the stage's source or the destination drawn so far.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "damage/PatchRandom.h"
#include "gpu/GpuFixture.h"
#include "kernels/damage/FilmDamageKernel.h"
#include "mtl/DispatchTrace.h"

namespace morvalen {
namespace {

// The plain copy pass that the stage dispatches when a kind draws nothing.
const std::string pass = "kernel_morvalen_pass";
// The overlay kernel used for two patches. With the default slider the scratches run through it.
const std::string two = "kernel_morvalen_patch02_overlay";
// The overlay kernel used for four patches. With the default slider dust and hairs run through it.
const std::string four = "kernel_morvalen_patch04_overlay";

// A dispatch as the test sees it: the function and what it read.
struct Step {
  std::string function;
  // The steps() helper sets "another texture" when a dispatch reads neither of the test's
  // textures. That value matches no expected step, so such a read fails the comparison.
  std::string reads;  // "source" or "destination"

  // Defaulted equality lets whole step vectors be compared with EXPECT_EQ.
  bool operator==(const Step&) const = default;
};

// Lets a failing comparison print each step as a function name and its input.
std::ostream& operator<<(std::ostream& out, const Step& s) { return out << s.function << " from " << s.reads; }

class FilmDamageKernelTest : public test::GpuTest {
protected:
  // Every patch kernel of a frame then draws its whole total: 4 patches of 4 and 2 of 2.
  void SetUp() override {
    // The seed search starts at 1 and stops at the first seed that draws the full totals for both
    // kernel sizes, so the expected passes do not depend on chance.
    std::uint32_t seed = 1;
    while (impl::draw_patch_count(seed, 4) != 4 || impl::draw_patch_count(seed, 2) != 2) ++seed;
    impl::PatchRandom::instance().inject_seed(seed);
  }
  // Clearing the injected seed keeps the deterministic draws from leaking into later tests.
  void TearDown() override { impl::PatchRandom::instance().inject_seed(std::nullopt); }

  static State damage(const std::function<void(states::FilmDamage&)>& settings) {
    State state;
    // The record is enabled first, so a case that wants it off must switch it off in its settings.
    state.film_damage.enabled = true;
    settings(state.film_damage);
    return state;
  }

  std::vector<Step> steps(FilmDamageKernel& kernel) const {
    mtl::ScopedDispatchTrace trace;
    kernel.process();
    std::vector<Step> result;
    for (const auto& record : trace.records(queue())) {
      // Each step is classified by the object bound at texture slot 0, which is taken as the
      // pass's input.
      const void* read = record.texture(0)->object;
      result.push_back({record.function, read == source->get_memory()        ? "source"
                                         : read == destination->get_memory() ? "destination"
                                                                             : "another texture"});
    }
    return result;
  }

  std::vector<Step> steps(const State& state) const {
    // A fresh kernel is built for each state, so no case inherits another's kernel.
    FilmDamageKernel kernel(queue(), state, source, destination, true, "");
    return steps(kernel);
  }

  // Both textures are 96 × 64 and distinct, so a read can always be traced to one of them.
  std::shared_ptr<TextureHolder> source = desc(96, 64).make(queue());
  std::shared_ptr<TextureHolder> destination = desc(96, 64).make(queue());
};

TEST_F(FilmDamageKernelTest, ChainsTheEnabledKindsInListOrder) {
  struct Case {
    const char* name;
    std::function<void(states::FilmDamage&)> settings;
    std::vector<Step> expected;
  };
  // Returns settings that switch off only the kind with the given id and leave the rest of the
  // list as it is.
  const auto disable = [](const char* id) {
    return [id](states::FilmDamage& d) {
      for (auto& type : d.damage_types) {
        if (type.id == id) type.enabled = false;
      }
    };
  };
  const std::vector<Case> cases = {
      {"the record disabled copies the source", [](states::FilmDamage& d) { d.enabled = false; }, {{pass, "source"}}},
      {"an empty list copies the source", [](states::FilmDamage& d) { d.damage_types.clear(); }, {{pass, "source"}}},
      {"every kind disabled copies the source",
       [](states::FilmDamage& d) {
         for (auto& type : d.damage_types) type.enabled = false;
       },
       {{pass, "source"}}},
      {"kinds without a bundle copy the source",
       [](states::FilmDamage& d) {
         // Renaming the only kept kind to one with no bundle leaves nothing drawable, so the stage
         // falls back to a copy.
         d.damage_types[0].id = "dirt";
         d.damage_types.resize(1);
       },
       {{pass, "source"}}},
      {"dust, hairs and scratches: the first reads the source, the rest draw over it",
       [](states::FilmDamage&) {},
       {{four, "source"}, {four, "destination"}, {two, "destination"}}},
      {"with the first kind off the second reads the source",
       disable("dust"),
       {{four, "source"}, {two, "destination"}}},
      {"a kind without a bundle does not stop the ones after it",
       [](states::FilmDamage& d) { d.damage_types[0].id = "dirt"; },
       {{four, "source"}, {two, "destination"}}},
      {"a total amount of 0 draws nothing: each kind copies",
       [](states::FilmDamage& d) {
         // Each kind still dispatches a copy. The first copy reads the source and the rest read
         // the destination, so the chain keeps its three steps.
         d.total_amount = {-50.0f, -50.0f, 50.0f, {0.0f, 1.0f}};
       },
       {{pass, "source"}, {pass, "destination"}, {pass, "destination"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(steps(damage(c.settings)), c.expected);
  }
}

TEST_F(FilmDamageKernelTest, ScalesEachKindByTheOverallSlidersOnACopy) {
  const State state = damage([](states::FilmDamage& d) {
    // Halving takes dust and hairs from four patches to two, which moves them onto the two-patch
    // kernel.
    d.total_amount.value = -50.0f;  // half the patches: dust and hairs 2, scratches 1
  });
  FilmDamageKernel kernel(queue(), state, source, destination, true, "");
  const auto first = steps(kernel);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0], (Step{two, "source"}));
  EXPECT_EQ(first[1], (Step{two, "destination"}));
  // The stage's own state is not scaled: a second run draws the same kinds the same way.
  EXPECT_EQ(steps(kernel), first);
  // The caller's state keeps its amount of 4 after the run, so the halving applies to a copy.
  EXPECT_EQ(state.film_damage.get_damage_types()[0].amount.value, 4.0f);
}

TEST_F(FilmDamageKernelTest, AnOverallOpacityOfZeroDrawsEveryKindInvisibly) {
  std::vector<float> grey(96 * 64 * 4, 0.5f);
  // A uniform grey frame makes any visible drawing show up as a changed byte.
  const auto frame = texture(desc(96, 64), test::bytes_of(grey));
  const State state = damage([](states::FilmDamage& d) { d.opacity.value = 0.0f; });
  FilmDamageKernel kernel(queue(), state, frame, destination, true, "");
  mtl::ScopedDispatchTrace trace;
  kernel.process();
  // Opacity 0 does not skip the passes, since all three kinds still dispatch.
  EXPECT_EQ(trace.records(queue()).size(), 3u);
  // Even with every pass running, the destination must equal the frame byte for byte.
  EXPECT_EQ(stored(*destination), stored(*frame));
}

TEST_F(FilmDamageKernelTest, UpdateStateTakesTheNewList) {
  FilmDamageKernel kernel(queue(), damage([](states::FilmDamage& d) { d.enabled = false; }), source, destination, true,
                          "");
  // The first state is disabled, so the stage only copies.
  EXPECT_EQ(steps(kernel), (std::vector<Step>{{pass, "source"}}));
  // The new state keeps only the first kind, so after update_state a single four-patch overlay
  // reads the source.
  kernel.update_state(damage([](states::FilmDamage& d) { d.damage_types.resize(1); }));
  EXPECT_EQ(steps(kernel), (std::vector<Step>{{four, "source"}}));
}

}  // namespace
}  // namespace morvalen
