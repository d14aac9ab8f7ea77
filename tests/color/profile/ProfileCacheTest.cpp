#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <thread>

#include "ProfileTesting.h"
#include "gpu/TextureHolder.h"
#include "lutfiles/CameraLutXmp.h"
#include "lutfiles/LutCacheFiles.h"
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

// The nominal LUT comes paired node by node with each side LUT of its shape: texel (2r, g, b) of
// the pair is node (r, g, b) of the nominal LUT, texel (2r + 1, g, b) that of the side one. A side
// slot that is empty or of another size has no pair.
TEST_F(ProfileCacheTest, TheNominalLutIsPairedWithEachSideLutOfItsShape) {
  write_film(film_path(),
             {test::make_lut_png(16), test::make_hald_png(16, test::scaled(0.25f)), test::make_lut_png(64)});
  const auto profile = film(queue());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->get_pair(2), nullptr);
  const auto& pair = profile->get_pair(1);
  ASSERT_NE(pair, nullptr);
  const TextureHolder& nominal = *profile->get(0)->get_texture();
  const TextureHolder& side = *profile->get(1)->get_texture();
  EXPECT_EQ(pair->get_width(), 2 * nominal.get_width());
  EXPECT_EQ(pair->get_height(), nominal.get_height());
  EXPECT_EQ(pair->get_depth(), nominal.get_depth());
  EXPECT_EQ(pair->get_pixel_format(), nominal.get_pixel_format());
  std::vector<std::byte> a(nominal.get_length()), b(side.get_length()), both(pair->get_length());
  ASSERT_FALSE(nominal.get_contents(a.data(), a.size()));
  ASSERT_FALSE(side.get_contents(b.data(), b.size()));
  ASSERT_FALSE(pair->get_contents(both.data(), both.size()));
  const std::size_t texel = a.size() / (nominal.get_width() * nominal.get_height() * nominal.get_depth());
  for (std::size_t i = 0; i < a.size(); i += texel) {
    ASSERT_EQ(std::memcmp(both.data() + 2 * i, a.data() + i, texel), 0) << "nominal node " << i / texel;
    ASSERT_EQ(std::memcmp(both.data() + 2 * i + texel, b.data() + i, texel), 0) << "side node " << i / texel;
  }

  write_film(film_path(), {test::make_lut_png(16)});
  films().invalidate();
  const auto nominal_only = film(queue());
  ASSERT_NE(nominal_only, nullptr);
  EXPECT_EQ(nominal_only->get_pair(1), nullptr);
  EXPECT_EQ(nominal_only->get_pair(2), nullptr);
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

// A damage done to the cache files of one container, given their base path.
struct CacheDamage {
  const char* what;
  std::function<void(const std::string& base)> apply;
};

// The user's cache folders as the render road uses them: the library names the container and the
// cache folder of its kind. A cache that gives no complete, valid profile is passed over, the
// container is read again and the cache rewritten as it was; a container whose images are not
// LUTs gives no profile and leaves no cache, so that it loads once it is mended.
class ProfileCacheFolderTest : public ProfileCacheTest {
protected:
  // How one kind of profile travels the render road.
  struct Road {
    ProfileKind kind;
    const char* local_path;
    const char* cache_prefix;
    std::vector<const char*> lut_files;                                      // the cache's LUT file suffixes
    std::function<void(const std::string& path, const Bytes& image)> write;  // a container of three or one image
    // A request through the cache of the kind: whether it gives a profile with all its LUTs.
    std::function<bool(const ProfileFile& file)> complete;
  };

  Road film_road() {
    return {ProfileKind::film,
            "/LUTs/film/stock.mlut",
            "mlut_",
            {".clut0", ".clut1", ".clut2"},
            [](const std::string& path, const Bytes& image) {
              write_film(path, {test::make_lut_png(16), image, test::make_lut_png(16)});
            },
            [this](const ProfileFile& file) {
              const auto profile = films().get_lut(queue(), file.path, file.cache_dir, Defaults::key, {},
                                                   MVLN_TransformDirection_Profile);
              return profile != nullptr && profile->get(0) && profile->get(1) && profile->get(2);
            }};
  }
  Road camera_road() {
    return {ProfileKind::camera,
            "/LUTs/camera/alexa.clut",
            "clut_",
            {".clut"},
            [](const std::string& path, const Bytes& image) { write_camera(path, image); },
            [this](const ProfileFile& file) {
              const auto profile = cameras().get_lut(queue(), file.path, file.cache_dir, Defaults::key, {},
                                                     MVLN_TransformDirection_Profile);
              return profile != nullptr && profile->get() != nullptr;
            }};
  }

