#include <gtest/gtest.h>

#include "StreamSpaces.h"
#include "color/ColorTesting.h"
#include "color/stream/StreamSpaceCache.h"
#include "color/stream/StreamTransform.h"
#include "common/CineonLog.h"
#include "common/SimpleSingleton.h"
#include "common/StringHash.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/color/StreamTransform.h"

namespace morvalen {
namespace {

namespace arg = shaders::abi::stream_transform;
using test::Rgba;

stream_space_cache& luts() { return SimpleSingleton<stream_space_cache>::Instance(); }

class StreamSpaceCacheTest : public test::ColorTest {
protected:
  // The table is process-wide and keyed by queue addresses, which a later test's device may
  // reuse: every test starts from an empty table.
  void SetUp() override { luts().invalidate(); }

  // The dispatch of one stream transform of the space.
  mtl::TracedDispatch dispatch(const _MVLN_StreamSpace_& space, MVLN_TransformDirection direction) {
    const auto frame = desc(4, 4).make(queue());
    mtl::ScopedDispatchTrace trace;
    StreamTransform(queue(), frame, desc(4, 4).make(queue()), space, direction, 1.0f, true, "").process();
    const auto records = trace.records(queue());
    EXPECT_EQ(records.size(), 1u);
    return records.at(0);
  }

