/*
 * Tests for shader libraries and compute pipelines on the device. The default library is built in,
 * and other libraries load from a file path, with a reason written to an error string when loading
 * fails. Pipelines made from a library's functions report their threadgroup limits and, on
 * request, reflect their arguments. The device counters libraries_made and pipelines_made count
 * successful creations only, starting from zero on each fixture's own device.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "MtlFixture.h"
#include "support/TempDir.h"

namespace morvalen::mtl {
namespace {

using LibraryTest = test::MtlTest;

TEST_F(LibraryTest, DefaultLibraryIsTheBuiltInOne) {
  const auto library = device->new_default_library();
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library->new_function_with_name("kernel_morvalen_pass"), nullptr);
  EXPECT_EQ(library->new_function_with_name("kernel_missing"), nullptr);
  // A device attached with has_default_library = false has no default library and returns nullptr.
  EXPECT_EQ(morvalen::test::attach_device({.has_default_library = false})->new_default_library(), nullptr);
}

TEST_F(LibraryTest, LibraryFilesLoadByPath) {
  std::string error;
  const auto bundled = device->new_library_with_file(morvalen::test::bundle_library_path, &error);
  ASSERT_NE(bundled, nullptr) << error;
  EXPECT_NE(bundled->new_function_with_name("kernel_morvalen_pass"), nullptr);
  const auto own = device->new_library_with_file(morvalen::test::test_library_path, &error);
  ASSERT_NE(own, nullptr) << error;
  // Lookup uses the full qualified name: the bare name on the next line finds nothing.
  EXPECT_NE(own->new_function_with_name("Corvexa::kernel_test_prefixed"), nullptr);
  EXPECT_EQ(own->new_function_with_name("kernel_test_prefixed"), nullptr);
  // Both file loads succeeded, and the default library is not counted, so the count is 2.
  EXPECT_EQ(device->libraries_made(), 2u);
}

TEST_F(LibraryTest, WhatIsNotALibraryFileIsRefusedWithAReason) {
  morvalen::test::TempDir dir;
  // A file with the library extension but text contents exists, yet cannot be loaded.
  std::ofstream(dir / "text.metallib") << "not a library";
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {dir / "missing.metallib", "no library file at"},
      {dir.path().string(), "is not a library file"},
      {dir / "text.metallib", "cannot be loaded"},
      {MORVALEN_TEST_FOREIGN_LIBRARY, "is not a shader library"},
      {"libc.so.6", "no library file at"},  // a bare name is a file here, never a search
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(device->new_library_with_file(c.path, &error), nullptr) << c.path;
    // Each failure must leave an error string that contains its case's reason text.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // None of the refused files counts as a made library.
  EXPECT_EQ(device->libraries_made(), 0u);
}

TEST_F(LibraryTest, PipelinesReflectTheirArgumentsAndLimits) {
  const auto function = device->new_default_library()->new_function_with_name("kernel_morvalen_pass");
  ComputePipelineReflection reflection;
  // pipeline_option_argument_info asks for reflection. With option 0 on the next pipeline, the
  // reflection is left empty.
  const auto pipeline = device->new_compute_pipeline_state(function, pipeline_option_argument_info, &reflection);
  ASSERT_NE(pipeline, nullptr);
  EXPECT_EQ(pipeline->max_total_threads_per_threadgroup(), 1024u);
  EXPECT_EQ(pipeline->thread_execution_width(), 32u);
  ASSERT_EQ(reflection.arguments.size(), 2u);
  // Argument 1 of the pass function is its destination texture.
  EXPECT_EQ(reflection.arguments[1].name, "destination");
  EXPECT_EQ(reflection.arguments[1].index, 1u);
  EXPECT_EQ(reflection.arguments[1].type, shaders::ArgumentType::texture);

  ComputePipelineReflection untouched;
  device->new_compute_pipeline_state(function, 0, &untouched);
  EXPECT_TRUE(untouched.arguments.empty());

  const auto own = device->new_library_with_file(morvalen::test::test_library_path);
  const auto narrow =
      device->new_compute_pipeline_state(own->new_function_with_name("kernel_test_group_256_32"), 0, nullptr);
  // The test library's kernel_test_group_256_32 limits the pipeline to 256 threads per
  // threadgroup.
  EXPECT_EQ(narrow->max_total_threads_per_threadgroup(), 256u);
  std::string error;
  EXPECT_EQ(device->new_compute_pipeline_state(own->new_function_with_name("kernel_test_broken_pipeline"), 0, nullptr,
                                               &error),
            nullptr);
  EXPECT_EQ(error, "the function's threadgroup limits are not valid");
  // A null function is refused as well.
  EXPECT_EQ(device->new_compute_pipeline_state(nullptr, 0, nullptr, &error), nullptr);
  // Three pipelines were made (the two pass pipelines and the narrow one); the two refusals are
  // not counted.
  EXPECT_EQ(device->pipelines_made(), 3u);
}

}  // namespace
}  // namespace morvalen::mtl
