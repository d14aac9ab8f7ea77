#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <thread>

#include "ProfileTesting.h"
#include "gpu/TextureHolder.h"
#include "lutfiles/CameraLutXmp.h"
#include "lutfiles/MLutXmp.h"

namespace morvalen {
namespace {

using test::Bytes;

film_profile_cache& films() { return SimpleSingleton<film_profile_cache>::Instance(); }
camera_profile_cache& cameras() { return SimpleSingleton<camera_profile_cache>::Instance(); }

class ProfileCacheTest : public test::ProfileTest {
protected:
  std::string film_path() const { return storage() + "/LUTs/film/1.mlut"; }
  std::string camera_path() const { return storage() + "/LUTs/camera/1.clut"; }

  std::shared_ptr<FilmProfile> film(const void* queue, const _MVLN_StreamSpace_& space = {},
                                    MVLN_TransformDirection direction = MVLN_TransformDirection_Profile,
                                    const std::string& cache_dir = {}) {
    return films().get_lut(queue, film_path(), cache_dir, Defaults::key, space, direction);
  }
  std::shared_ptr<CameraProfile> camera(const std::string& cache_dir = {}) {
    return cameras().get_lut(queue(), camera_path(), cache_dir, Defaults::key, {}, MVLN_TransformDirection_Profile);
  }

  // A PNG that decodes but is no square LUT.
  static Bytes not_a_lut() {
    cv::Mat image(10, 20, CV_16UC3, cv::Scalar(100, 200, 300));
    Bytes png;
    cv::imencode(".png", image, png);
    return png;
  }
};

// key = 10·q + d + h(path) + h(space id) + 100000·type, wrapping; the cache folder and the other
// fields of the space do not enter it.
TEST_F(ProfileCacheTest, KeyFollowsItsFormula) {
  _MVLN_StreamSpace_ space;
  space.id = "camera";
  space.type = MVLN_StreamSpace_Type_Camera;
  const void* q = reinterpret_cast<const void*>(std::uintptr_t{0x7000});
  const std::string path = "/library/LUTs/film/42.mlut";
  const std::uint64_t expected = 10u * 0x7000u + 2u + string_hash(path) + string_hash("camera") + 100'000u * 30u;
  EXPECT_EQ(film_profile_cache::get_hash(q, path, "/a", space, MVLN_TransformDirection_Profile), expected);
  EXPECT_EQ(camera_profile_cache::get_hash(q, path, "/b", space, MVLN_TransformDirection_Profile), expected);
  space.type = MVLN_StreamSpace_Type(-2);
  EXPECT_EQ(film_profile_cache::get_hash(q, path, "", space, MVLN_TransformDirection_Profile),
            expected - 100'000u * 32u);
}

// One profile per queue, file, space id and type, and direction: later requests get the very
// same object; other directions, spaces and queues get their own.
TEST_F(ProfileCacheTest, EntriesAreSharedPerKey) {
  write_film(film_path(), stock(test::identity_rgb));
  const auto first = film(queue());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(film(queue()), first);
  _MVLN_StreamSpace_ alike;
  alike.expandable = true;  // outside the key
  EXPECT_EQ(film(queue(), alike), first);
  _MVLN_StreamSpace_ other_id;
  other_id.id = "rec_2020_g22";
  _MVLN_StreamSpace_ other_type;
  other_type.type = MVLN_StreamSpace_Type_Camera;
  EXPECT_NE(film(queue(), other_id), first);
  EXPECT_NE(film(queue(), other_type), first);
  EXPECT_NE(film(queue(), {}, MVLN_TransformDirection_Input), first);
  gpu_device_cache devices;
  const CommandQueueLease second = devices.borrow_command_queue(device->registry_id());
  const auto elsewhere = film(second.get());
  ASSERT_NE(elsewhere, nullptr);
  EXPECT_NE(elsewhere, first);
  EXPECT_EQ(elsewhere->get(0)->get_texture()->get_command_queue(), second.get());
  EXPECT_EQ(films().size(), 5u);
}

// Each image fills its slot with a 3D LUT of its size; slots without an image stay empty.
TEST_F(ProfileCacheTest, ImagesFillTheSlotsInOrder) {
  write_film(film_path(), {test::make_lut_png(16), test::make_lut_png(64)});
  const auto profile = film(queue());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->get(0)->get_lut_size(), 16u);
  EXPECT_EQ(profile->get(1)->get_lut_size(), 64u);
  EXPECT_EQ(profile->get(1)->get_lut_type(), CLut::type_3d);
  EXPECT_EQ(profile->get(1)->get_texture()->get_depth(), 64u);
  EXPECT_EQ(profile->get(2), nullptr);
  EXPECT_EQ(profile->get(3), nullptr);
}

// A missing file, an empty path, a container that cannot be opened (wrong key) or one whose
// image is no square LUT give no profile and store nothing; once the file is mended on disk the
// next request loads it, for the film and the camera cache alike.
TEST_F(ProfileCacheTest, FailedLoadsAreRetried) {
  EXPECT_EQ(film(queue()), nullptr);
  EXPECT_EQ(films().get_lut(queue(), "", "", Defaults::key, {}, MVLN_TransformDirection_Profile), nullptr);
  EXPECT_EQ(camera(), nullptr);

  test::LutContainerWriter(test::LutContainerWriter::Kind::film, test::fixture_lut_key())
      .payload(test::make_lut_png(4))
      .write(film_path());
  EXPECT_EQ(film(queue()), nullptr);
  write_film(film_path(), {test::make_lut_png(4), not_a_lut()});
  EXPECT_EQ(film(queue()), nullptr);
  EXPECT_EQ(films().size(), 0u);
  write_film(film_path(), stock(test::identity_rgb));
  const auto mended = film(queue());
  ASSERT_NE(mended, nullptr);
  EXPECT_NE(mended->get(2), nullptr);

  write_camera(camera_path(), not_a_lut());
  EXPECT_EQ(camera(), nullptr);
  EXPECT_EQ(cameras().size(), 0u);
  write_camera(camera_path(), test::make_lut_png(16));
  const auto camera_profile = camera();
  ASSERT_NE(camera_profile, nullptr);
  EXPECT_EQ(camera_profile->get()->get_lut_size(), 16u);
  EXPECT_EQ(cameras().size(), 1u);
}

// An exception while a profile loads (here the device has no shader library, so the
// conversion cannot be made) passes to the caller, stores nothing and releases the lock: the
// next caller, on another thread, is not blocked.
TEST_F(ProfileCacheTest, AnExceptionReleasesTheLockAndStoresNothing) {
  write_film(film_path(), stock(test::identity_rgb));
  mtl::DeviceConfig config;
  config.has_default_library = false;
  const auto bare = test::attach_device(config);
  gpu_device_cache devices;
  const CommandQueueLease bare_queue = devices.borrow_command_queue(bare->registry_id());
  EXPECT_ANY_THROW(film(bare_queue.get()));
  EXPECT_EQ(films().size(), 0u);
  std::shared_ptr<FilmProfile> other;
  std::thread([&] { other = film(queue()); }).join();
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(films().size(), 1u);
}

}  // namespace
}  // namespace morvalen