  ProfileFile resolve(const Road& road) const {
    const auto file = library().resolve(reference(road.local_path), road.kind);
    EXPECT_TRUE(file);
    return file.value_or(ProfileFile{});
  }
  static std::string cache_base(const Road& road, const ProfileFile& file) {
    return lut_cache::base_path(file.cache_dir, road.cache_prefix, file.path);
  }
  // Every cache file of the container that exists, with its bytes.
  static std::map<std::string, std::string> cache_files(const Road& road, const ProfileFile& file) {
    std::map<std::string, std::string> files;
    for (const std::string suffix : {".meta", ".clut", ".clut0", ".clut1", ".clut2"}) {
      const std::string path = cache_base(road, file) + suffix;
      if (const auto bytes = lut_cache::read_file(path)) files[path] = *bytes;
    }
    return files;
  }
  // A new process: the profile tables start empty, the cache folders are kept.
  static void restart() {
    films().invalidate();
    cameras().invalidate();
  }

  void expect_damages_mended(const Road& road, const std::vector<CacheDamage>& damages) {
    const ProfileFile file = resolve(road);
    road.write(file.path, test::make_lut_png(16));
    ASSERT_TRUE(road.complete(file));
    const auto written = cache_files(road, file);
    ASSERT_EQ(written.size(), 1 + road.lut_files.size());
    for (const auto& damage : damages) {
      restart();
      damage.apply(cache_base(road, file));
      EXPECT_TRUE(road.complete(file)) << road.local_path << ": " << damage.what;
      EXPECT_EQ(cache_files(road, file), written) << road.local_path << ": " << damage.what << " is not rewritten";
      restart();
      EXPECT_TRUE(road.complete(file)) << road.local_path << ": " << damage.what << ", the rewritten cache";
    }
  }

  void expect_non_lut_container_not_cached(const Road& road) {
    const ProfileFile file = resolve(road);
    road.write(file.path, not_a_lut());
    EXPECT_FALSE(road.complete(file));
    EXPECT_TRUE(cache_files(road, file).empty()) << road.local_path;
    road.write(file.path, test::make_lut_png(16));
    EXPECT_TRUE(road.complete(file)) << road.local_path << ": the mended container";
  }

  static void write_meta(const std::string& base, const std::string& text) {
    ASSERT_TRUE(lut_cache::write_file(base + ".meta", text.data(), text.size()));
  }
  static std::string meta_of(const std::string& base) { return lut_cache::read_file(base + ".meta").value_or(""); }
  static CacheDamage truncated_meta() {
    return {"a .meta cut short", [](const std::string& base) {
              const std::string meta = meta_of(base);
              write_meta(base, meta.substr(0, meta.size() / 2));
            }};
  }
  static CacheDamage empty_meta() {
    return {"an empty .meta", [](const std::string& base) { write_meta(base, ""); }};
  }
  static CacheDamage cached_image_not_a_lut(const char* lut_file) {
    return {"a cached image that is not a LUT", [lut_file](const std::string& base) {
              ASSERT_TRUE(lut_cache::write_lut(base + lut_file, Defaults::key, not_a_lut()));
            }};
  }
};

TEST_F(ProfileCacheFolderTest, DamagedFilmCachesAreReadAgainAndRewritten) {
  const auto with_count = [](unsigned count) {
    return [count](const std::string& base) {
      auto meta = nlohmann::json::parse(meta_of(base));
      meta["lut_count"] = count;
      write_meta(base, meta.dump());
    };
  };
  expect_damages_mended(film_road(), {
                                         truncated_meta(),
                                         empty_meta(),
                                         {"a .meta without \"meta\"",
                                          [](const std::string& base) { write_meta(base, R"({"lut_count":3})"); }},
                                         {"a \"lut_count\" short of the LUT files", with_count(2)},
                                         cached_image_not_a_lut(".clut1"),
                                     });
}

TEST_F(ProfileCacheFolderTest, DamagedCameraCachesAreReadAgainAndRewritten) {
  expect_damages_mended(camera_road(),
                        {
                            truncated_meta(),
                            empty_meta(),
                            {"a .meta without \"meta\"", [](const std::string& base) { write_meta(base, "{}"); }},
                            cached_image_not_a_lut(".clut"),
                        });
}

TEST_F(ProfileCacheFolderTest, ContainersOfImagesThatAreNoLutsAreNeverCached) {
  expect_non_lut_container_not_cached(film_road());
  expect_non_lut_container_not_cached(camera_road());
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
