#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/TestFrame.h"
#include "support/PngHeader.h"
#include "support/TempDir.h"

namespace morvalen {
namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// What one run of the command-line host did.
struct HostRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs the host with `arguments`, its standard output and error caught in files of `scratch`.
// With `address_space`, the host cannot map more than that many bytes of memory.
HostRun run_host(const test::TempDir& scratch, std::vector<std::string> arguments,
                 std::optional<rlim_t> address_space = std::nullopt) {
  const std::string out_path = scratch / "stdout.txt", err_path = scratch / "stderr.txt";
  arguments.insert(arguments.begin(), MORVALEN_HOST_BINARY);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    if (address_space) {
      const rlimit limit{*address_space, *address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  HostRun run;
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = read_text(out_path);
  run.err = read_text(err_path);
  fs::remove(out_path);
  fs::remove(err_path);
  return run;
}

// The 16-bit value that the host writes for a float texel value.
std::uint16_t written(float value) {
  return static_cast<std::uint16_t>(std::fmin(1.0f, std::fmax(0.0f, value)) * 65535.0f + 0.5f);
}

// A `width` × `height` 16-bit RGB PNG with a different colour in every pixel.
cv::Mat gradient(int width, int height) {
  cv::Mat image(height, width, CV_16UC3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.at<cv::Vec3w>(y, x) = cv::Vec3w(static_cast<std::uint16_t>(1000 * x), static_cast<std::uint16_t>(900 * y),
                                            static_cast<std::uint16_t>(60000 - 700 * (x + y)));
    }
  }
  return image;
}

std::vector<std::uint8_t> png_of(const cv::Mat& image) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(cv::imencode(".png", image, bytes));
  return bytes;
}

// The share of pixels of two images of one size and type that are equal within `tolerance`.
double share_of_equal_pixels(const cv::Mat& a, const cv::Mat& b, int tolerance) {
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  const cv::Mat largest = difference.reshape(1, static_cast<int>(a.total())).t();
  cv::Mat per_pixel;
  cv::reduce(largest, per_pixel, 0, cv::REDUCE_MAX);
  return static_cast<double>(cv::countNonZero(per_pixel <= tolerance)) / static_cast<double>(a.total());
}

// A PNG of one pixel whose header claims 20000 × 20000 pixels (1.2 GB decoded).
std::vector<std::uint8_t> oversized_png() {
  return test::png_claiming(png_of(cv::Mat(1, 1, CV_8UC3, cv::Scalar(1, 2, 3))), 20000, 20000);
}

class HostTest : public ::testing::Test {
protected:
  HostTest() {
    input_ = gradient(64, 48);
    write_bytes(input_path_, png_of(input_));
  }

  test::TempDir dir_;
  test::TempDir scratch_;
  const std::string input_path_ = dir_ / "input.png";
  cv::Mat input_;
};

TEST_F(HostTest, RendersTheBuiltInFrame) {
  const std::string output = dir_ / "frame.png";
  const HostRun run = run_host(scratch_, {"--output", output});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("frame 1920x1080 from the built-in test frame"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("wrote " + output + "\n"), std::string::npos) << run.out;

  const cv::Mat image = cv::imread(output, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(image.type(), CV_16UC3);
  ASSERT_EQ(image.size(), cv::Size(1920, 1080));
  const std::vector<float> frame = host::make_test_frame(1920, 1080);
  cv::Mat expected(1080, 1920, CV_16UC3);
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1920; ++x) {
      const float* texel = frame.data() + (static_cast<std::size_t>(y) * 1920 + static_cast<std::size_t>(x)) * 4;
      expected.at<cv::Vec3w>(y, x) = cv::Vec3w(written(texel[2]), written(texel[1]), written(texel[0]));
    }
  }
  // Film damage marks a small part of the frame; the rest is the test frame to the last bit.
  EXPECT_GT(share_of_equal_pixels(image, expected, 0), 0.75);
  EXPECT_EQ(files_in(dir_.path()), (std::set<std::string>{"input.png", "frame.png"})) << "no temporary file is left";
}

TEST_F(HostTest, ReadsAnImageFileAndWritesOneOfItsSize) {
  const std::string output = dir_ / "out.png";
  const HostRun run = run_host(scratch_, {"--input", input_path_, "--output", output});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("frame 64x48 from " + input_path_), std::string::npos) << run.out;
  const cv::Mat image = cv::imread(output, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(image.type(), CV_16UC3);
  ASSERT_EQ(image.size(), input_.size());
  // Reading scales 16-bit values by 1/65536 and writing by 65535: a value may lose one step.
  EXPECT_GT(share_of_equal_pixels(image, input_, 1), 0.75);
}

