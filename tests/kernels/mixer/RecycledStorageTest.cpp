#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernels/ca_reduction/CAReductionKernel.h"
#include "kernels/grain/FilmGrainKernel.h"
#include "kernels/grain/GrainRandom.h"
#include "kernels/grain/ScanGrainKernel.h"
#include "kernels/mixer/HalationBloomMixer.h"
#include "mtl/Storage.h"
#include "support/StageTesting.h"

// The optical and grain stages on work textures made from recycled storage: their compute
// functions declare the textures they write whole, so such textures are not cleared first; a
// texel they left unwritten would then show what an earlier frame left there.
namespace morvalen {
namespace {

class RecycledStorageTest : public test::StageTest {
protected:
  void SetUp() override {
    test::StageTest::SetUp();
    saved_ = mtl::StoragePool::instance().capacity();
    empty_pool();
  }
  void TearDown() override {
    mtl::StoragePool::instance().set_capacity(saved_);
    test::StageTest::TearDown();
  }

  // Lets every pooled block go, so that the next textures are fresh.
  void empty_pool() const {
    mtl::StoragePool::instance().set_capacity(0);
    mtl::StoragePool::instance().set_capacity(std::size_t{256} << 20);
  }

  std::size_t saved_ = 0;
};

// Large enough that the pool keeps the textures' blocks.
constexpr std::size_t frame_width = 160;
constexpr std::size_t frame_height = 120;

// A lit frame with edges and colour fringes, and one of very different values for the frame
// before it.
test::Image frame_of(float base, float highlight) {
  test::Image image(frame_width, frame_height, {base, base * 1.2f, base * 1.5f, 1.0f});
  for (std::size_t y = 30; y < 80; ++y) {
    for (std::size_t x = 40; x < 100; ++x) image.at(x, y) = {highlight, highlight * 0.9f, highlight * 0.5f, 1.0f};
  }
  for (std::size_t y = 0; y < frame_height; ++y) image.at(120, y) = {0.9f, 0.1f, 0.6f, 1.0f};
  return image;
}

State with_small_grain_canvas(State state) {
  state.grain_options.canvas_size = {2.0f * frame_width, 2.0f * frame_height};
  return state;
}

using Stage = std::function<void(const void*, const std::shared_ptr<TextureHolder>&,
                                 const std::shared_ptr<TextureHolder>&)>;

template <typename Kernel>
Stage stage_of(const State& state) {
  return [state](const void* queue, const std::shared_ptr<TextureHolder>& source,
                 const std::shared_ptr<TextureHolder>& destination) {
    film_grain_random().seed(3);
    scan_grain_random().seed(3);
    Kernel(queue, state, source, destination, true, "").process();
  };
}

// Each stage renders a frame the same, bit for bit, on fresh storage and after a frame of other
// values has left its work textures in the pool.
TEST_F(RecycledStorageTest, StagesRenderTheSameAsOnFreshStorage) {
  State both;
  both.halation_options.enabled = true;
  both.bloom_options.enabled = true;
  State scan = with_small_grain_canvas(State());
  scan.grain_options.type = 1;
  const struct Case {
    std::string name;
    Stage run;
  } cases[] = {
      {"halation and bloom", stage_of<HalationBloomMixer>(both)},
      {"chromatic-aberration reduction", stage_of<CAReductionKernel>(State())},
      {"film grain", stage_of<FilmGrainKernel>(with_small_grain_canvas(State()))},
      {"scan grain", stage_of<ScanGrainKernel>(scan)},
  };
  for (const TextureDesc::PixelFormat format : {TextureDesc::rgba16float, TextureDesc::rgba32float}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (format == TextureDesc::rgba16float ? ", half" : ", float"));
      const auto frame = texture_of(frame_of(0.2f, 6.0f), format);
      const auto earlier = texture_of(frame_of(40.0f, 900.0f), format);

      empty_pool();
      const auto fresh = desc(frame_width, frame_height, format).make(queue());
      c.run(queue(), frame, fresh);
      const std::vector<float> expected = contents(*fresh);

      c.run(queue(), earlier, desc(frame_width, frame_height, format).make(queue()));
      const auto recycled = desc(frame_width, frame_height, format).make(queue());
      c.run(queue(), frame, recycled);
      const std::vector<float> actual = contents(*recycled);
      ASSERT_EQ(actual.size(), expected.size());
      EXPECT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(float)), 0);
    }
  }
}

}  // namespace
}  // namespace morvalen
