/*
 * Checks PatchKernel, which takes from a seed how many patches a frame gets, fills one parameter
 * buffer per patch and dispatches overlay passes of up to four patches, or one copy pass when
 * nothing is drawn or no overlay pass can be built. The fixture clears the patch cache before and
 * after every test and drops the injected seed afterwards. `run` injects a seed before it builds
 * and processes a kernel, so a given seed gives the same draws each time. Tests read the
 * dispatches back through a ScopedDispatchTrace, the parameter blocks through `blocks` and the
 * texel data through `stored`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/SimpleSingleton.h"
#include "common/StringHash.h"
#include "damage/DamageKinds.h"
#include "damage/PatchBundle.h"
#include "damage/PatchCache.h"
#include "damage/PatchKernel.h"
#include "damage/PatchKernelImpl.h"
#include "damage/PatchRandom.h"
#include "damage/PatchRepo.h"
#include "gpu/GpuFixture.h"
#include "gpu/MemoryHolder.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/damage/PatchOverlay.h"
#include "shaders/abi/damage/PatchParameters.h"

namespace morvalen {
namespace {

using DamageType = states::FilmDamage::DamageType;
namespace patch_abi = shaders::abi::patch_overlay;
using shaders::abi::MVLN_PatchParameters;

// The 3 × 3 identity as nine floats; a block whose warp equals it is drawn without a warp.
constexpr std::array<float, 9> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Looks a bundle up by the hash of its key; the tests use the keys "dust", "hairs" and
// "scratches".
std::shared_ptr<PatchBundle> built_in(const char* key) {
  return SimpleSingleton<patch_repo>::Instance().get_patch_bundle(string_hash(key));
}

// Copies a kind and sets only its amount. With intensity 1 the amount sets the patch total n, so
// kind(dust, 10) gives n = 10.
DamageType kind(const DamageType& base, float amount) {
  DamageType type = base;
  type.amount.value = amount;
  return type;
}

// A seed whose frame count out of n is `count`.
std::uint32_t seed_for(std::uint64_t n, std::uint64_t count) {
  // Searches upward from 1 with no bound, so `count` must be one that draw_patch_count can give
  // for n: from max(0, n − 10) to n, as FrameCountsLieWithinTenBelowTheTotal shows.
  for (std::uint32_t seed = 1;; ++seed) {
    if (impl::draw_patch_count(seed, n) == count) return seed;
  }
}

// The test expects get_contents to return false here. The copy is capped at sizeof(block): a
// buffer of the wrong size is reported by the EXPECT_EQ without overrunning `block`, and any bytes
// it lacks stay zero.
MVLN_PatchParameters block_of(const MemoryHolder& buffer) {
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(buffer.get_contents(bytes));
  MVLN_PatchParameters block{};
  EXPECT_EQ(bytes.size(), sizeof(block));
  std::memcpy(&block, bytes.data(), std::min(bytes.size(), sizeof(block)));
  return block;
}

// The kernel function names in dispatch order, for comparing whole pass sequences at once.
std::vector<std::string> functions(const std::vector<mtl::TracedDispatch>& records) {
  std::vector<std::string> names;
  for (const auto& record : records) names.push_back(record.function);
  return names;
}

// SetUp empties the texture cache so that no test sees textures chosen by an earlier one. TearDown
// also drops the injected seed, so that a later test which injects none, such as the threaded one,
// draws from the engine itself.
class PatchKernelTest : public test::GpuTest {
protected:
  void SetUp() override { SimpleSingleton<patch_cache>::Instance().invalidate(); }
  void TearDown() override {
    impl::PatchRandom::instance().inject_seed(std::nullopt);
    SimpleSingleton<patch_cache>::Instance().invalidate();
  }

  // Grey with a pattern, so that a copy is told from an untouched texture.
  std::shared_ptr<TextureHolder> frame(std::size_t width, std::size_t height) const {
    std::vector<float> texels(width * height * 4);
    // Alpha is 1 and RGB is 0.3 + 0.001 × (i mod 97), so texel i = 1 holds 0.301 and the values
    // run from 0.3 to 0.396. A copy of this frame compares equal, and an untouched blank texture
    // does not.
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = (i % 4 == 3) ? 1.0f : 0.3f + 0.001f * float(i % 97);
    return texture(desc(width, height), test::bytes_of(texels));
  }

  // A texture of the same description that is given no data.
  std::shared_ptr<TextureHolder> blank(std::size_t width, std::size_t height) const {
    return desc(width, height).make(queue());
  }

  // Runs one frame with the seed injected and returns the kernel for inspection.
  std::unique_ptr<PatchKernel> run(const DamageType& type, const std::shared_ptr<PatchBundle>& bundle,
                                   const std::shared_ptr<TextureHolder>& source,
                                   const std::shared_ptr<TextureHolder>& destination, std::uint32_t seed,
                                   const std::string& library = "") const {
    // The seed is set before the kernel is built, and it stays injected until the next run or
    // TearDown.
    impl::PatchRandom::instance().inject_seed(seed);
    auto kernel = std::make_unique<PatchKernel>(queue(), type, bundle, source, destination, true, library);
    kernel->process();
    return kernel;
  }

  // One block per parameter buffer, in the order of the shared state, which is the patch order
  // that the binding test checks.
  static std::vector<MVLN_PatchParameters> blocks(const PatchKernel& kernel) {
    std::vector<MVLN_PatchParameters> result;
    for (const auto& buffer : kernel.get_shared_state()->parameters) result.push_back(block_of(*buffer));
    return result;
  }
};

// Frames of c patches run ⌊c/4⌋ passes of four and one of the rest; patch j of the frame is
// bound with the j-th chosen texture (modulo their number) and the j-th parameter block, the
// first pass reads the source and the later ones the destination they drew into.
TEST_F(PatchKernelTest, SplitsTheDrawnCountIntoPassesAndBindsEachPatch) {
  struct Case {
    std::uint64_t n;
    std::uint64_t count;
    std::vector<std::string> passes;
  };
  const std::string four = "kernel_morvalen_patch04_overlay";
  // Each count c splits into ⌊c/4⌋ four-patch passes and one more pass for c mod 4. So 15 of 25
  // gives 4 + 4 + 4 + 3, and 10 of 10 gives 4 + 4 + 2.
  const Case cases[] = {
      {4, 4, {four}},
      {4, 3, {"kernel_morvalen_patch03_overlay"}},
      {10, 10, {four, four, "kernel_morvalen_patch02_overlay"}},
      {10, 1, {"kernel_morvalen_patch01_overlay"}},
      {25, 15, {four, four, four, "kernel_morvalen_patch03_overlay"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " count " << c.count);
    const auto source = frame(64, 48);
    const auto destination = blank(64, 48);
    // One trace per case: records gather while the trace lives, so a shared trace would mix the
    // dispatches of several runs.
    mtl::ScopedDispatchTrace trace;
    const auto kernel =
        run(kind(impl::dust, float(c.n)), built_in("dust"), source, destination, seed_for(c.n, c.count));
    const auto records = trace.records(queue());
    EXPECT_EQ(functions(records), c.passes);

    const auto state = kernel->get_shared_state();
    // The kernel keeps one parameter buffer per drawn patch, not per pass.
    ASSERT_EQ(state->parameters.size(), c.count);
    ASSERT_FALSE(state->textures.empty());
    // With the default size balance only the two smallest dust sizes are chosen.
    for (const auto& texture : state->textures) EXPECT_TRUE(texture->get_width() == 16 || texture->get_width() == 32);

    std::size_t j = 0;
    for (std::size_t pass = 0; pass < records.size(); ++pass) {
      const auto& record = records[pass];
      // Pass 0 reads the source. Every later pass reads the destination, so that it builds on what
      // the earlier passes drew.
      const auto& read = pass == 0 ? source : destination;
      ASSERT_NE(record.texture(patch_abi::source), nullptr);
      EXPECT_EQ(record.texture(patch_abi::source)->object, read->get_memory());
      EXPECT_EQ(record.texture(patch_abi::destination)->object, destination->get_memory());
      // Threadgroups times threads must reach 64 × 48 in each direction, so every texel of the
      // frame gets a thread.
      EXPECT_GE(record.threadgroups.width * record.threads_per_threadgroup.width, 64u);
      EXPECT_GE(record.threadgroups.height * record.threads_per_threadgroup.height, 48u);
      // Only the last pass can be partial, so a pass that is not the four-patch function binds c
      // mod 4 patches: 3 for a count of 15.
      const std::size_t patches = record.function == four ? 4 : c.count % 4;
      for (std::size_t k = 0; k < patches; ++k, ++j) {
        const auto* texture = record.texture(patch_abi::patch(static_cast<std::uint32_t>(k)));
        const auto* buffer = record.buffer(patch_abi::parameters(static_cast<std::uint32_t>(k)));
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(buffer, nullptr);
        // Textures are reused in turn: with two chosen textures, patch 5 is bound with texture 1.
        EXPECT_EQ(texture->object, state->textures[j % state->textures.size()]->get_memory()) << "patch " << j;
        EXPECT_EQ(buffer->object, state->parameters[j]->get_memory()) << "patch " << j;
        EXPECT_EQ(buffer->length, 68u);
      }
      // Nothing may be bound at texture index 2 + 2 × patches (index 8 for a three-patch pass).
      EXPECT_EQ(record.texture(static_cast<std::uint32_t>(2 + 2 * patches)), nullptr);
    }
    // Across all passes, every drawn patch is bound exactly once.
    EXPECT_EQ(j, c.count);

    // The frame is 64 px wide against the canvas of 3840: scales are s × 1.0 × 1/60.
    for (const auto& block : blocks(*kernel)) {
      // Multiplying by 60 undoes the frame factor, so the checks below hold the drawn size factor
      // between 0.4 and 1.0, with a little slack for rounding.
      EXPECT_GE(block.position[0], 0.0f);
      EXPECT_LT(block.position[0], 1.0f);
      EXPECT_GE(block.opacity, 0.7f);
      EXPECT_LT(block.opacity, 1.0f);
      EXPECT_EQ(block.chromaticity, 1.0f);
      EXPECT_GE(block.scale[0] * 60.0f, 0.4f - 1e-5f);
      EXPECT_LT(block.scale[1] * 60.0f, 1.0f + 1e-5f);
      EXPECT_FALSE(block.negative);
      EXPECT_EQ(block.reserved, 0);
    }
  }
}

TEST_F(PatchKernelTest, FrameCountsLieWithinTenBelowTheTotal) {
  // Pairs of total n and the lowest count expected over 2000 seeds. For n = 4 the floor is 0
  // rather than −6, and for 512 it is 502.
  for (const auto& [n, low] : {std::pair<std::uint64_t, std::uint64_t>(4, 0), {25, 15}, {512, 502}}) {
    std::uint64_t seen_low = n;
    std::uint64_t seen_high = 0;
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
      const std::uint64_t count = impl::draw_patch_count(seed, n);
      seen_low = std::min(seen_low, count);
      seen_high = std::max(seen_high, count);
    }
    EXPECT_EQ(seen_low, low) << n;
    EXPECT_EQ(seen_high, n) << n;
  }
}

TEST_F(PatchKernelTest, TotalsAreBoundedWhateverTheSettings) {
  struct Case {
    float amount;
    float intensity;
    std::uint64_t total;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The totals behave as amount × intensity cut to a whole number within 0 to 512. {4.9, 1} gives
  // 4, {4, 0.5} gives 2 and {128, 1.5} gives 192. A negative or NaN input gives 0, and 1e9 or
  // infinity stops at 512.
  const Case cases[] = {{4, 1, 4},   {4.9f, 1, 4}, {4, 0.5f, 2},   {0, 1, 0},     {-3, 1, 0},
                        {nan, 1, 0}, {4, nan, 0},  {1e9f, 1, 512}, {inf, 1, 512}, {128, 1.5f, 192}};
  for (const Case& c : cases) {
    DamageType type = kind(impl::dust, c.amount);
    type.intensity = c.intensity;
    EXPECT_EQ(impl::patch_total(type), c.total) << c.amount << " × " << c.intensity;
  }
}

// Nothing to draw: the source is copied to the destination by one pass, nothing else runs.
TEST_F(PatchKernelTest, NothingToDrawCopiesTheSource) {
  struct Case {
    const char* what;
    DamageType type;
    std::shared_ptr<PatchBundle> bundle;
    std::uint32_t seed;
  };
  // Intensity 0 must give a total of 0 even when the amount is nonzero.
  DamageType dark = impl::dust;
  dark.intensity = 0.0f;
  const auto dust = built_in("dust");
  // Each case reaches the copy path by a different route: a zero or NaN total, no bundle, a bundle
  // with no images, or a seed that draws 0 of 4.
  const Case cases[] = {
      {"amount 0", kind(impl::dust, 0), dust, 1},
      {"intensity 0", dark, dust, 1},
      {"amount not a number", kind(impl::dust, std::numeric_limits<float>::quiet_NaN()), dust, 1},
      {"no bundle", impl::dust, nullptr, 1},
      {"bundle without sizes", impl::dust,
       std::make_shared<PatchBundle>(impl::dust, PatchBundle::Images{}, states::PatchType::standard, 512), 1},
      {"drawn count 0", impl::dust, dust, seed_for(4, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto source = frame(40, 30);
    const auto destination = blank(40, 30);
    mtl::ScopedDispatchTrace trace;
    run(c.type, c.bundle, source, destination, c.seed);
    // Only the copy function runs, and the destination must match the source texel for texel.
    EXPECT_EQ(functions(trace.records(queue())), std::vector<std::string>{"kernel_morvalen_pass"});
    EXPECT_EQ(stored(*destination), stored(*source));
  }
}

// With a library whose patch functions are missing, every pass fails to build: the frame still
// reaches the destination unchanged.
TEST_F(PatchKernelTest, WhenEveryPassFailsTheDestinationStillGetsTheSource) {
  // Count 3 needs one overlay pass and count 10 needs three. In both cases, when no pass can be
  // built, only the copy pass is dispatched.
  for (const std::uint64_t count : {3u, 10u}) {
    SCOPED_TRACE(count);
    const auto source = frame(40, 30);
    const auto destination = blank(40, 30);
    mtl::ScopedDispatchTrace trace;
    run(kind(impl::dust, 10), built_in("dust"), source, destination, seed_for(10, count),
        MORVALEN_TEST_PASS_ONLY_LIBRARY);
    EXPECT_EQ(functions(trace.records(queue())), std::vector<std::string>{"kernel_morvalen_pass"});
    EXPECT_EQ(stored(*destination), stored(*source));
  }
}

// The countdown starts at negative_balance × n and marks a patch negative while it is 2 or more.
TEST_F(PatchKernelTest, NegativeBalanceMarksTheFirstPatchesOfTheFrame) {
  struct Case {
    float balance;
    std::vector<bool> negative;
  };
  // The expected vectors have four entries, so the seed must draw all four patches. The results
  // fit a countdown of balance/100 × 4: at 100 it reads 4, 3, 2, 1, and the first three are
  // negative; at 50 it reads 2, 1, 0, −1, and only the first is.
  const Case cases[] = {
      {100, {true, true, true, false}}, {50, {true, false, false, false}}, {0, {false, false, false, false}}};
  for (const Case& c : cases) {
    DamageType type = impl::dust;
    type.negative_balance.value = c.balance;
    const auto kernel = run(type, built_in("dust"), frame(32, 32), blank(32, 32), seed_for(4, 4));
    std::vector<bool> negative;
    for (const auto& block : blocks(*kernel)) negative.push_back(block.negative);
    EXPECT_EQ(negative, c.negative) << c.balance;
  }
}

// Patch scales follow the frame's larger side against the kind's canvas size.
TEST_F(PatchKernelTest, ScalesFollowTheFrameAgainstTheCanvas) {
  struct Case {
    std::uint64_t canvas;
    std::size_t width;
    std::size_t height;
    float factor;
  };
  // The reference run has frame 100 against canvas 100, a factor of 1. A 384 × 216 frame on 384
  // keeps 1. Both 192 × 108 and 108 × 192 halve it, because the larger side counts. A canvas of 0
  // is expected to give 0.1 for a 384 × 216 frame.
  const Case cases[] = {{384, 384, 216, 1.0f}, {384, 192, 108, 0.5f}, {384, 108, 192, 0.5f}, {0, 384, 216, 0.1f}};
  // The same seed in every run makes the draws repeat, so only the frame factor can change the
  // scales. Positions are fractions of the frame, so they stay equal.
  const std::uint32_t seed = seed_for(4, 4);
  DamageType reference = impl::dust;
  reference.canvas_size = 100;
  const auto expected = blocks(*run(reference, built_in("dust"), frame(100, 20), blank(100, 20), seed));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.canvas);
    DamageType type = impl::dust;
    type.canvas_size = c.canvas;
    const auto drawn = blocks(*run(type, built_in("dust"), frame(c.width, c.height), blank(c.width, c.height), seed));
    ASSERT_EQ(drawn.size(), expected.size());
    for (std::size_t k = 0; k < drawn.size(); ++k) {
      EXPECT_FLOAT_EQ(drawn[k].scale[0], expected[k].scale[0] * c.factor);
      EXPECT_FLOAT_EQ(drawn[k].scale[1], expected[k].scale[1] * c.factor);
      EXPECT_EQ(drawn[k].position[0], expected[k].position[0]);
    }
  }

  // Scales beyond any slider's reach are held at eight times the patch's size.
  DamageType huge = impl::dust;
  huge.scale.value = 1e30f;
  for (const auto& block : blocks(*run(huge, built_in("dust"), frame(64, 64), blank(64, 64), seed))) {
    EXPECT_EQ(block.scale[0], impl::max_patch_scale);
    EXPECT_EQ(block.scale[1], impl::max_patch_scale);
  }
}

// Switches off mean no rotation, no warp and the patch's own size; on, the draws show.
TEST_F(PatchKernelTest, VariationSwitchesShapeEachBlock) {
  // Scratches with their default switches are expected to draw every block unrotated and unwarped.
  const std::uint32_t seed = seed_for(8, 8);
  for (const auto& block :
       blocks(*run(kind(impl::scratches, 8), built_in("scratches"), frame(64, 64), blank(64, 64), seed))) {
    EXPECT_EQ(block.rotation, 0.0f);
    EXPECT_TRUE(std::equal(std::begin(block.warp), std::end(block.warp), identity.begin()));
  }
  bool rotated = false;
  bool warped = false;
  // Dust with the same seed must show at least one rotated block and at least one warped block
  // among the eight.
  for (const auto& block : blocks(*run(kind(impl::dust, 8), built_in("dust"), frame(64, 64), blank(64, 64), seed))) {
    rotated = rotated || block.rotation != 0.0f;
    warped = warped || !std::equal(std::begin(block.warp), std::end(block.warp), identity.begin());
  }
  EXPECT_TRUE(rotated);
  EXPECT_TRUE(warped);

  // Unlike the 1/60 frame factor in the first test, both scales here are exactly 1. With both
  // switches off, neither the drawn size nor the frame-to-canvas factor is applied.
  DamageType fixed = kind(impl::dust, 8);
  fixed.scale_x_enabled = false;
  fixed.scale_y_enabled = false;
  for (const auto& block : blocks(*run(fixed, built_in("dust"), frame(64, 64), blank(64, 64), seed))) {
    EXPECT_EQ(block.scale[0], 1.0f);
    EXPECT_EQ(block.scale[1], 1.0f);
  }
}

// A side × side all-white image encoded as PNG in memory, for building bundles from known images.
std::vector<unsigned char> white_png(int side) {
  std::vector<unsigned char> bytes;
  cv::imencode(".png", cv::Mat(side, side, CV_8UC3, cv::Scalar(255, 255, 255)), bytes);
  return bytes;
}

// One texture serves every patch when only one could be chosen; with none, the placeholder does.
TEST_F(PatchKernelTest, FewerTexturesThanPatchesAreReused) {
  const auto single =
      std::make_shared<PatchBundle>(impl::dust, PatchBundle::Images{white_png(4)}, states::PatchType::standard, 512);
  mtl::ScopedDispatchTrace trace;
  // Two patches take one two-patch pass, and both of its patch slots must point to the same
  // texture.
  auto kernel = run(kind(impl::dust, 2), single, frame(32, 32), blank(32, 32), seed_for(2, 2));
  auto records = trace.records(queue());
  ASSERT_EQ(functions(records), std::vector<std::string>{"kernel_morvalen_patch02_overlay"});
  ASSERT_EQ(kernel->get_shared_state()->textures.size(), 1u);
  EXPECT_EQ(records[0].texture(patch_abi::patch(0))->object, records[0].texture(patch_abi::patch(1))->object);

  // Empty buckets: the bundle has a size but no patch to choose.
  const auto hollow =
      std::make_shared<PatchBundle>(impl::dust, PatchBundle::Images{white_png(4)}, states::PatchType::standard, 0);
  ASSERT_EQ(hollow->get_sizes().size(), 1u);
  // The trace is still live from the first run, so clearing it leaves only the second run's
  // dispatches.
  mtl::DispatchTrace::clear();
  const auto source = frame(32, 32);
  const auto destination = blank(32, 32);
  kernel = run(kind(impl::dust, 2), hollow, source, destination, seed_for(2, 2));
  records = trace.records(queue());
  ASSERT_EQ(functions(records), std::vector<std::string>{"kernel_morvalen_patch02_overlay"});
  // The placeholder fills both slots as a 1-wide rgba32 float texture, and the destination still
  // ends up equal to the source.
  const auto* placeholder = records[0].texture(patch_abi::patch(0));
  EXPECT_EQ(placeholder->object, records[0].texture(patch_abi::patch(1))->object);
  EXPECT_EQ(placeholder->size.width, 1u);
  EXPECT_EQ(placeholder->pixel_format, mtl::PixelFormat::rgba32_float);
  // 1 × 1 × 1, 4 channels, rgba32float, 2D, flags 1, no label.
  const TextureDesc made = kernel->get_shared_state()->placeholder->get_desc();
  // The members not named keep their defaults. The label is compared on its own as well, so a
  // mismatch there is reported by itself.
  const TextureDesc wanted{.width = 1, .height = 1, .pixel_format = TextureDesc::rgba32float, .label = ""};
  EXPECT_EQ(made, wanted);
  EXPECT_EQ(made.label, "");
  EXPECT_EQ(stored(*destination), stored(*source));
}

// The quad a block places its patch in, in destination pixels.
std::array<std::array<double, 2>, 4> footprint(const MVLN_PatchParameters& b, const TextureHolder& patch,
                                               std::size_t width, std::size_t height) {
  // The four corners of the patch's unit square go through the warp as a homogeneous map, are
  // centred on 0.5, and are scaled to patch pixels. They are then rotated and moved to position ×
  // frame size. With the identity warp, scale 1, an 8-pixel patch and position 0.5 in a 32-pixel
  // frame, corner (0, 0) gives lx = −4 and lands at x = 12.
  std::array<std::array<double, 2>, 4> corners;
  const std::array<std::array<double, 2>, 4> square = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  const double c = std::cos(double(b.rotation));
  const double s = std::sin(double(b.rotation));
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [x, y] = square[i];
    const double w = b.warp[2] * x + b.warp[5] * y + b.warp[8];
    const double lx = ((b.warp[0] * x + b.warp[3] * y + b.warp[6]) / w - 0.5) * double(patch.get_width()) * b.scale[0];
    const double ly = ((b.warp[1] * x + b.warp[4] * y + b.warp[7]) / w - 0.5) * double(patch.get_height()) * b.scale[1];
    corners[i] = {b.position[0] * double(width) + c * lx - s * ly, b.position[1] * double(height) + s * lx + c * ly};
  }
  return corners;
}

// Whether the point lies in the convex quad or within `margin` of it.
bool near_quad(const std::array<std::array<double, 2>, 4>& q, double px, double py, double margin) {
  // Twice the signed area gives the winding, so the edge test works whichever way the corners run.
  // An area of zero is treated as positive.
  double area = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& a = q[i];
    const auto& b = q[(i + 1) % 4];
    area += a[0] * b[1] - b[0] * a[1];
  }
  const double orientation = area >= 0 ? 1.0 : -1.0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& a = q[i];
    const auto& b = q[(i + 1) % 4];
    const double ex = b[0] - a[0];
    const double ey = b[1] - a[1];
    // The cross product equals the edge length times the signed distance from the edge. The point
    // is rejected once it lies more than `margin` outside any edge, which holds only for a convex
    // quad.
    const double cross = orientation * (ex * (py - a[1]) - ey * (px - a[0]));
    if (cross < -margin * std::hypot(ex, ey)) return false;
  }
  return true;
}

// Every texel a drawn patch changes lies inside the patch's placed quad, for each kind, in
// place and into another texture.
TEST_F(PatchKernelTest, ADrawnPatchChangesOnlyTexelsInsideItsFootprint) {
  constexpr std::size_t width = 160;
  constexpr std::size_t height = 120;
  std::size_t changed_total = 0;
  for (const auto* base : {&impl::dust, &impl::hairs, &impl::scratches}) {
    DamageType type = kind(*base, 1);
    // A canvas of 160 matches the frame width, so the frame factor is 1.
    type.canvas_size = 160;
    type.scale.value = 100;
    for (std::uint32_t round = 0; round < 6; ++round) {
      SCOPED_TRACE(testing::Message() << base->id << " round " << round);
      // The rounds alternate between drawing into a blank texture and drawing over the source.
      const bool in_place = round % 2 == 1;
      const auto source = frame(width, height);
      // Taken before the run, because an in-place run overwrites the source.
      const auto original = stored(*source);
      const auto destination = in_place ? source : blank(width, height);
      // Seeds with a count of 1, a different one each round.
      std::uint32_t seed = 1;
      // Takes the round-th seed, counting from 0, that draws 1 of 1, so each round places the
      // single patch differently.
      for (std::uint32_t found = 0;; ++seed) {
        if (impl::draw_patch_count(seed, 1) == 1 && found++ == round) break;
      }
      const auto kernel = run(type, built_in(base->id.c_str()), source, destination, seed);
      const auto state = kernel->get_shared_state();
      ASSERT_EQ(state->parameters.size(), 1u);
      const auto quad = footprint(block_of(*state->parameters[0]), *state->textures[0], width, height);

      std::vector<float> before(original.size() / sizeof(float));
      std::memcpy(before.data(), original.data(), original.size());
      std::vector<float> after;
      ASSERT_FALSE(destination->get_contents(after));
      for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
          const std::size_t at = (y * width + x) * 4;
          const bool same = std::equal(&after[at], &after[at] + 4, &before[at]);
          if (same) continue;
          ++changed_total;
          // Texel centres are tested with a margin of 0.75 pixels to allow for sampling at the
          // quad's edges. Patches must also leave alpha unchanged.
          ASSERT_TRUE(near_quad(quad, x + 0.5, y + 0.5, 0.75)) << "texel " << x << "," << y << " changed outside";
          EXPECT_EQ(after[at + 3], before[at + 3]);
        }
      }
    }
  }
  // Makes sure that at least one texel changed, so that the footprint checks tested something.
  EXPECT_GT(changed_total, 0u);
}

// Frames drawn on several threads at once share the random engine and the texture cache.
TEST_F(PatchKernelTest, FramesOnSeveralThreadsAtOnce) {
  // Each thread attaches its own device and borrows its own queue, while the random engine and the
  // patch cache stay shared. No seed is injected, so the draws vary between runs.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      const auto own_device = test::attach_device();
      gpu_device_cache devices;
      const CommandQueueLease own_queue = devices.borrow_command_queue(own_device->registry_id());
      TextureDesc d;
      d.width = 48;
      d.height = 32;
      const auto source = d.make(own_queue.get());
      const auto destination = d.make(own_queue.get());
      for (int frame = 0; frame < 10; ++frame) {
        PatchKernel kernel(own_queue.get(), kind(impl::hairs, 8), built_in("hairs"), source, destination, true, "");
        kernel.process();
        for (const auto& buffer : kernel.get_shared_state()->parameters) {
          const auto block = block_of(*buffer);
          EXPECT_GE(block.position[0], 0.0f);
          EXPECT_LT(block.position[1], 1.0f);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace morvalen
