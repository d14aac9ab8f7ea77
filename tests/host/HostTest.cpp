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

#include "fxplug/effects/PluginState.h"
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

// Writes `state` as a plug-in state document.
void sdk_blob(const fxplug::PluginState& state, const std::string& path) {
  fxplug::sdk::DataRef blob;
  ASSERT_TRUE(state.write_to_buffer(blob));
  std::ofstream(path, std::ios::binary) << blob->view();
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

  // Runs the host quietly (no progress line).
  HostRun quiet(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "-q");
    return run_host(scratch_, std::move(arguments));
  }

  test::TempDir dir_;
  test::TempDir scratch_;
  const std::string input_path_ = dir_ / "input.png";
  cv::Mat input_;
};

// The first command of the README: a few frames of the built-in test frame with film undula and
// gate weave on. Each frame is the film look of the test frame, and the frames move.
TEST_F(HostTest, RendersBuiltInFramesWithTheFilmLookInMotion) {
  const std::string pattern = dir_ / "frame.%02d.png";
  const HostRun run = run_host(scratch_, {"--frames", "3", "-o", pattern});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("wrote 3 frames, " + dir_ / "frame.01.png" + " to " + dir_ / "frame.03.png"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("frame 3 of 3"), std::string::npos) << "no progress line: " << run.err;

  const std::vector<float> frame = host::make_test_frame(1920, 1080);
  cv::Mat plain(1080, 1920, CV_16UC3);
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1920; ++x) {
      const float* texel = frame.data() + (static_cast<std::size_t>(y) * 1920 + static_cast<std::size_t>(x)) * 4;
      plain.at<cv::Vec3w>(y, x) = cv::Vec3w(written(texel[2]), written(texel[1]), written(texel[0]));
    }
  }
  std::vector<cv::Mat> images;
  for (const char* name : {"frame.01.png", "frame.02.png", "frame.03.png"}) {
    images.push_back(cv::imread(dir_ / name, cv::IMREAD_UNCHANGED));
    ASSERT_EQ(images.back().type(), CV_16UC3) << name;
    ASSERT_EQ(images.back().size(), cv::Size(1920, 1080)) << name;
    EXPECT_LT(share_of_equal_pixels(images.back(), plain, 64), 0.5) << name << " does not show the look";
  }
  EXPECT_LT(share_of_equal_pixels(images[0], images[1], 0), 0.9) << "the frames do not move";
  EXPECT_LT(share_of_equal_pixels(images[1], images[2], 0), 0.9) << "the frames do not move";
  EXPECT_EQ(files_in(dir_.path()), (std::set<std::string>{"input.png", "frame.01.png", "frame.02.png", "frame.03.png"}))
      << "no temporary file is left";
}