// Each failure ends the run with its message and a non-zero status, and writes no output.
TEST_F(HostTest, BadInputEndsWithAClearMessage) {
  const std::string output = dir_ / "out.png";
  const std::string missing = dir_ / "missing.png";
  const std::string folder = dir_ / "folder.png";
  fs::create_directory(folder);
  const std::string text = dir_ / "text.png";
  write_bytes(text, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  // A medical image's marker after its 128-byte preamble: a format the host does not read.
  std::vector<std::uint8_t> dicom(175, 0);
  std::copy_n("DICM", 4, dicom.begin() + 128);
  const std::string medical = dir_ / "scan.png";
  write_bytes(medical, dicom);
  const std::string huge = dir_ / "huge.png";
  write_bytes(huge, oversized_png());

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"--input", missing, "--output", output},
       1,
       "morvalen-host: Morvalen error: File " + missing + " is missing or empty\n"},
      {{"--input", folder, "--output", output},
       1,
       "morvalen-host: Morvalen error: " + folder + " is a directory, not an image file\n"},
      {{"--input", text, "--output", output}, 1, "morvalen-host: Morvalen error: Image cannot be decoded\n"},
      {{"--input", medical, "--output", output}, 1, "morvalen-host: Morvalen error: Image cannot be decoded\n"},
      {{"--input", huge, "--output", output}, 1, "morvalen-host: GPU runtime error: image size limit. \r\n\n"},
      {{"--frames", "--output", output}, 2, "morvalen-host: unknown or incomplete argument \"--frames\"\n"},
      {{"--output", output, "--input"}, 2, "morvalen-host: unknown or incomplete argument \"--input\"\n"},
  };
  for (const Case& c : cases) {
    const HostRun run = run_host(scratch_, c.arguments);
    const std::string what = c.arguments[0] + " " + c.arguments[1];
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << what;
    EXPECT_FALSE(fs::exists(output)) << what;
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The size in an image's header is refused before the decoder allocates it: a host that may map
// no more than 1 GB still gives the size-limit message for a header that claims 1.2 GB of pixels.
// Sanitizer builds reserve far more address space and cannot run it.
TEST_F(HostTest, OversizedImageIsRefusedBeforeItIsAllocated) {
  const std::string huge = dir_ / "huge.png";
  write_bytes(huge, oversized_png());
  const HostRun run = run_host(scratch_, {"--input", huge, "--output", dir_ / "out.png"}, rlim_t{1} << 30);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "morvalen-host: GPU runtime error: image size limit. \r\n\n");
}
#endif

// The output is written to a new file of a fresh name and renamed: nothing that already lies
// where a temporary file might be is written through or changed.
TEST_F(HostTest, OutputNeverWritesThroughWhatLiesBesideIt) {
  const std::string output = dir_ / "out.png";
  const std::string victim = dir_ / "victim.txt";
  write_bytes(victim, {'k', 'e', 'e', 'p'});
  fs::create_symlink(victim, output + ".partial");
  write_bytes(output + ".tmp", {'m', 'i', 'n', 'e'});

  const HostRun run = run_host(scratch_, {"--input", input_path_, "--output", output});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(read_text(victim) == "keep") << "the link's target was written through";
  EXPECT_TRUE(fs::is_symlink(output + ".partial"));
  EXPECT_EQ(fs::read_symlink(output + ".partial"), victim);
  EXPECT_EQ(read_text(output + ".tmp"), "mine");
  EXPECT_EQ(cv::imread(output, cv::IMREAD_UNCHANGED).size(), input_.size());
  EXPECT_EQ(files_in(dir_.path()),
            (std::set<std::string>{"input.png", "victim.txt", "out.png", "out.png.partial", "out.png.tmp"}));

  // An output that is itself a link is replaced by the image; its target stays as it was.
  fs::remove(output);
  fs::create_symlink(victim, output);
  ASSERT_EQ(run_host(scratch_, {"--input", input_path_, "--output", output}).status, 0);
  EXPECT_FALSE(fs::is_symlink(output));
  EXPECT_TRUE(read_text(victim) == "keep") << "the link's target was written through";
}

TEST_F(HostTest, OutputGetsTheModeOfANewFile) {
  const std::string output = dir_ / "out.png";
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    const mode_t previous = ::umask(mask);
    const HostRun run = run_host(scratch_, {"--input", input_path_, "--output", output});
    ::umask(previous);
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(::stat(output.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask) << "umask " << std::oct << mask;
  }
}

TEST_F(HostTest, OutputThatCannotBeWrittenLeavesNothingBehind) {
  struct Case {
    std::string output;
    const char* reason;
  };
  const std::string folder = dir_ / "taken.png";
  fs::create_directory(folder);
  const Case cases[] = {
      {dir_ / "missing/out.png", "No such file or directory"},
      {folder, "Is a directory"},
  };
  for (const Case& c : cases) {
    const HostRun run = run_host(scratch_, {"--input", input_path_, "--output", c.output});
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_EQ(run.err, "morvalen-host: Morvalen error: File " + c.output + " could not be written: " + c.reason + "\n");
  }
  EXPECT_EQ(files_in(dir_.path()), (std::set<std::string>{"input.png", "taken.png"}));
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace morvalen
