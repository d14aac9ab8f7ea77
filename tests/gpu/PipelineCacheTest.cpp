/*
 * Checks how Function finds its library and pipeline: from an explicit library path, or with an
 * empty path from the plug-in bundle's library file and then the device's default library, never
 * from a file in the working directory. Libraries and pipelines are cached per command queue and
 * kernel name, as the fixture device's libraries_made and pipelines_made counters show. Each
 * failure is a runtime_error with its own message. A temporary directory holds bundles and copies,
 * and TearDown clears the bundle path so no test sees another's bundle.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "GpuFixture.h"
#include "common/posix/Bundle.h"
#include "gpu/Function.h"
#include "mtl/Device.h"
#include "support/TempDir.h"
#include "support/TestShaderContracts.h"

namespace morvalen {
namespace {

namespace fs = std::filesystem;

class PipelineCacheTest : public test::GpuTest {
protected:
  void TearDown() override { posix::set_plugin_bundle_path(""); }

  // The message of the failure when a function of that name is built; empty when it is built.
  std::string failure(const void* command_queue, const std::string& name, const std::string& library_path) {
    try {
      // Constructing the Function builds library and pipeline; the object is discarded at once.
      Function(command_queue, name, false, library_path);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return {};
  }

  // A bundle whose library file is a copy of `library`.
  fs::path bundle_with(const std::string& library) {
    const fs::path root = dir.path() / "Morvalen.bundle";
    fs::create_directories(root / "Contents/Resources");
    // The copy goes where the bundle's library is looked up, under the default_x86_64 name.
    fs::copy_file(library, root / "Contents/Resources/default_x86_64.metallib");
    return root;
  }

  test::TempDir dir;
};

TEST_F(PipelineCacheTest, FindsFunctionsByNameThenUnderThePrefix) {
  Function prefixed(queue(), "kernel_test_prefixed", false, test::test_library_path);
  // get_name keeps the name that was asked for; that the function really ran shows in the texel it
  // writes.
  EXPECT_EQ(prefixed.get_name(), "kernel_test_prefixed");
  const auto destination = desc(4, 4).make(queue());
  prefixed.execute([&](CommandEncoder& encoder) {
    encoder.set(destination, shaders::abi::test_library::prefixed::target);
    return CommandEncoder::Size{4, 4, 1};
  });
  std::vector<float> texels;
  ASSERT_FALSE(destination->get_contents(texels));
  EXPECT_EQ(texels[2], 3.0f);  // the prefixed function ran
}

TEST_F(PipelineCacheTest, LibraryIsLoadedOncePerQueueAndKernel) {
  Function(queue(), "kernel_test_nothing", false, test::test_library_path);
  Function(queue(), "kernel_test_nothing", false, test::test_library_path);
  // The same kernel twice on one queue reuses both library and pipeline.
  EXPECT_EQ(device->libraries_made(), 1u);
  EXPECT_EQ(device->pipelines_made(), 1u);
  Function(queue(), "kernel_test_group_256_32", false, test::test_library_path);
  // Another kernel name loads the library again, so libraries are not shared across kernels.
  EXPECT_EQ(device->libraries_made(), 2u);
  const CommandQueueLease second = cache.borrow_command_queue(device->registry_id());
  Function(second.get(), "kernel_test_nothing", false, test::test_library_path);
  // A second queue of the same device loads its own library and pipeline too.
  EXPECT_EQ(device->libraries_made(), 3u);
  EXPECT_EQ(device->pipelines_made(), 3u);
}

TEST_F(PipelineCacheTest, EmptyPathTakesTheBundleLibraryFirst) {
  // A function only the test library has is found through the bundle's library file.
  posix::set_plugin_bundle_path(bundle_with(test::test_library_path).string());
  // An empty string means built; only the bundle's copy of the test library holds this kernel.
  EXPECT_EQ(failure(queue(), "kernel_test_nothing", ""), "");
}

TEST_F(PipelineCacheTest, WithoutBundleTheDevicesDefaultLibraryServes) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(failure(queue(), "kernel_morvalen_pass", ""), "");
  // No bundle is set, so its absence is reported on stderr before the device's default library is
  // used, made once.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Could not init bundle instance"), std::string::npos);
  EXPECT_EQ(device->libraries_made(), 1u);
}

// The last fall-back never loads a library file from the working directory.
TEST_F(PipelineCacheTest, NothingIsLoadedFromTheWorkingDirectory) {
  // A device without a default library leaves only the bundle and the working directory to try.
  const auto bare = test::attach_device({.has_default_library = false});
  const CommandQueueLease bare_queue = cache.borrow_command_queue(bare->registry_id());
  fs::copy_file(test::test_library_path, dir.path() / "default_x86_64.metallib");
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  ::testing::internal::CaptureStderr();
  const std::string message = failure(bare_queue.get(), "kernel_test_nothing", "");
  ::testing::internal::GetCapturedStderr();
  // The working directory is restored before any check, so a failing expectation cannot leave
  // later tests in the temporary directory.
  fs::current_path(saved);
  EXPECT_EQ(
      message,
      "Morvalen error: Not New default library nor default_x86_64 cannot be created for kernel kernel_test_nothing ");
  // No library was made on the bare device, though the file sat in the working directory.
  EXPECT_EQ(bare->libraries_made(), 0u);

  // Inside the bundle it is found.
  posix::set_plugin_bundle_path(bundle_with(test::test_library_path).string());
  EXPECT_EQ(failure(bare_queue.get(), "kernel_test_nothing", ""), "");
}

TEST_F(PipelineCacheTest, EachFailureHasItsMessage) {
  const std::string missing = (dir.path() / "missing.metallib").string();
  // A missing file names its path twice: in the message and in the quoted reason after the colon.
  EXPECT_EQ(failure(queue(), "kernel_test_nothing", missing),
            "Morvalen error: New library " + missing +
                " cannot be created for kernel kernel_test_nothing: no library file at \"" + missing + "\"");
  EXPECT_EQ(failure(queue(), "kernel_unknown", test::test_library_path),
            "Morvalen error: New kernel kernel_unknown cannot be created from library " + test::test_library_path);
  ::testing::internal::CaptureStderr();
  // With an empty path no library is named; stderr is captured to silence the bundle notice.
  EXPECT_EQ(failure(queue(), "kernel_unknown", ""),
            "Morvalen error: New kernel kernel_unknown cannot be created from library ");
  ::testing::internal::GetCapturedStderr();
  // A function that exists but whose pipeline cannot be built has its own message, with the reason
  // after the colon.
  EXPECT_EQ(failure(queue(), "kernel_test_broken_pipeline", test::test_library_path),
            "Morvalen error: New pipeline cannot be created for kernel_test_broken_pipeline from library " +
                test::test_library_path + ": the function's threadgroup limits are not valid");
  // Without a queue there is no device.
  EXPECT_EQ(failure(nullptr, "kernel_test_nothing", test::test_library_path),
            "Morvalen error: New library " + test::test_library_path +
                " cannot be created for kernel kernel_test_nothing: no device");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(
      failure(nullptr, "kernel_test_nothing", ""),
      "Morvalen error: Not New default library nor default_x86_64 cannot be created for kernel kernel_test_nothing ");
  ::testing::internal::GetCapturedStderr();
  // A failed look-up leaves nothing in the cache: the next try builds afresh.
  EXPECT_NE(failure(queue(), "kernel_unknown", test::test_library_path), "");
  // No attempt made a pipeline, not even the one whose function was found.
  EXPECT_EQ(device->pipelines_made(), 0u);
}

}  // namespace
}  // namespace morvalen
