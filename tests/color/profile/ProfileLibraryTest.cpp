#include <gtest/gtest.h>

#include "ProfileTesting.h"
#include "color/profile/ProfileKernels.h"
#include "mtl/DispatchTrace.h"

namespace morvalen {
namespace {

using test::Rgba;
namespace fs = std::filesystem;

class ProfileLibraryTest : public test::ProfileTest {
protected:
  // A film kernel rendering a frame with the reference; whether it had a profile.
  bool renders_with(const states::CLutFile& reference) {
    State state;
    state.film.profile = reference;
    const auto source = image(2, 1, {{0.2f, 0.4f, 0.6f, 1}, {0.9f, 0.1f, 0.5f, 1}});
    const auto destination = desc(2, 1).make(queue());
    FilmProfileKernel kernel(queue(), state, source, destination, true, "");
    kernel.process();
    const bool inverted = std::fabs(test::texels_of(*destination)[0][0] - 0.8f) < 1e-3f;
    EXPECT_EQ(inverted, kernel.get_profile() != nullptr);
    if (!inverted) {
      EXPECT_EQ(stored(*destination), stored(*source));
    }
    return inverted;
  }

  const std::string local_path = "/LUTs/film/11.mlut";
  test::TempDir outside_;
};

// A reference opens a file only inside the user's library: the storage and cache folders it
// carries are not used, its local path must be a plain relative path, and it must stay inside
// once links are resolved. Every other reference leaves the kernel without profile, passing
// the frame through.
TEST_F(ProfileLibraryTest, ReferencesOpenFilesOnlyInsideTheUserLibrary) {
  write_film(storage() + local_path, stock(test::red_inverted));
  const std::string outside_file = outside_ / "evil.mlut";
  write_film(outside_file, stock(test::red_inverted));
  fs::create_directories(storage() + "/LUTs/film");
  fs::create_symlink(outside_file, storage() + "/LUTs/film/link.mlut");
  fs::create_directory_symlink(outside_.path(), storage() + "/LUTs/film/outside");

  const struct {
    const char* what;
    states::CLutFile reference;
    bool opened;
  } cases[] = {
      {"the library's own file", reference(local_path), true},
      {"the same, joined without a leading separator", reference("LUTs/film/11.mlut"), true},
      {"whatever storage folder the state names", reference(local_path, "/srv/evil/../../../../etc", "/etc"), true},
      {"a storage folder outside with its file", reference("/evil.mlut", outside_.path().string()), false},
      {"an absolute path", reference(outside_file), false},
      {"a path climbing out", reference("/LUTs/../../../" + outside_file), false},
      {"a path climbing out and back", reference("/LUTs/film/../film/11.mlut"), false},
      {"a link to a file outside", reference("/LUTs/film/link.mlut"), false},
      {"a file below a linked folder", reference("/LUTs/film/outside/evil.mlut"), false},
      {"no file", reference(""), false},
      {"a missing file", reference("/LUTs/film/missing.mlut"), false},
      {"a NUL in the path", reference(std::string("/LUTs/film/11.mlut\0/x", 21)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(renders_with(c.reference), c.opened);
  }
  library().clear();
  EXPECT_FALSE(renders_with(reference(local_path)));
}

// The cache files of a container go into the user's cache folder of the profile's kind, never
// into the folder the state names.
TEST_F(ProfileLibraryTest, CacheFilesAreWrittenOnlyIntoTheUsersCacheFolder) {
  write_film(storage() + local_path, stock(test::red_inverted));
  const std::string state_cache = outside_ / "cache";
  fs::create_directories(state_cache);
  ASSERT_TRUE(renders_with(reference(local_path, "/anywhere", state_cache)));
  EXPECT_TRUE(fs::is_empty(state_cache));
  EXPECT_FALSE(fs::is_empty(user().get_film_cache_dir()));
  EXPECT_TRUE(fs::is_empty(user().get_print_cache_dir()));

  SimpleSingleton<film_profile_cache>::Instance().invalidate();  // the print stock opens the file anew
  State state;
  state.print_options.print_media.profile = reference(local_path, "/anywhere", state_cache);
  FilmPrintProfileKernel print(queue(), state, nullptr, nullptr, true, "");
  EXPECT_NE(print.get_profile(), nullptr);
  EXPECT_FALSE(fs::is_empty(user().get_print_cache_dir()));
  EXPECT_TRUE(fs::is_empty(state_cache));
}

TEST_F(ProfileLibraryTest, ResolvedFilesNameTheLibraryFolders) {
  fs::create_directories(storage() + "/LUTs/camera");
  const auto file = library().resolve(reference("/LUTs/camera/5.clut", "/x", "/y"), ProfileKind::camera);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path, storage() + "/LUTs/camera/5.clut");
  EXPECT_EQ(file->cache_dir, user().get_camera_cache_dir());
  EXPECT_EQ(library().resolve(reference("/a"), ProfileKind::print)->cache_dir, user().get_print_cache_dir());
}

}  // namespace
}  // namespace morvalen
