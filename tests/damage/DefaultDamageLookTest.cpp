// What the default film damage looks like on a mid-grey 1080p frame, as a scan would show dust,
// hairs and scratches: neutral grey marks, dense enough to see, soft at their edges, and enough
// of them to notice. The bundles are shuffled and the frames drawn with fixed seeds, so every run
// gives the same marks; every measure is taken over twelve frames so that no single draw decides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "common/StringHash.h"
#include "damage/DamageKinds.h"
#include "damage/PatchKernel.h"
#include "damage/PatchRandom.h"
#include "damage/PatchRepo.h"
#include "gpu/GpuFixture.h"

namespace morvalen {
namespace {

using DamageType = states::FilmDamage::DamageType;

constexpr std::size_t width = 1920;
constexpr std::size_t height = 1080;
constexpr float grey = 0.5f;
// A texel counts as marked when a channel moved by more than one step of 8-bit video.
constexpr float visible = 1.0f / 255.0f;

struct Rgba {
  float r, g, b, a;
};

// The marks of a set of frames.
struct Marks {
  std::size_t frames = 0;
  std::size_t marked = 0;    // texels, over every frame
  std::size_t coloured = 0;  // marked texels whose channels differ
  float darkest = 1.0f;      // the lowest marked value over the grey
  std::size_t dense = 0;     // marked texels at least 30 percent darker
  std::size_t soft = 0;      // marked texels less than 10 percent darker: the fringes
};

// The built-in bundles, shuffled with a seed of their own: a repository of the test's own, whatever
// the other tests of this program did with the process-wide one.
const patch_repo& seeded_bundles() {
  static const std::unique_ptr<patch_repo> repo = [] {
    impl::PatchRandom::instance().inject_seed(7);
    auto bundles = std::make_unique<patch_repo>();
    impl::PatchRandom::instance().inject_seed(std::nullopt);
    return bundles;
  }();
  return *repo;
}

class DefaultDamageLookTest : public test::GpuTest {
protected:
  void TearDown() override { impl::PatchRandom::instance().inject_seed(std::nullopt); }

  // The marks of one kind over twelve frames, each drawn from a seed of its own.
  Marks marks(const DamageType& kind) const {
    std::vector<float> texels(width * height * 4, grey);
    for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = 1.0f;
    const auto source = texture(desc(width, height), test::bytes_of(texels));
    const auto destination = desc(width, height).make(queue());
    const patch_repo& bundles = seeded_bundles();
    Marks m;
    for (std::uint32_t seed = 100; seed < 112; ++seed) {
      impl::PatchRandom::instance().inject_seed(seed);
      const auto bundle = bundles.get_patch_bundle(string_hash(kind.id));
      PatchKernel(queue(), kind, bundle, source, destination, true).process();
      const auto* frame =
          reinterpret_cast<const Rgba*>(static_cast<const mtl::Texture*>(destination->get_memory())->gpu_contents());
      ++m.frames;
      for (const Rgba& t : std::span(frame, width * height)) {
        const float low = std::min({t.r, t.g, t.b});
        if (std::max({std::fabs(t.r - grey), std::fabs(t.g - grey), std::fabs(t.b - grey)}) <= visible) continue;
        ++m.marked;
        if (t.r != t.g || t.g != t.b) ++m.coloured;
        m.darkest = std::min(m.darkest, low / grey);
        if (low / grey <= 0.7f) ++m.dense;
        if (low / grey > 0.9f) ++m.soft;
      }
    }
    return m;
  }
};

// Before, most marked texels came out purple or green, hairs marked about 200 texels a frame with
// some 50 of them dense, and the three kinds together about 250.
TEST_F(DefaultDamageLookTest, MarksAreNeutralGreyDenseAndSoft) {
  struct Case {
    const char* name;
    DamageType kind;
    std::size_t least_per_frame;  // marked texels per frame, on average
    std::size_t dense_per_frame;  // dense texels per frame, on average
    float darkest;                // the densest mark reaches at least this far down
  };
  // At 1080p the scratches' own scale leaves a scratch image a few texels wide: its line is
  // thinner than a texel and only its core reaches a tenth or more below the grey.
  // With the seeds fixed, the twelve frames mark 265 dust texels (39 dense, the darkest at 0.28 of
  // the grey), 3,361 hair texels (1,323 dense, 0.25) and 133 scratch texels (none dense, 0.86):
  // the bounds sit a little below them.
  const Case cases[] = {
      {"dust", impl::dust, 21, 3, 0.3f},
      {"hairs", impl::hairs, 270, 100, 0.3f},
      {"scratches", impl::scratches, 10, 0, 0.88f},
  };
  std::size_t marked = 0;
  std::size_t frames = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Marks m = marks(c.kind);
    EXPECT_EQ(m.coloured, 0u);  // a neutral default leaves the damage grey on grey
    EXPECT_GE(m.marked, c.least_per_frame * m.frames);
    EXPECT_GE(m.dense, c.dense_per_frame * m.frames);
    EXPECT_LE(m.darkest, c.darkest);
    EXPECT_GE(m.soft, m.marked / 10);  // edges fall off in faint fringes, not hard cut-outs
    marked += m.marked;
    frames = m.frames;
  }
  // The three kinds together mark a few hundred texels a frame: 3,759 over the twelve frames.
  EXPECT_GE(marked, 300 * frames);
}

}  // namespace
}  // namespace morvalen
