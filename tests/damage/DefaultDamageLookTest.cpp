// What the default film damage looks like on a mid-grey 1080p frame, as a scan would show dust,
// hairs and scratches: neutral grey marks, dense enough to see, soft at their edges, and enough
// of them to notice. Frames are drawn with fixed seeds (the bundles' own order still changes from
// run to run); every measure is taken over twelve frames so that no single draw decides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "common/SimpleSingleton.h"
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

class DefaultDamageLookTest : public test::GpuTest {
protected:
  void TearDown() override { impl::PatchRandom::instance().inject_seed(std::nullopt); }

  // The marks of one kind over twelve frames, each drawn from a seed of its own.
  Marks marks(const DamageType& kind) const {
    std::vector<float> texels(width * height * 4, grey);
    for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = 1.0f;
    const auto source = texture(desc(width, height), test::bytes_of(texels));
    const auto destination = desc(width, height).make(queue());
    Marks m;
    for (std::uint32_t seed = 100; seed < 112; ++seed) {
      impl::PatchRandom::instance().inject_seed(seed);
      const auto bundle = SimpleSingleton<patch_repo>::Instance().get_patch_bundle(string_hash(kind.id));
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
  const Case cases[] = {
      // The bundles' order changes from run to run, so the densest dust mark of twelve frames
      // lands anywhere near half the grey: the bound leaves room for that draw.
      {"dust", impl::dust, 18, 2, 0.55f},
      {"hairs", impl::hairs, 240, 75, 0.45f},
      {"scratches", impl::scratches, 7, 0, 0.9f},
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
  // The three kinds together mark a few hundred texels a frame. With the bundles' order changing
  // from run to run, twelve frames have been seen to average 274 to well above 280.
  EXPECT_GE(marked, 260 * frames);
}

}  // namespace
}  // namespace morvalen