  // The Cineon log space of the input list: only a forward LUT.
  static _MVLN_StreamSpace_ cineon() {
    _MVLN_StreamSpace_ space = test::display_gamma_space();
    space.id = "cineon_log";
    space.transform_lut.is_identity = false;
    space.transform_lut.forward = ocio::CineonLog::forward::lut::params;
    space.transform_lut.inverse = LutParams{false, 0, 0, nullptr};
    return space;
  }
};

// The key adds the queue, 100 × the direction, the id's hash, 10⁶ × expandable, 10⁸ and 10⁹ ×
// the log and gamma flags and 10⁴ × (⌊100 × log base⌋ + type + ⌊100 × gamma base⌋).
TEST_F(StreamSpaceCacheTest, KeyFollowsItsFormula) {
  _MVLN_StreamSpace_ space = test::display_gamma_space();  // gamma base 10/9 → 111
  space.id = "cineon_log";
  space.expandable = true;
  space.type = MVLN_StreamSpace_Type_Camera;
  space.transform_func.cs_params.log.enabled = true;
  space.transform_func.cs_params.log.base = 10.0f;  // → 1000
  const void* q = reinterpret_cast<const void*>(std::uintptr_t{0x1000});
  const std::uint64_t expected = 0x1000u + 100u * 1u + string_hash("cineon_log") + 1'000'000u + 100'000'000u +
                                 1'000'000'000u + 10'000u * (1000u + 30u + 111u);
  EXPECT_EQ(stream_space_cache::get_hash(q, space, MVLN_TransformDirection_Input), expected);
  space.type = MVLN_StreamSpace_Type(-1);  // sign-extended, wrapping
  EXPECT_EQ(stream_space_cache::get_hash(q, space, MVLN_TransformDirection_Input), expected - 10'000u * 31u);
}

// A space without a LUT for the direction binds the 1 × 1 × 1 placeholder holding zeros with the
// LUT flag of the inverse record; direction 0 of a space with a forward LUT binds that LUT.
TEST_F(StreamSpaceCacheTest, EachDirectionBindsItsLutOrThePlaceholder) {
  const struct {
    _MVLN_StreamSpace_ space;
    MVLN_TransformDirection direction;
    std::size_t lut_side;
    bool lut_flag;
  } cases[] = {
      {_MVLN_StreamSpace_(), MVLN_TransformDirection_Input, 1, false},
      {_MVLN_StreamSpace_(), MVLN_TransformDirection_Output, 1, false},
      {cineon(), MVLN_TransformDirection_Output, 65, true},
      {cineon(), MVLN_TransformDirection_Input, 1, false},
      {cineon(), MVLN_TransformDirection_Profile, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.space.id << " direction " << c.direction);
    const mtl::TracedDispatch d = dispatch(c.space, c.direction);
    ASSERT_NE(d.texture(arg::lut), nullptr);
    EXPECT_EQ(d.texture(arg::lut)->size.width, c.lut_side);
    EXPECT_EQ(d.texture(arg::lut)->size.depth, c.lut_side);
    EXPECT_EQ(d.buffer(arg::lut_enabled)->value<bool>(), c.lut_flag);
    EXPECT_EQ(d.buffer(arg::function_enabled)->value<bool>(), !c.space.transform_func.is_identity);
    EXPECT_EQ(d.buffer(arg::direction)->value<std::int32_t>(), c.direction);
    EXPECT_EQ(d.buffer(arg::impact)->value<float>(), 1.0f);
    EXPECT_EQ(d.buffer(arg::gamma)->length, sizeof(arg::GammaBlock));
    EXPECT_EQ(d.buffer(arg::log)->length, sizeof(arg::LogBlock));
  }
  const auto placeholder = luts().get_lut(queue(), _MVLN_StreamSpace_(), MVLN_TransformDirection_Input);
  EXPECT_EQ(test::texels_of(*placeholder->get_texture()), (std::vector<Rgba>{{0, 0, 0, 0}}));
  // Direction 2 of a space that has both LUTs still gets the placeholder, with the inverse flag.
  _MVLN_StreamSpace_ both = cineon();
  both.transform_lut.inverse = ocio::CineonLog::inverse::lut::params;
  const mtl::TracedDispatch d = dispatch(both, MVLN_TransformDirection_Profile);
  EXPECT_EQ(d.texture(arg::lut)->size.width, 1u);
  EXPECT_TRUE(d.buffer(arg::lut_enabled)->value<bool>());
}

// One entry per queue, space and direction: the same request on one queue gives the very same
// LUT, another queue its own; spaces that differ only outside the key share one.
TEST_F(StreamSpaceCacheTest, EntriesAreSharedPerKey) {
  const _MVLN_StreamSpace_ space = cineon();
  const auto first = luts().get_lut(queue(), space, MVLN_TransformDirection_Output);
  EXPECT_EQ(luts().get_lut(queue(), space, MVLN_TransformDirection_Output), first);
  _MVLN_StreamSpace_ other = space;
  other.transform_func.cs_params.gamma.lin_side_slope = 7.0f;
  EXPECT_EQ(luts().get_lut(queue(), other, MVLN_TransformDirection_Output), first);

  gpu_device_cache devices;
  const CommandQueueLease second_queue = devices.borrow_command_queue(device->registry_id());
  const auto elsewhere = luts().get_lut(second_queue.get(), space, MVLN_TransformDirection_Output);
  EXPECT_NE(elsewhere, first);
  EXPECT_EQ(elsewhere->get_texture()->get_command_queue(), second_queue.get());
}

// After invalidate a request builds a new LUT while the one handed out stays valid, and a
// transform still binds a texture, the placeholder included; a LUT that cannot be built binds
// the placeholder with the LUT flag off and is tried again at the next request.
TEST_F(StreamSpaceCacheTest, InvalidateAndFailedLoadsNeverLeaveANullTexture) {
  const _MVLN_StreamSpace_ space = cineon();
  const auto before = luts().get_lut(queue(), space, MVLN_TransformDirection_Output);
  luts().invalidate();
  const auto after = luts().get_lut(queue(), space, MVLN_TransformDirection_Output);
  EXPECT_NE(after, before);
  EXPECT_EQ(before->get_texture()->get_width(), 65u);
  luts().invalidate();
  for (const MVLN_TransformDirection direction : {MVLN_TransformDirection_Input, MVLN_TransformDirection_Output}) {
    const mtl::TracedDispatch d = dispatch(_MVLN_StreamSpace_(), direction);
    ASSERT_NE(d.texture(arg::lut), nullptr);
    EXPECT_EQ(d.texture(arg::lut)->size.width, 1u);
  }

  _MVLN_StreamSpace_ broken = cineon();
  broken.id = "broken";
  broken.transform_lut.forward = LutParams{true, 65, 4, nullptr};
  EXPECT_EQ(luts().get_lut(queue(), broken, MVLN_TransformDirection_Output), nullptr);
  const mtl::TracedDispatch d = dispatch(broken, MVLN_TransformDirection_Output);
  ASSERT_NE(d.texture(arg::lut), nullptr);
  EXPECT_EQ(d.texture(arg::lut)->size.width, 1u);
  EXPECT_FALSE(d.buffer(arg::lut_enabled)->value<bool>());
  const std::vector<float> data = test::floats_of(test::lattice_of(65, test::identity_of));
  broken.transform_lut.forward.data = data.data();
  const auto mended = luts().get_lut(queue(), broken, MVLN_TransformDirection_Output);
  ASSERT_NE(mended, nullptr);
  EXPECT_EQ(mended->get_texture()->get_width(), 65u);
}

TEST(StreamSpaceTransformFunc, IdentityHasIdentityMatricesAndNoCurves) {
  const MVLN_StreamSpace_TransformFunc identity = stream_space_transform_func_identity();
  EXPECT_TRUE(identity.is_identity);
  EXPECT_TRUE(arma::approx_equal(identity.cs_forward_matrix, arma::Mat<float>(4, 4, arma::fill::eye), "absdiff", 0));
  EXPECT_TRUE(arma::approx_equal(identity.cs_inverse_matrix, arma::Mat<float>(4, 4, arma::fill::eye), "absdiff", 0));
  EXPECT_FALSE(identity.cs_params.gamma.enabled);
  EXPECT_FALSE(identity.cs_params.log.enabled);
  EXPECT_EQ(identity.cs_params.gamma.base, 0.0f);
  EXPECT_EQ(identity.cs_params.log.log2_base, 0.0f);
}

}  // namespace
}  // namespace morvalen
