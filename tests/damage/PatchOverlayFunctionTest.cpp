/*
 * Runs the patch overlay functions directly, without PatchKernel, to check how one function places
 * and blends given patches. `patch` builds 8 × 8 rgba8 patches from a predicate, and `frame`
 * builds a 32 × 32 grey frame, converted by a copy pass when another format is asked for.
 * `overlay` uploads each parameter block and binds a patch texture and its buffer through
 * setup_block for each slot that has a patch. Tests then compare every texel with hand-worked
 * expectations for placement, flips, rotation, warp, opacity, negative patches, coverage,
 * chromaticity and the order of several patches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "filters/WarpKernel.h"
#include "gpu/GpuFixture.h"
#include "gpu/Kernel.h"
#include "gpu/MemoryHolder.h"
#include "shaders/abi/damage/PatchOverlay.h"
#include "shaders/abi/damage/PatchParameters.h"

namespace morvalen {
namespace {

namespace patch_abi = shaders::abi::patch_overlay;
using shaders::abi::MVLN_PatchParameters;

constexpr std::size_t frame_side = 32;
// Grey 0.5 makes the blends easy to work by hand: half opacity gives 0.5 × (1 − 0.5) = 0.25.
constexpr float grey = 0.5f;

// Centred, at the patch's own size, unwarped, fully opaque and greyed. All other members are zero,
// so the block is not flipped, not rotated and not negative. An 8-pixel patch then covers pixels
// 12 to 19 of the frame in each direction.
MVLN_PatchParameters centred_block() {
  MVLN_PatchParameters block{};
  block.position[0] = 0.5f;
  block.position[1] = 0.5f;
  block.scale[0] = 1.0f;
  block.scale[1] = 1.0f;
  WarpKernel::Options().get_warp_matrix(block.warp, false);
  block.opacity = 1.0f;
  block.chromaticity = 0.0f;
  return block;
}

// Which pixel of the 32 × 32 frame the patch covers, and what it makes of the grey there.
using Expectation = std::function<bool(std::size_t x, std::size_t y)>;

// Half-open on both axes: x0 and y0 count as inside, x1 and y1 do not.
bool in_box(std::size_t x, std::size_t y, std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
  return x >= x0 && x < x1 && y >= y0 && y < y1;
}

class PatchOverlayTest : public test::GpuTest {
protected:
  // An 8 × 8 rgba8 patch, white where `lit` says, black elsewhere.
  std::shared_ptr<TextureHolder> patch(const std::function<bool(std::size_t, std::size_t)>& lit) const {
    // Row-major RGBA bytes with alpha 255 everywhere, so only the colour carries the shape.
    std::vector<std::byte> texels;
    for (std::size_t y = 0; y < 8; ++y) {
      for (std::size_t x = 0; x < 8; ++x) {
        const auto v = static_cast<std::byte>(lit(x, y) ? 255 : 0);
        texels.insert(texels.end(), {v, v, v, std::byte{255}});
      }
    }
    return texture(desc(8, 8, TextureDesc::rgba8), texels);
  }

  std::shared_ptr<TextureHolder> frame(TextureDesc::PixelFormat format = TextureDesc::rgba32float) const {
    std::vector<float> texels(frame_side * frame_side * 4, grey);
    for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = 1.0f;
    if (format == TextureDesc::rgba32float) return texture(desc(frame_side, frame_side), test::bytes_of(texels));
    // For other formats, the float grey frame is copied by the plain pass function into a texture
    // of the asked format.
    const auto converted = desc(frame_side, frame_side, format).make(queue());
    Kernel(queue(), "kernel_morvalen_pass", texture(desc(frame_side, frame_side), test::bytes_of(texels)), converted,
           true, "")
        .process();
    return converted;
  }

  std::shared_ptr<MemoryHolder> buffer(const MVLN_PatchParameters& block) const {
    return MemoryHolder::Make(queue(), &block, sizeof(block), MemoryDesc::read_write);
  }

  // Runs the overlay of `count` patches; patch k is bound only where `patches[k]` is set.
  void overlay(std::size_t count, const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination,
               const std::vector<std::shared_ptr<TextureHolder>>& patches,
               const std::vector<MVLN_PatchParameters>& blocks) const {
    // names[count − 1] picks the function for `count` patches, so count must be from 1 to the
    // number of names. A buffer is made for every block, but a slot whose patch is null gets
    // neither binding. The lambda captures by reference, which holds because process runs before
    // `overlay` returns.
    Kernel kernel(queue(), patch_abi::names[count - 1], source, destination, true, "");
    std::vector<std::shared_ptr<MemoryHolder>> buffers;
    for (const auto& block : blocks) buffers.push_back(buffer(block));
    kernel.setup_block = [&](CommandEncoder& encoder) {
      for (std::size_t k = 0; k < patches.size(); ++k) {
        if (!patches[k]) continue;
        encoder.set(patches[k], patch_abi::patch(static_cast<std::uint32_t>(k)));
        encoder.set(buffers[k], patch_abi::parameters(static_cast<std::uint32_t>(k)));
      }
      return CommandEncoder::Size{};
    };
    kernel.process();
  }

  static std::vector<float> floats(const TextureHolder& texture) {
    std::vector<float> texels;
    EXPECT_FALSE(texture.get_contents(texels));
    return texels;
  }
};

// Each case lays one patch over grey and names the pixels it covers and their value there.
TEST_F(PatchOverlayTest, PlacesScalesFlipsRotatesAndWarpsThePatch) {
  const auto all = [](std::size_t, std::size_t) { return true; };
  const auto left_half = [](std::size_t x, std::size_t) { return x < 4; };
  const auto top_half = [](std::size_t, std::size_t y) { return y < 4; };
  const auto top_left = [](std::size_t x, std::size_t y) { return x < 4 && y < 4; };
  const auto centre = [](std::size_t x, std::size_t y) { return in_box(x, y, 12, 20, 12, 20); };

  struct Case {
    const char* what;
    std::function<bool(std::size_t, std::size_t)> lit;
    std::function<void(MVLN_PatchParameters&)> change;
    Expectation covered;
    float value;  // inside the covered pixels
  };
  // A lit patch at full opacity darkens the covered texels to 0, and a negative one lightens them
  // to 1. At half opacity the grey goes to 0.25, or to 0.5 + 0.5 × 0.5 = 0.75 when the patch is
  // negative. An opacity of 3 acts as 1.
  const Case cases[] = {
      {"centred", all, [](auto&) {}, centre, 0.0f},
      {"negative", all, [](auto& b) { b.negative = true; }, centre, 1.0f},
      {"half opacity", all, [](auto& b) { b.opacity = 0.5f; }, centre, 0.25f},
      {"half opacity negative", all,
       [](auto& b) {
         b.opacity = 0.5f;
         b.negative = true;
       },
       centre, 0.75f},
      {"opacity clamps at 1", all, [](auto& b) { b.opacity = 3.0f; }, centre, 0.0f},
      {"moved", all,
       [](auto& b) {
         b.position[0] = 0.25f;
         b.position[1] = 0.75f;
       },
       [](std::size_t x, std::size_t y) { return in_box(x, y, 4, 12, 20, 28); }, 0.0f},
      {"scaled", all,
       [](auto& b) {
         b.scale[0] = 2.0f;
         b.scale[1] = 0.5f;
       },
       [](std::size_t x, std::size_t y) { return in_box(x, y, 8, 24, 14, 18); }, 0.0f},
      {"half patch", left_half, [](auto&) {}, [](std::size_t x, std::size_t y) { return in_box(x, y, 12, 16, 12, 20); },
       0.0f},
      {"flipped x", left_half, [](auto& b) { b.flip_x = true; },
       [](std::size_t x, std::size_t y) { return in_box(x, y, 16, 20, 12, 20); }, 0.0f},
      {"flipped y", top_half, [](auto& b) { b.flip_y = true; },
       [](std::size_t x, std::size_t y) { return in_box(x, y, 12, 20, 16, 20); }, 0.0f},
      {"quarter turn", top_left, [](auto& b) { b.rotation = std::numbers::pi_v<float> / 2; },
       [](std::size_t x, std::size_t y) { return in_box(x, y, 16, 20, 12, 16); }, 0.0f},
      {"warped to half size", all,
       [](auto& b) {
         WarpKernel::Options quarter;
         for (auto& corner : quarter.corners) corner = {0.25f, 0.25f};
         quarter.get_warp_matrix(b.warp, true);
       },
       [](std::size_t x, std::size_t y) { return in_box(x, y, 14, 18, 14, 18); }, 0.0f},
      {"singular warp draws unwarped", all, [](auto& b) { std::fill(std::begin(b.warp), std::end(b.warp), 0.0f); },
       centre, 0.0f},
      {"zero opacity", all, [](auto& b) { b.opacity = 0.0f; }, [](std::size_t, std::size_t) { return false; }, 0.0f},
      {"zero scale", all, [](auto& b) { b.scale[0] = 0.0f; }, [](std::size_t, std::size_t) { return false; }, 0.0f},
      {"not a number", all, [](auto& b) { b.position[0] = std::nanf(""); },
       [](std::size_t, std::size_t) { return false; }, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MVLN_PatchParameters block = centred_block();
    c.change(block);
    // Every case runs both into a fresh texture and over its own source, and the results must
    // match.
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(in_place ? "in place" : "into another texture");
      const auto source = frame();
      const auto destination = in_place ? source : desc(frame_side, frame_side).make(queue());
      overlay(1, source, destination, {patch(c.lit)}, {block});
      const auto out = floats(*destination);
      for (std::size_t y = 0; y < frame_side; ++y) {
        for (std::size_t x = 0; x < frame_side; ++x) {
          const float* texel = &out[(y * frame_side + x) * 4];
          const float expected = c.covered(x, y) ? c.value : grey;
          for (int channel = 0; channel < 3; ++channel) {
            ASSERT_NEAR(texel[channel], expected, 1e-5) << x << "," << y << " channel " << channel;
          }
          // Alpha must stay 1 whatever the patch does to the colour.
          ASSERT_EQ(texel[3], 1.0f) << x << "," << y;
        }
      }
    }
  }
}

// A patch smaller than a texel takes the light of the share of the texel it covers (the working
// space decoded with its 2.2 power), and chromaticity says whether the covered share keeps the
// picture's colour.
TEST_F(PatchOverlayTest, CoverageMixesLightAndChromaticityKeepsOrGreysTheColour) {
  MVLN_PatchParameters block = centred_block();
  block.scale[0] = 0.25f;  // the 8 × 8 patch covers 2 × 2 texels
  block.scale[1] = 0.25f;
  const auto source = frame();
  const auto destination = desc(frame_side, frame_side).make(queue());
  overlay(1, source, destination, {patch([](std::size_t x, std::size_t) { return x < 2; })}, {block});
  auto out = floats(*destination);
  // The lit quarter of the patch covers half of texel (15, y) for y = 15, 16: half its light stays.
  for (std::size_t y = 15; y < 17; ++y) {
    // Half the light of grey stays, encoded back with the 2.2 power: 0.5 × 0.5^(1/2.2), about
    // 0.365. The texel next to it, outside the patch, keeps 0.5.
    EXPECT_NEAR(out[(y * frame_side + 15) * 4], grey * std::pow(0.5f, 1.0f / 2.2f), 1e-5) << y;
    EXPECT_NEAR(out[(y * frame_side + 16) * 4], grey, 1e-6) << y;
  }

  // Over a coloured frame a half-opaque speck keeps the colour at chromaticity 1 (every channel
  // halved) and leaves the grey of its luminance at chromaticity 0.
  std::vector<float> coloured;
  for (std::size_t i = 0; i < frame_side * frame_side; ++i) coloured.insert(coloured.end(), {0.6f, 0.4f, 0.2f, 1.0f});
  const auto light = [](float v) { return std::pow(v, 2.2f); };
  for (const float chromaticity : {0.0f, 1.0f}) {
    MVLN_PatchParameters speck = centred_block();
    speck.chromaticity = chromaticity;
    speck.opacity = 0.5f;
    const auto target = desc(frame_side, frame_side).make(queue());
    overlay(1, texture(desc(frame_side, frame_side), test::bytes_of(coloured)), target,
            {patch([](std::size_t, std::size_t) { return true; })}, {speck});
    out = floats(*target);
    const float* c = &out[(16 * frame_side + 16) * 4];
    if (chromaticity == 1.0f) {
      // The expectations halve each stored channel: 0.6, 0.4 and 0.2 become 0.3, 0.2 and 0.1.
      EXPECT_NEAR(c[0], 0.3f, 1e-5);
      EXPECT_NEAR(c[1], 0.2f, 1e-5);
      EXPECT_NEAR(c[2], 0.1f, 1e-5);
    } else {
      EXPECT_NEAR(c[0], c[1], 1e-6);
      EXPECT_NEAR(c[1], c[2], 1e-6);
      // The Rec. 709 luminance of the halved colour, taken in linear light, must equal the grey's
      // linear light.
      const float y = 0.2126f * light(0.3f) + 0.7152f * light(0.2f) + 0.0722f * light(0.1f);
      EXPECT_NEAR(light(c[0]), y, 1e-6);
    }
    // The first channel of a texel outside the speck keeps its source value exactly.
    EXPECT_EQ(out[(4 * frame_side + 4) * 4], 0.6f);  // outside the speck
  }
}

// Patches are laid in order, a patch left unbound is skipped, and other formats are converted.
TEST_F(PatchOverlayTest, SeveralPatchesUnboundPatchesAndOtherFormats) {
  MVLN_PatchParameters first = centred_block();
  first.opacity = 0.5f;
  MVLN_PatchParameters second = centred_block();
  second.position[0] = 0.625f;  // overlaps the right half of the first
  second.opacity = 0.5f;
  second.negative = true;
  const auto lit = patch([](std::size_t, std::size_t) { return true; });

  // The rgba16float source checks that the function reads formats other than rgba32float.
  const auto source = frame(TextureDesc::rgba16float);
  const auto destination = desc(frame_side, frame_side).make(queue());
  // Count 3 runs the three-patch function. Slot 1 is left unbound and must draw nothing, although
  // its block is uploaded.
  overlay(3, source, destination, {lit, nullptr, lit}, {first, first, second});
  const auto out = floats(*destination);
  const auto at = [&](std::size_t x, std::size_t y) { return out[(y * frame_side + x) * 4]; };
  EXPECT_NEAR(at(13, 16), 0.25f, 1e-5);   // the first only
  EXPECT_NEAR(at(18, 16), 0.625f, 1e-5);  // the first, then the second: 0.25 + 0.5 · 0.75
  EXPECT_NEAR(at(22, 16), 0.75f, 1e-5);   // the second only
  // A texel covered by no patch keeps the grey.
  EXPECT_NEAR(at(5, 5), grey, 1e-6);
}

}  // namespace
}  // namespace morvalen
