/*
 * Checks how platform::User derives its folders and file paths from the application id and the
 * environment, and where its identity comes from. It also checks how its permission mask makes the
 * preferences or the profile databases read-only. Each test first makes a TempHome so every path
 * lands in a scratch home. Several checks assert that getters and refused writes create nothing,
 * leaving only stores and writable profile databases to put files on disk.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/User.h"
#include "support/TempHome.h"

namespace morvalen {
namespace {

namespace fs = std::filesystem;
using platform::User;

TEST(User, StorageFolderIsTheDataFolderAndTheApplicationId) {
  test::TempHome home;
  const auto user = std::make_shared<User>("com.example.Morvalen", 12);
  EXPECT_EQ(user->get_app_id(), "com.example.Morvalen");
  EXPECT_EQ(user->get_storage_dir(), home.data_home() + "/com.example.Morvalen");
  EXPECT_EQ(user->get_preference_path(), home.data_home() + "/com.example.Morvalen/preferences.json");
  EXPECT_TRUE(fs::is_empty(home.data_home())) << "building the user creates nothing";
}

TEST(User, DataFolderFallsBackToTheHomeFolder) {
  test::TempHome home;
  const std::string fallback = home.home() + "/.local/share/app";
  // An empty or a relative XDG_DATA_HOME is ignored just like an unset one, and .local/share under
  // the home folder takes its place.
  for (const char* data_home : {"", "relative/data"}) {
    ::setenv("XDG_DATA_HOME", data_home, 1);
    EXPECT_EQ(User("app", 12).get_storage_dir(), fallback) << "XDG_DATA_HOME='" << data_home << "'";
  }
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(User("app", 12).get_storage_dir(), fallback);
  ::setenv("XDG_DATA_HOME", (home.data_home() + "/").c_str(), 1);
  EXPECT_EQ(User("app", 12).get_storage_dir(), home.data_home() + "/app") << "no doubled separator";
}

TEST(User, IdentityComesFromThePasswordDatabase) {
  test::TempHome home;
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  const User user("app", 12);
  // get_id is the login name from the password entry of the real user id.
  EXPECT_EQ(user.get_id(), entry->pw_name);
  EXPECT_FALSE(user.get_name().empty());
}

// With true, the LUT folders are absolute paths under /LUTs with no storage prefix; with false
// they sit under the storage folder, and the cache folders always do.
TEST(User, LutAndCacheFolders) {
  test::TempHome home;
  const User user("app", 12);
  const std::string storage = user.get_storage_dir();
  const struct {
    std::string actual;
    std::string expected;
  } cases[] = {
      {user.get_camera_luts_dir(true), "/LUTs/camera"},
      {user.get_film_luts_dir(true), "/LUTs/film"},
      {user.get_print_luts_dir(true), "/LUTs/print"},
      {user.get_camera_luts_dir(false), storage + "/LUTs/camera"},
      {user.get_film_luts_dir(false), storage + "/LUTs/film"},
      {user.get_print_luts_dir(false), storage + "/LUTs/print"},
      {user.get_camera_cache_dir(), storage + "/LUTs/camera/cache"},
      {user.get_film_cache_dir(), storage + "/LUTs/film/cache"},
      {user.get_print_cache_dir(), storage + "/LUTs/print/cache"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
  EXPECT_FALSE(fs::exists(storage)) << "the getters create nothing";
}

TEST(User, LutFilesAreNamedByTheHashOfTheProfileId) {
  test::TempHome home;
  const User user("app", 12);
  const std::string storage = user.get_storage_dir();
  // Camera LUTs end in .clut, film and print LUTs in .mlut; the number depends on the id alone, so
  // one id gives the same number in every folder.
  EXPECT_EQ(user.get_camera_lut_path("abc", true), "/LUTs/camera/4220206313085259313.clut");
  EXPECT_EQ(user.get_film_lut_path("abc", true), "/LUTs/film/4220206313085259313.mlut");
  EXPECT_EQ(user.get_print_lut_path("abc", false), storage + "/LUTs/print/4220206313085259313.mlut");
  EXPECT_EQ(user.get_film_lut_path("", true), "/LUTs/film/11160318154034397263.mlut")
      << "the hash of the empty id, above 2^63, is written unsigned";
  EXPECT_NE(user.get_film_lut_path(" abc", true), user.get_film_lut_path("abc", true)) << "ids are not trimmed";
  EXPECT_NE(user.get_film_lut_path("ABC", true), user.get_film_lut_path("abc", true)) << "nor case-folded";
}

TEST(User, PermissionMaskDecidesWhatIsReadOnly) {
  test::TempHome home;
  const User plugin_user("app", 12);
  EXPECT_EQ(plugin_user.get_permission_mask(), 12);
  EXPECT_TRUE(plugin_user.get_defaults("k").value().is_null()) << "preferences stay readable";

  User writable("app", 12);
  EXPECT_FALSE(writable.set_defaults(1, "k")) << "mask 12 leaves the preference file writable";
  EXPECT_EQ(writable.get_defaults("k").value(), 1);

  test::TempHome fresh;
  // Mask 2 makes the preferences read-only: a store is refused with code 504 before anything is
  // created, and a read with the folder missing fails with 505 instead of making it.
  User read_only("app", 2);
  const Error refused = read_only.set_defaults(1, "k");
  EXPECT_EQ(refused.value(), 504);
  EXPECT_EQ(refused.message(), "Preference db is read only");
  EXPECT_TRUE(fs::is_empty(fresh.data_home())) << "a refused store creates nothing";
  const Error missing = read_only.get_defaults("k").error();
  EXPECT_EQ(missing.value(), 505) << "a missing folder is not created for read-only preferences";
  EXPECT_EQ(missing.message(), "Morvalen error: dir " + read_only.get_storage_dir() + " could not be created");
}

TEST(User, MaskMakesTheProfileDatabasesReadOnly) {
  const struct {
    User::PermissionMask mask;
    bool camera_writable;
    bool film_and_print_writable;
  } cases[] = {{0, true, true}, {4, true, false}, {8, false, true}, {12, false, false}, {2, true, true}};
  for (const auto& c : cases) {
    test::TempHome home;
    const User probe("app", 12);
    // The storage folder exists before the user is built, so whether a database file appears turns
    // on the mask alone.
    fs::create_directories(probe.get_storage_dir());

    User user("app", c.mask);
    const std::string storage = user.get_storage_dir();
    // A writable database is created and brought up to date in the storage folder when the user
    // is built; a read-only one is never created and refuses every write.
    EXPECT_EQ(fs::exists(storage + "/camera_profile_1_3.db"), c.camera_writable) << c.mask;
    EXPECT_EQ(fs::exists(storage + "/film_profiles_1_3.db"), c.film_and_print_writable) << c.mask;
    EXPECT_EQ(fs::exists(storage + "/print_profiles_1_3.db"), c.film_and_print_writable) << c.mask;
    // An add on a read-only storage returns code 504; on a writable one it returns something else.
    EXPECT_EQ(user.get_camera_profile_storage().add({}, false).value() == 504, !c.camera_writable) << c.mask;
    EXPECT_EQ(user.get_film_profile_storage().add({}, false).value() == 504, !c.film_and_print_writable) << c.mask;
    EXPECT_EQ(user.get_print_profile_storage().add({}, false).value() == 504, !c.film_and_print_writable) << c.mask;
  }
}

TEST(User, StoragesReadTheDatabasesOfTheStorageFolder) {
  test::TempHome home;
  fs::create_directories(User("app", 12).get_storage_dir());
  common::profile::ProfileInfo film;
  film.id = "film-1";
  film.caption = "Film one";
  {
    // Mask 0 opens every database writable; the scope ends the writer before the reader opens the
    // same files.
    User writer("app", 0);
    ASSERT_FALSE(writer.get_print_profile_storage().add(film, true));
  }
  const auto reader = std::make_shared<User>("app", 12);
  const User& const_reader = *reader;
  const auto print = const_reader.get_print_profile_storage().get_by_id("film-1", -1);
  ASSERT_TRUE(print.has_value()) << print.error().message();
  EXPECT_EQ(print->caption, "Film one");
  const auto in_film = const_reader.get_film_profile_storage().get_by_id("film-1", -1);
  ASSERT_FALSE(in_film.has_value()) << "the print record went to the print database only";
  // The print record is absent from the film and camera databases, and both lookups report code
  // 502.
  EXPECT_EQ(in_film.error().value(), 502) << in_film.error().message();
  EXPECT_EQ(const_reader.get_camera_profile_storage().get_by_id("film-1", -1).error().value(), 502);
}

}  // namespace
}  // namespace morvalen
