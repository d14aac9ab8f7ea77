/*
 * Checks the paths derived from the plugin bundle path that posix::set_plugin_bundle_path sets:
 * the shader library, the installation folder and two applications below Contents/MacOS. Each test
 * sets that process-wide path before looking anything up. The fixture clears it after every test,
 * so no later test starts with a folder of this one. Logged failures are read back from stderr and
 * matched by their text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/BundlePaths.h"
#include "common/posix/Bundle.h"
#include "support/TempDir.h"

namespace morvalen {
namespace {

namespace fs = std::filesystem;

class BundlePathsTest : public ::testing::Test {
protected:
  // An empty bundle path is the state the no-bundle test expects.
  void TearDown() override { posix::set_plugin_bundle_path(""); }

  // A bundle folder with the given files below Contents/.
  static void make_bundle(const fs::path& root, std::initializer_list<const char*> files) {
    // Both folders are always created, so a missing path comes only from a file that was left out
    // of the list.
    fs::create_directories(root / "Contents/MacOS");
    fs::create_directories(root / "Contents/Resources");
    // Each listed file is a one-byte plain file, written at its relative path below Contents, so
    // an application is a file here, not a folder.
    for (const char* file : files) std::ofstream(root / "Contents" / file) << "x";
  }
};

TEST_F(BundlePathsTest, WithoutBundleEveryPathIsEmpty) {
  posix::set_plugin_bundle_path("");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(device::get_lib_path(), "");
  EXPECT_EQ(get_installation_path(), "");
  EXPECT_EQ(fxplug::get_fetcher_path(), "");
  EXPECT_EQ(fxplug::get_cubewright_path(), "");
  const std::string log = ::testing::internal::GetCapturedStderr();
  std::size_t count = 0;
  // Each search restarts one character past the last hit, so every occurrence is counted once.
  for (auto at = log.find("Could not init bundle instance"); at != std::string::npos;
       at = log.find("Could not init bundle instance", at + 1)) {
    ++count;
  }
  // One message per lookup: all four getters log when no bundle is set.
  EXPECT_EQ(count, 4u);
}

TEST_F(BundlePathsTest, CompleteBundle) {
  test::TempDir dir;
  const fs::path root = dir.path() / "Morvalen.bundle";
  // These are the files the four getters are expected to find in a complete bundle.
  make_bundle(root, {"Resources/default_x86_64.metallib", "MacOS/Stockhaul.app", "MacOS/Cubewright.app"});
  posix::set_plugin_bundle_path(root.string());
  EXPECT_EQ(device::get_lib_path(), (root / "Contents/Resources/default_x86_64.metallib").string());
  EXPECT_EQ(get_installation_path(), root.string());
  EXPECT_EQ(fxplug::get_fetcher_path(), (root / "Contents/MacOS/Stockhaul.app").string());
  EXPECT_EQ(fxplug::get_cubewright_path(), (root / "Contents/MacOS/Cubewright.app").string());
}

TEST_F(BundlePathsTest, MissingResourcesGiveEmptyPaths) {
  test::TempDir dir;
  // Only the fetcher application exists, so the library and Cubewright lookups must come back
  // empty.
  make_bundle(dir.path(), {"MacOS/Stockhaul.app"});
  posix::set_plugin_bundle_path(dir.path().string());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(device::get_lib_path(), "");
  const std::string lib_log = ::testing::internal::GetCapturedStderr();
  // A missing shader library is reported with its own message.
  EXPECT_NE(lib_log.find("Could not find path for default shader lib resource"), std::string::npos);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(fxplug::get_cubewright_path(), "");
  // The fetcher path is still found next to the missing files.
  EXPECT_NE(fxplug::get_fetcher_path(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a missing application is not logged";
}

}  // namespace
}  // namespace morvalen
