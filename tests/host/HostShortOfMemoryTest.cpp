// The command-line host's frames on a machine short of memory: the k-th allocation of 1 MiB or
// more, on any thread, fails as malloc fails when the machine refuses, for k = 1, 2, ... until a
// run meets no failure, through a run of one frame decoded from a file, rendered through the
// effect on two threads and encoded in each output format. Each run writes its frame as a run with
// memory to spare writes it, or fails it with a line that says that the machine ran out of memory;
// none throws or ends the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/Driver.h"
#include "host/FrameRenderer.h"
#include "mtl/Storage.h"
#include "support/AllocationCounting.h"
#include "support/TempDir.h"
#include "support/TempHome.h"
#include "support/TiffWriter.h"

namespace morvalen::host {
namespace {

constexpr std::size_t large_allocation = std::size_t{1} << 20;
// Far more large allocations than a run of one small frame makes.
constexpr std::uint64_t most_failures = 400;

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(HostShortOfMemory, AFrameIsWrittenOrFailsSayingTheMachineRanOutOfMemory) {
  if (!test::allocations_counted) {
    GTEST_SKIP() << "the sanitizer's allocator owns malloc, so this program cannot make an allocation fail";
  }
  test::TempHome home;
  const test::TempDir dir;
  const std::string input = dir / "in.tif";
  // Uncompressed, so that the file read is a large allocation too; its textures are allocated,
  // not mapped (the device maps blocks of 8 MB and more).
  test::TiffStorage storage;
  storage.bits = 16;
  storage.photometric = PHOTOMETRIC_RGB;
  write_bytes(input, test::write_tiff(test::random_samples(360, 640, 3, 16, CV_16U, 1), storage));
  Driver driver;
  // No block is kept from run to run, so that every run allocates its textures afresh.
  const std::size_t kept = mtl::StoragePool::instance().capacity();
  mtl::StoragePool::instance().set_capacity(0);
  struct Output {
    const char* name;
    OutputFormat format;
  };
  for (const Output output : {Output{"out.png", OutputFormat::png}, Output{"out.tif", OutputFormat::tiff},
                              Output{"out.exr", OutputFormat::openexr}}) {
    SCOPED_TRACE(output.name);
    const std::vector<FrameJob> jobs = {{1, input, dir / output.name}};
    RenderSettings settings;
    settings.threads = 2;
    settings.format = output.format;
    settings.memory_budget = std::uint64_t{256} << 20;
    settings.overwrite = true;  // each run writes the same output again
    ASSERT_FALSE(render_frames(driver, jobs, settings));
    const std::vector<std::uint8_t> spared = read_bytes(jobs.front().output);
    std::uint64_t failed = 0;
    for (std::uint64_t nth = 1; nth <= most_failures; ++nth) {
      std::optional<FrameFailure> failure;
      bool met = false;
      std::filesystem::remove(jobs.front().output);
      {
        const test::AllocationFailure failing(nth, large_allocation);
        failure = render_frames(driver, jobs, settings);
        met = failing.failed();
      }
      if (!met) {
        EXPECT_FALSE(failure) << failure->reason;
        break;
      }
      ++failed;
      if (failure) {
        EXPECT_NE(failure->reason.find("the machine ran out of memory"), std::string::npos)
            << "large allocation " << nth << " failed: " << failure->reason;
        EXPECT_FALSE(std::filesystem::exists(jobs.front().output)) << "large allocation " << nth << " failed";
      } else {
        EXPECT_EQ(read_bytes(jobs.front().output), spared) << "large allocation " << nth << " failed";
      }
    }
    EXPECT_GT(failed, 0u);
    EXPECT_LT(failed, most_failures);
  }
  mtl::StoragePool::instance().set_capacity(kept);
}

}  // namespace
}  // namespace morvalen::host