// The output keeps the input's depth where its format can.
TEST_F(HostTest, OutputKeepsTheInputsBitDepth) {
  cv::Mat eight;
  input_.convertTo(eight, CV_8UC3, 1.0 / 256.0);
  write_bytes(dir_ / "eight.png", png_of(eight));
  cv::Mat floats;
  input_.convertTo(floats, CV_32FC3, 1.0 / 65535.0);
  std::vector<std::uint8_t> exr;
  ASSERT_TRUE(cv::imencode(".exr", floats, exr));
  write_bytes(dir_ / "float.exr", exr);

  struct Case {
    std::string input;
    std::string output;
    int type;
  };
  const Case cases[] = {
      {input_path_, "sixteen.png", CV_16UC3},          {dir_ / "eight.png", "eight-out.png", CV_8UC3},
      {dir_ / "eight.png", "eight.tif", CV_8UC3},      {input_path_, "sixteen.tif", CV_16UC3},
      {dir_ / "float.exr", "float-out.exr", CV_32FC3}, {dir_ / "float.exr", "float.png", CV_16UC3},
      {dir_ / "float.exr", "float.tif", CV_32FC3},
  };
  for (const Case& c : cases) {
    const HostRun run = quiet({c.input, "-o", dir_ / c.output});
    ASSERT_EQ(run.status, 0) << c.output << ": " << run.err;
    const cv::Mat image = cv::imread(dir_ / c.output, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(image.type(), c.type) << c.output;
    EXPECT_EQ(image.size(), input_.size()) << c.output;
  }
}

// With both effects off, the look at its defaults still acts; a sequence renders frame by
// frame in order on several threads, each output named by its input's number.
TEST_F(HostTest, RendersANumberedSequenceInOrder) {
  for (int number = 1; number <= 6; ++number)
    write_bytes(dir_ / ("in." + std::to_string(number) + ".png"), png_of(input_));
  const HostRun run = quiet({dir_ / "in.%d.png", "--start", "2", "--threads", "3", "--set", "Film Undula/Enabled=off",
                             "--set", "1107=off", "-o", dir_ / "out.%03d.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  cv::Mat first;
  for (int number = 2; number <= 6; ++number) {
    const cv::Mat image = cv::imread(dir_ / ("out.00" + std::to_string(number) + ".png"), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(image.size(), input_.size()) << number;
    if (first.empty()) first = image;
    EXPECT_EQ(share_of_equal_pixels(image, first, 0), 1.0) << "still frames differ: frame " << number;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.001.png"));
}

// A frame that cannot be read ends the run naming it; the frames before it are written, none
// after it.
TEST_F(HostTest, BadFrameInTheMiddleIsNamedAndStopsTheRun) {
  for (int number = 1; number <= 6; ++number) {
    const std::string name = dir_ / ("in." + std::to_string(number) + ".png");
    if (number == 3) {
      write_bytes(name, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    } else if (number != 5) {
      write_bytes(name, png_of(input_));
    }
  }
  struct Case {
    std::string end;
    int bad;
    std::string reason;
  };
  const Case cases[] = {
      {"6", 3, "Morvalen error: Image cannot be decoded"},
  };
  for (const Case& c : cases) {
    const HostRun run = quiet({dir_ / "in.%d.png", "--end", c.end, "--threads", "4", "-o", dir_ / "out.%d.png"});
    EXPECT_EQ(run.status, 1);
    const std::string bad = dir_ / ("in." + std::to_string(c.bad) + ".png");
    EXPECT_EQ(run.err, "morvalen-host: frame " + std::to_string(c.bad) + " (" + bad + "): " + c.reason + "\n");
    for (int number = 1; number <= 6; ++number) {
      EXPECT_EQ(fs::exists(dir_ / ("out." + std::to_string(number) + ".png")), number < c.bad) << number;
    }
  }
  // A missing frame inside --end fails the same way.
  write_bytes(dir_ / "in.3.png", png_of(input_));
  const HostRun run = quiet({dir_ / "in.%d.png", "--end", "6", "-y", "-o", dir_ / "out.%d.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "morvalen-host: frame 5 (" + dir_ / "in.5.png" + "): Morvalen error: File " + dir_ / "in.5.png" +
                         " is missing or empty\n");
  EXPECT_TRUE(fs::exists(dir_ / "out.4.png"));
  EXPECT_FALSE(fs::exists(dir_ / "out.5.png"));
}

TEST_F(HostTest, ExistingOutputIsKeptWithoutY) {
  const std::string output = dir_ / "out.png";
  write_bytes(output, {'m', 'i', 'n', 'e'});
  const HostRun refused = quiet({input_path_, "-o", output});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "morvalen-host: " + output + " exists: add -y to overwrite it\n");
  EXPECT_EQ(read_text(output), "mine");

  const HostRun replaced = quiet({input_path_, "-y", "-o", output});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(cv::imread(output, cv::IMREAD_UNCHANGED).size(), input_.size());
}

TEST_F(HostTest, UsageErrorsExitWithTwo) {
  const std::string output = dir_ / "out.png";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--frobnicate", "-o", output}, "unknown or incomplete argument \"--frobnicate\""},
      {{"-o"}, "unknown or incomplete argument \"-o\""},
      {{input_path_}, "no output given (-o OUTPUT)"},
      {{input_path_, "-o", dir_ / "out.jpg"}, "the output must be a .png, .tif, .tiff or .exr file"},
      {{"--frames", "2", "-o", output}, "several frames need a numbered OUTPUT such as out.%04d.png"},
      {{"--frames", "2", input_path_, "-o", output}, "--frames counts built-in frames: give it without INPUT"},
      {{"--frames", "x", "-o", output}, "--frames takes a whole number, not \"x\""},
      {{dir_ / "in.%s.png", "-o", output},
       "\"" + dir_ / "in.%s.png" + "\" is not a numbered sequence: use one %d or %0Nd (and %% for a %)"},
      {{input_path_, "--start", "3", "-o", output}, "--start and --end need a numbered INPUT such as in.%04d.png"},
      {{input_path_, "-o", input_path_, "-y"}, "the output " + input_path_ + " is also an input"},
      {{"--set", "Exposure", "-o", output}, "--set takes ID=VALUE, not \"Exposure\""},
      {{"--set", "Brightness=3", "-o", output}, "no parameter is named \"Brightness\" (--list-params lists them)"},
      {{"--set", "Enabled=on", "-o", output},
       "\"Enabled\" could mean \"Film Undula/Enabled\" (1006) \"Gate Weave/Enabled\" (1107)"},
      {{"--set", "Film Undula/Exposure=101", "-o", output}, "\"Exposure\" takes a number from 0 to 100, not \"101\""},
      {{"--set", "1006=maybe", "-o", output}, "\"Enabled\" takes on or off, not \"maybe\""},
      {{"--preset", "Gate Weave=Wobbly", "-o", output},
       "Gate Weave has no preset \"Wobbly\": its presets are \"Custom\", \"Steady gate\", \"Projector\", \"Handheld\""},
      {{"--preset", "Grain=Fine", "-o", output},
       "no effect with presets is named \"Grain\": the effects are \"Film Undula\", \"Gate Weave\""},
  };
  for (const Case& c : cases) {
    const HostRun run = quiet(c.arguments);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, "morvalen-host: " + c.message + "\nusage: morvalen-host [options] [INPUT...] -o OUTPUT\n");
    EXPECT_FALSE(fs::exists(output)) << c.message;
  }
}

TEST_F(HostTest, ListsParametersAndAnswersHelpAndVersion) {
  const HostRun list = run_host(scratch_, {"--list-params"});
  ASSERT_EQ(list.status, 0) << list.err;
  for (const char* line : {"  1000  Film Undula ", "  1006  Film Undula/Enabled ", "  1107  Gate Weave/Enabled ",
                           "  1108  Gate Weave/Profile "}) {
    EXPECT_NE(list.out.find(line), std::string::npos) << line << "\n" << list.out;
  }
  EXPECT_NE(list.out.find("Custom, Steady gate, Projector, Handheld"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("0 to 100"), std::string::npos) << list.out;

  const HostRun help = run_host(scratch_, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: morvalen-host [options] [INPUT...] -o OUTPUT\n")) << help.out;
  const HostRun version = run_host(scratch_, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("morvalen-host ")) << version.out;
}

// A state document renders every frame with that state; one that is not a state is refused
// before anything renders.
TEST_F(HostTest, RendersWithAGivenStateDocument) {
  fxplug::PluginState state;
  state.print_options.exposure = 0.5f;
  sdk_blob(state, dir_ / "bright.json");
  write_bytes(dir_ / "broken.json", {'{', '"'});

  const HostRun run = quiet({input_path_, "--state", dir_ / "bright.json", "-o", dir_ / "bright.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cv::imread(dir_ / "bright.png", cv::IMREAD_UNCHANGED).size(), input_.size());

  const HostRun broken = quiet({input_path_, "--state", dir_ / "broken.json", "-o", dir_ / "broken.png"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(broken.err.starts_with("morvalen-host: Morvalen error: State file " + dir_ / "broken.json" +
                                     " is not a plug-in state: "))
      << broken.err;
  EXPECT_FALSE(fs::exists(dir_ / "broken.png"));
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
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {missing, "Morvalen error: File " + missing + " is missing or empty\n"},
      {folder, "Morvalen error: " + folder + " is a directory, not an image file\n"},
      {text, "Morvalen error: Image cannot be decoded\n"},
      {medical, "Morvalen error: Image cannot be decoded\n"},
      {huge, "GPU runtime error: image size limit. \r\n\n"},
  };
  for (const Case& c : cases) {
    const HostRun run = quiet({c.input, "-o", output});
    EXPECT_EQ(run.status, 1) << c.input;
    EXPECT_EQ(run.err, "morvalen-host: frame 1 (" + c.input + "): " + c.message) << c.input;
    EXPECT_FALSE(fs::exists(output)) << c.input;
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The size in an image's header is refused before the decoder allocates it: a host that may map
// no more than 1 GB still gives the size-limit message for a header that claims 1.2 GB of pixels.
// Sanitizer builds reserve far more address space and cannot run it.
TEST_F(HostTest, OversizedImageIsRefusedBeforeItIsAllocated) {
  const std::string huge = dir_ / "huge.png";
  write_bytes(huge, oversized_png());
  const HostRun run = run_host(scratch_, {"-q", "--threads", "1", huge, "-o", dir_ / "out.png"}, rlim_t{1} << 30);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "morvalen-host: frame 1 (" + huge + "): GPU runtime error: image size limit. \r\n\n");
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

  const HostRun run = quiet({input_path_, "-o", output});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(read_text(victim) == "keep") << "the link's target was written through";
  EXPECT_TRUE(fs::is_symlink(output + ".partial"));
  EXPECT_EQ(fs::read_symlink(output + ".partial"), victim);
  EXPECT_EQ(read_text(output + ".tmp"), "mine");
  EXPECT_EQ(cv::imread(output, cv::IMREAD_UNCHANGED).size(), input_.size());
  EXPECT_EQ(files_in(dir_.path()),
            (std::set<std::string>{"input.png", "victim.txt", "out.png", "out.png.partial", "out.png.tmp"}));

  // An output that is itself a link is refused without -y, and with it replaced by the image;
  // its target stays as it was.
  fs::remove(output);
  fs::create_symlink(victim, output);
  EXPECT_EQ(quiet({input_path_, "-o", output}).status, 1);
  ASSERT_EQ(quiet({input_path_, "-y", "-o", output}).status, 0);
  EXPECT_FALSE(fs::is_symlink(output));
  EXPECT_TRUE(read_text(victim) == "keep") << "the link's target was written through";
}

TEST_F(HostTest, OutputGetsTheModeOfANewFile) {
  const std::string output = dir_ / "out.png";
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    const mode_t previous = ::umask(mask);
    const HostRun run = quiet({input_path_, "-y", "-o", output});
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
    const HostRun run = quiet({input_path_, "-y", "-o", c.output});
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_EQ(run.err, "morvalen-host: frame 1 (" + input_path_ + "): Morvalen error: File " + c.output +
                           " could not be written: " + c.reason + "\n");
  }
  EXPECT_EQ(files_in(dir_.path()), (std::set<std::string>{"input.png", "taken.png"}));
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace morvalen
