#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fxplug/effects/PluginState.h"
#include "host/TestFrame.h"
#include "support/ChildProcess.h"
#include "tests/host/HostRun.h"
#include "support/PngHeader.h"
#include "support/TempDir.h"

namespace morvalen {
namespace {

namespace fs = std::filesystem;
using test::HostRun;
using test::run_host;
using test::write_bytes;

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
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

// A baseline JPEG of 16 x 16 pixels whose frame header claims `width` x `height`, cut 40 bytes
// after that header (a few hundred bytes in all).
std::vector<std::uint8_t> jpeg_claiming(std::uint16_t width, std::uint16_t height) {
  std::vector<std::uint8_t> jpeg;
  EXPECT_TRUE(cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar(10, 20, 30)), jpeg));
  for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {  // length, precision, height, width
      jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[at + 6] = static_cast<std::uint8_t>(height);
      jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[at + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  }
  return jpeg;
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

// Render threads share one copy of the built-in frame: frames of a fixed moving state come out
// the same, byte for byte, on one thread and on several.
TEST_F(HostTest, BuiltInFramesAreTheSameOnOneThreadAndOnSeveral) {
  fxplug::PluginState state;
  state.print_options.exposure = 0.3f;
  state.gate_weave.enabled = true;
  state.gate_weave.scale = 0.97f;
  state.gate_weave.translate_x = 0.002f;
  state.gate_weave.angle = 0.004f;
  sdk_blob(state, dir_ / "moving.json");
  for (const char* threads : {"1", "4"}) {
    const HostRun run = quiet({"--frames", "4", "--threads", threads, "--state", dir_ / "moving.json", "-o",
                               dir_ / (std::string("t") + threads + ".%d.png")});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  for (int frame = 1; frame <= 4; ++frame) {
    const std::string one = dir_ / ("t1." + std::to_string(frame) + ".png");
    const std::string several = dir_ / ("t4." + std::to_string(frame) + ".png");
    EXPECT_EQ(read_text(one), read_text(several)) << "frame " << frame;
  }
}

// The output keeps the input's depth where its format can, and its values: with both effects off
// the look leaves the picture as it is, so float samples come back exactly (below 0, above 1 and
// tiny alike), integer ones as they were, and float written as 16-bit PNG is clamped and rounded.
TEST_F(HostTest, OutputKeepsTheInputsDepthAndValues) {
  cv::Mat eight;
  input_.convertTo(eight, CV_8UC3, 1.0 / 256.0);
  write_bytes(dir_ / "eight.png", png_of(eight));
  const float specials[] = {-0.25f, -1e-30f, 0.0f, 1e-40f, 1e-30f, 1e-6f, 0.18f, 0.5f, 0.999f, 1.0f, 1.5f, 65504.0f};
  cv::Mat floats(input_.size(), CV_32FC3);
  for (std::size_t i = 0; i < floats.total() * 3; ++i) {
    floats.ptr<float>(0)[i] = specials[i % std::size(specials)] * static_cast<float>(1 + i / 97);
  }
  std::vector<std::uint8_t> exr;
  ASSERT_TRUE(cv::imencode(".exr", floats, exr));
  write_bytes(dir_ / "float.exr", exr);

  const auto as_float = [](const cv::Mat& image, double scale) {
    cv::Mat converted;
    image.convertTo(converted, CV_32FC3, scale);
    return converted;
  };
  cv::Mat quantized(floats.size(), CV_16UC3);
  for (std::size_t i = 0; i < floats.total() * 3; ++i)
    quantized.ptr<std::uint16_t>(0)[i] = written(floats.ptr<float>(0)[i]);

  struct Case {
    std::string input;
    std::string output;
    cv::Mat expected;
  };
  const Case cases[] = {
      {input_path_, "sixteen.png", input_},
      {input_path_, "sixteen.tif", input_},
      {input_path_, "sixteen.exr", as_float(input_, 1.0 / 65536.0)},
      {dir_ / "eight.png", "eight-out.png", eight},
      {dir_ / "eight.png", "eight.tif", eight},
      {dir_ / "eight.png", "eight.exr", as_float(eight, 1.0 / 256.0)},
      {dir_ / "float.exr", "float-out.exr", floats},
      {dir_ / "float.exr", "float.tif", floats},
      {dir_ / "float.exr", "float.png", quantized},
  };
  for (const Case& c : cases) {
    const HostRun run =
        quiet({c.input, "--set", "Film Undula/Enabled=off", "--set", "Gate Weave/Enabled=off", "-o", dir_ / c.output});
    ASSERT_EQ(run.status, 0) << c.output << ": " << run.err;
    const cv::Mat image = cv::imread(dir_ / c.output, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(image.type(), c.expected.type()) << c.output;
    ASSERT_EQ(image.size(), c.expected.size()) << c.output;
    const cv::Mat differs = image.reshape(1) != c.expected.reshape(1);
    EXPECT_EQ(cv::countNonZero(differs), 0) << c.output << ": values differ from the input's";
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
      {"6", 3, "Morvalen error: Image cannot be decoded: the data is no PNG, JPEG, TIFF or OpenEXR image"},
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
       "\"Enabled\" could mean \"Film Undula/Enabled\" (1006) or \"Gate Weave/Enabled\" (1107)"},
      {{"--set", "Profile id=steady", "-o", output},
       "\"Profile id\" could mean \"Film Undula/Profile id\" (1008) or \"Gate Weave/Profile id\" (1109)"},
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
                           "  1108  Gate Weave/Profile ", "  1109  Gate Weave/Profile id (hidden) "}) {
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

// The example state document of the repository holds the plug-in state's defaults as the host
// reads them (the input space is the list's entry for its id), so that a document started from
// it changes only what the user changes; the host renders with it.
TEST_F(HostTest, ExampleStateDocumentHoldsTheDefaults) {
  const auto read_back = [](std::string_view text) {
    fxplug::PluginState state;
    state.read_from_buffer(fxplug::sdk::Data::with_bytes(text.data(), text.size()).get());
    fxplug::sdk::DataRef written;
    EXPECT_TRUE(state.write_to_buffer(written));
    return std::string(written->view());
  };
  fxplug::sdk::DataRef defaults;
  ASSERT_TRUE(fxplug::PluginState().write_to_buffer(defaults));
  const std::string example = MORVALEN_TEST_SOURCE_DIR "/../examples/default-state.json";
  const std::string text = read_text(example);
  ASSERT_FALSE(text.empty()) << example;
  EXPECT_TRUE(read_back(text) == read_back(defaults->view()))
      << example << " no longer holds the defaults: write it anew from a default plug-in state read back";

  const HostRun run = quiet({input_path_, "--state", example, "-o", dir_ / "example.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cv::imread(dir_ / "example.png", cv::IMREAD_UNCHANGED).size(), input_.size());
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
  const std::string pipe = dir_ / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A JPEG whose frame header claims 12000 x 9000 pixels over the data of 16 x 16; a PNG without its
  // end; a PNG whose header claims 8000 x 8000 pixels over a few bytes of data.
  const std::string jpeg = dir_ / "claims.jpg";
  write_bytes(jpeg, jpeg_claiming(12000, 9000));
  const std::string cut = dir_ / "cut.png";
  auto cut_png = png_of(input_);
  cut_png.resize(cut_png.size() - 12);
  write_bytes(cut, cut_png);
  const std::string thin = dir_ / "thin.png";
  write_bytes(thin, test::png_claiming(png_of(cv::Mat(1, 1, CV_8UC3, cv::Scalar(1, 2, 3))), 8000, 8000));

  struct Case {
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {pipe, "Morvalen error: " + pipe + " is a pipe, socket or device, not an image file\n"},
      {"/dev/zero", "Morvalen error: /dev/zero is a pipe, socket or device, not an image file\n"},
      {jpeg,
       "Morvalen error: The 12000x9000 image ends early or is damaged: a frame of that size takes at least 210937 "
       "bytes, the file holds " +
           std::to_string(fs::file_size(jpeg)) + "\n"},
      {cut, "Morvalen error: The 64x48 image ends early or is damaged: the file ends before its IEND chunk\n"},
      {thin,
       "Morvalen error: The 8000x8000 image ends early or is damaged: a frame of that size takes at least 186054 "
       "bytes, the file holds " +
           std::to_string(fs::file_size(thin)) + "\n"},
      {missing, "Morvalen error: File " + missing + " is missing or empty\n"},
      {folder, "Morvalen error: " + folder + " is a directory, not an image file\n"},
      {text, "Morvalen error: Image cannot be decoded: the data is no PNG, JPEG, TIFF or OpenEXR image\n"},
      {medical, "Morvalen error: Image cannot be decoded: the data is no PNG, JPEG, TIFF or OpenEXR image\n"},
      {huge, "Morvalen error: The image is 20000x20000 pixels, beyond the limit of 16384x16384\n"},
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
  EXPECT_EQ(run.err, "morvalen-host: frame 1 (" + huge +
                         "): Morvalen error: The image is 20000x20000 pixels, beyond the limit of 16384x16384\n");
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

// An output that cannot be written is found before anything renders.
TEST_F(HostTest, OutputThatCannotBeWrittenIsRefusedBeforeRendering) {
  const std::string folder = dir_ / "taken.png";
  fs::create_directory(folder);
  write_bytes(dir_ / "file", {'x'});
  struct Case {
    std::string output;
    std::string message;
  };
  const Case cases[] = {
      {dir_ / "missing/out.png", "the output folder " + dir_ / "missing" + " does not exist"},
      {dir_ / "file/out.png", "the output folder " + dir_ / "file" + " is not a folder"},
      {folder, "the output " + folder + " is a folder"},
  };
  for (const Case& c : cases) {
    const HostRun run = quiet({input_path_, "-y", "-o", c.output});
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_EQ(run.err, "morvalen-host: " + c.message + "\n");
  }
  // A sequence is checked whole: its last frame's folder is missing.
  const HostRun sequence = quiet({"--frames", "2", "-o", dir_ / "seq%d/out.png"});
  EXPECT_EQ(sequence.status, 1);
  EXPECT_EQ(sequence.err, "morvalen-host: the output folder " + dir_ / "seq1" + " does not exist\n");
  EXPECT_EQ(files_in(dir_.path()), (std::set<std::string>{"input.png", "taken.png", "file"}));
  EXPECT_TRUE(fs::is_empty(folder));
}

// However the output spells a path that leads to an input (a "." or ".." in it, a linked folder,
// a hard or symbolic link to the file), it is refused, even with -y, for any frame of the plan
// and before the first frame renders.
TEST_F(HostTest, OutputNeverReplacesAnInputUnderAnyName) {
  const std::string folder = dir_ / "src";
  fs::create_directory(folder);
  for (int number = 1; number <= 3; ++number) {
    write_bytes(folder + "/shot." + std::to_string(number) + ".png", png_of(input_));
  }
  fs::create_directory_symlink(folder, dir_ / "link");
  fs::create_hard_link(folder + "/shot.3.png", dir_ / "hard.3.png");
  fs::create_symlink(folder + "/shot.3.png", dir_ / "soft.3.png");
  const std::string first_input = read_text(folder + "/shot.1.png");
  struct Case {
    std::string output;  // a pattern
    int clashing_frame;
  };
  const Case cases[] = {
      {dir_ / "src/./shot.%d.png", 1}, {dir_ / "src/../src/shot.%d.png", 1},
      {dir_ / "link/shot.%d.png", 1},  {dir_ / "hard.%d.png", 3},  // frames 1 and 2 could be written: none is
      {dir_ / "soft.%d.png", 3},
  };
  for (const Case& c : cases) {
    const HostRun run = quiet({folder + "/shot.%d.png", "-y", "-o", c.output});
    const std::string frame = std::to_string(c.clashing_frame);
    const std::string output = c.output.substr(0, c.output.size() - 6) + frame + ".png";
    EXPECT_EQ(run.status, 2) << c.output;
    EXPECT_TRUE(run.err.starts_with("morvalen-host: the output " + output + " is the input " + folder + "/shot." +
                                    frame + ".png by another name\n"))
        << run.err;
  }
  EXPECT_EQ(read_text(folder + "/shot.1.png"), first_input);
  EXPECT_EQ(files_in(folder), (std::set<std::string>{"shot.1.png", "shot.2.png", "shot.3.png"}));
  EXPECT_EQ(files_in(dir_.path()), (std::set<std::string>{"input.png", "src", "link", "hard.3.png", "soft.3.png"}));
}

// The state document is read within its bound, from a regular file only, and refused in the
// host's own words; it cannot be combined with settings it would override.
TEST_F(HostTest, StateDocumentIsBoundedAndRefusedClearly) {
  const std::string folder = dir_ / "folder.json";
  fs::create_directory(folder);
  const std::string pipe = dir_ / "pipe.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string big = dir_ / "big.json";
  write_bytes(big, {'{'});
  fs::resize_file(big, (std::uintmax_t{16} << 20) + 1);
  fxplug::PluginState state;
  sdk_blob(state, dir_ / "state.json");

  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"/dev/zero", "/dev/zero is a pipe, socket or device, not a state document"},
      {pipe, pipe + " is a pipe, socket or device, not a state document"},
      {folder, folder + " is a directory, not a state document"},
      {big, "File " + big + " is larger than 16 MB, too large for a state document"},
  };
  for (const Case& c : cases) {
    const HostRun run = quiet({input_path_, "--state", c.path, "-o", dir_ / "out.png"});
    EXPECT_EQ(run.status, 1) << c.path;
    EXPECT_EQ(run.err, "morvalen-host: Morvalen error: " + c.message + "\n");
  }
  for (const char* option : {"--set", "--preset"}) {
    const std::string value = option == std::string("--set") ? "1006=off" : "Gate Weave=Handheld";
    const HostRun run = quiet({input_path_, "--state", dir_ / "state.json", option, value, "-o", dir_ / "out.png"});
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_TRUE(
        run.err.starts_with("morvalen-host: --state renders with the document's parameters: --set and "
                            "--preset cannot change them\n"))
        << run.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.png"));
}

// A document that is not a plug-in state is refused with where it goes wrong: the line at which
// it stops being JSON, or the path of the first member, in the order the reader takes them, that
// is missing or holds a value of the wrong kind; a member the reader passes over is not named.
TEST_F(HostTest, RefusedStateDocumentNamesTheMemberAtFault) {
  fxplug::PluginState state;
  sdk_blob(state, dir_ / "state.json");
  const std::string written = read_text(dir_ / "state.json");
  struct Change {
    std::string from, to;
  };
  // The written state with each change made at the first place that holds its text.
  const auto changed = [&](std::initializer_list<Change> changes) {
    std::string text = written;
    for (const Change& change : changes) {
      const auto at = text.find(change.from);
      EXPECT_NE(at, std::string::npos) << change.from;
      if (at != std::string::npos) text.replace(at, change.from.size(), change.to);
    }
    return text;
  };
  const auto line_of = [&](const std::string& text) {
    return std::to_string(std::count(written.begin(), written.begin() + written.find(text), '\n') + 1);
  };
  const std::string exposure = "\"exposure\": 0.0,";
  const std::string print = "value0.render_conf.print_options.";

  struct Case {
    std::string document;
    std::string reason;
  };
  const Case cases[] = {
      {changed({{exposure, "\"exposure\": 1e400,"}}),
       print + "exposure is a number beyond the range of a double (line " + line_of(exposure) + ")"},
      {changed({{exposure, "\"exposure\": \"bright\","}}), print + "exposure should be a number, not a string"},
      {changed({{exposure, "\"exposure\": {\"value\": 0.5},"}}), print + "exposure should be a number, not an object"},
      {changed({{exposure, "\"brightness\": 0.0,"}}), print + "exposure is missing"},
      {changed({{"\"enabled\": true", "\"enabled\": 1"}}), "value0.render_conf.enabled should be true or false, not 1"},
      {changed({{"\"print_model\": 200", "\"print_model\": -1"}}),
       print + "print_model should be a whole number from 0, not -1"},
      {changed({{"\"period\": 3,", "\"period\": 2.5,"}}),
       "value0.render_conf.film_undula.period should be a whole number, not 2.5"},
      {changed({{"\"id\": \"dust\"", "\"id\": 7"}}),
       "value0.render_conf.film_damage.damage_types[0].id should be a string, not 7"},
      // The reader never reads the path hash: the first member at fault is the one after it.
      {changed({{"\"path_hash\": ", "\"path_hash\": \"x\", \"was\": "}, {exposure, "\"exposure\": \"x\","}}),
       print + "exposure should be a number, not a string"},
      {changed({{"\"saturation\"", "\"saturation\" 1, \"x\""}}),
       "it is not JSON (line " + line_of("\"saturation\"") + ": a member name without a colon after it)"},
      {"text", "it is not JSON (line 1: an invalid value)"},
      {"{}", "the document is an empty object"},
      {"[]", "the document should be an object, not an array"},
      {" \n", "it is empty"},
  };
  for (const Case& c : cases) {
    write_bytes(dir_ / "refused.json", std::vector<std::uint8_t>(c.document.begin(), c.document.end()));
    const HostRun run = quiet({input_path_, "--state", dir_ / "refused.json", "-o", dir_ / "out.png"});
    EXPECT_EQ(run.status, 1) << c.reason;
    EXPECT_EQ(run.err, "morvalen-host: Morvalen error: State file " + dir_ / "refused.json" +
                           " is not a plug-in state: " + c.reason + "\n");
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.png"));
}

// A sequence without --end that stops at a gap says so, even when quiet, and names the --start
// that renders the frames past it; a --start on a missing frame names the frames that exist.
TEST_F(HostTest, SequenceThatStopsAtAGapSaysWhereTheRestStarts) {
  for (const int number : {1, 2, 3, 6, 7})
    write_bytes(dir_ / ("in." + std::to_string(number) + ".png"), png_of(input_));
  const HostRun run = quiet({dir_ / "in.%d.png", "-o", dir_ / "out.%d.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "morvalen-host: note: the sequence " + dir_ / "in.%d.png" +
                         " stops at frame 3: " + dir_ / "in.4.png" + " is missing, yet later frames exist from " +
                         dir_ / "in.6.png" + "; render them with --start 6\n");
  EXPECT_TRUE(fs::exists(dir_ / "out.3.png"));
  EXPECT_FALSE(fs::exists(dir_ / "out.6.png"));

  // The advice holds: it renders the frames past the gap.
  const HostRun rest = quiet({dir_ / "in.%d.png", "--start", "6", "-o", dir_ / "out.%d.png"});
  ASSERT_EQ(rest.status, 0) << rest.err;
  EXPECT_EQ(rest.err, "");
  EXPECT_TRUE(fs::exists(dir_ / "out.6.png") && fs::exists(dir_ / "out.7.png"));

  // A start on a missing frame, given or the default one, names the first frame after it.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{dir_ / "in.%d.png", "--start", "4", "-o", dir_ / "again.%d.png"},
       "no frame of " + dir_ / "in.%d.png" + " exists from number 4; frames exist from " + dir_ / "in.6.png" +
           ": render them with --start 6"},
      {{dir_ / "late.%02d.png", "-o", dir_ / "again.%d.png"},
       "no frame of " + dir_ / "late.%02d.png" + " exists from number 1; frames exist from " + dir_ / "late.12.png" +
           ": render them with --start 12"},
      {{dir_ / "in.%d.png", "--start", "8", "-o", dir_ / "again.%d.png"},
       "no frame of " + dir_ / "in.%d.png" + " exists from number 8"},
  };
  write_bytes(dir_ / "late.12.png", png_of(input_));
  for (const Case& c : cases) {
    const HostRun refused = quiet(c.arguments);
    EXPECT_EQ(refused.status, 1) << c.message;
    EXPECT_EQ(refused.err, "morvalen-host: " + c.message + "\n");
  }
  EXPECT_FALSE(fs::exists(dir_ / "again.6.png") || fs::exists(dir_ / "again.12.png"));
}

// An --end before the number a sequence starts from (0 where its frame 0 exists, else 1) is a
// usage error that says so, not a sequence without frames.
TEST_F(HostTest, EndBeforeTheFirstFrameIsAUsageError) {
  for (int number = 1; number <= 3; ++number) {
    write_bytes(dir_ / ("f.000" + std::to_string(number) + ".png"), png_of(input_));
  }
  const HostRun run = quiet({dir_ / "f.%04d.png", "--end", "0", "-o", dir_ / "out.%04d.png"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "morvalen-host: --end 0 is before the first frame of " + dir_ / "f.%04d.png" +
                         ", number 1\nusage: morvalen-host [options] [INPUT...] -o OUTPUT\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.0000.png") || fs::exists(dir_ / "out.0001.png"));

  // From frame 0, --end 0 renders that frame.
  write_bytes(dir_ / "f.0000.png", png_of(input_));
  const HostRun first = quiet({dir_ / "f.%04d.png", "--end", "0", "-o", dir_ / "out.%04d.png"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(files_in(dir_.path()), (std::set<std::string>{"input.png", "f.0000.png", "f.0001.png", "f.0002.png",
                                                          "f.0003.png", "out.0000.png"}));
}

// The state document is read like an input: no output replaces it, whatever its name or link,
// even with -y.
TEST_F(HostTest, OutputNeverReplacesTheStateDocument) {
  fxplug::PluginState state;
  sdk_blob(state, dir_ / "st.png");
  const std::string document = read_text(dir_ / "st.png");
  fs::create_directory_symlink(dir_.path(), dir_ / "link");
  fs::create_symlink(dir_ / "st.png", dir_ / "soft.png");
  fs::create_hard_link(dir_ / "st.png", dir_ / "hard.png");
  struct Case {
    std::string output;
    std::string message;
  };
  const Case cases[] = {
      {dir_ / "st.png", "the output " + dir_ / "st.png" + " is also the --state document"},
      {dir_ / "link/st.png",
       "the output " + dir_ / "link/st.png" + " is the --state document " + dir_ / "st.png" + " by another name"},
      {dir_ / "soft.png",
       "the output " + dir_ / "soft.png" + " is the --state document " + dir_ / "st.png" + " by another name"},
      {dir_ / "hard.png",
       "the output " + dir_ / "hard.png" + " is the --state document " + dir_ / "st.png" + " by another name"},
  };
  for (const Case& c : cases) {
    const HostRun run = quiet({input_path_, "--state", dir_ / "st.png", "-y", "-o", c.output});
    EXPECT_EQ(run.status, 2) << c.output;
    EXPECT_EQ(run.err, "morvalen-host: " + c.message + "\nusage: morvalen-host [options] [INPUT...] -o OUTPUT\n");
  }
  EXPECT_EQ(read_text(dir_ / "st.png"), document);
  EXPECT_EQ(read_text(dir_ / "hard.png"), document);
}

// A frame takes its cost from the memory budget before it is decoded: one that alone needs more
// is refused with its size, its need and the budget; a budget for one frame renders them one at
// a time.
TEST_F(HostTest, FramesKeepWithinTheMemoryBudget) {
  const HostRun refused = quiet({"--memory", "1", "-o", dir_ / "one.png"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "morvalen-host: frame 1 (the built-in test frame): the 1920x1080 image needs 254 MB to render, beyond the "
            "memory budget of 1 MB (--memory)\n");
  EXPECT_FALSE(fs::exists(dir_ / "one.png"));

  const HostRun one_at_a_time = quiet({"--memory", "300", "--frames", "3", "--threads", "3", "-o", dir_ / "f.%d.png"});
  ASSERT_EQ(one_at_a_time.status, 0) << one_at_a_time.err;
  for (const char* name : {"f.1.png", "f.2.png", "f.3.png"}) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
}

// "%%" stands for "%" in names without a number field, and a name as long as the folder allows
// can be written, its temporary file's name shortened to fit.
TEST_F(HostTest, NamesWithPercentSignsAndLongNames) {
  write_bytes(dir_ / "100%.png", png_of(input_));
  const HostRun percent = quiet({dir_ / "100%%.png", "-o", dir_ / "out 100%%.png"});
  ASSERT_EQ(percent.status, 0) << percent.err;
  EXPECT_TRUE(fs::exists(dir_ / "out 100%.png"));

  const std::string long_name = std::string(246, 'n') + ".png";
  const HostRun long_run = quiet({input_path_, "-o", dir_ / long_name});
  ASSERT_EQ(long_run.status, 0) << long_run.err;
  EXPECT_EQ(files_in(dir_.path()), (std::set<std::string>{"input.png", "100%.png", "out 100%.png", long_name}));
}

// Starts the host with `arguments` and the variables of `environment` set, its output and errors
// thrown away; gives the child's process id.
pid_t start_host(std::vector<std::string> arguments, const std::vector<test::EnvironmentChange>& environment = {}) {
  arguments.insert(arguments.begin(), MORVALEN_HOST_BINARY);
  test::ChildSetup setup;
  setup.environment = environment;
  return test::start_child(std::move(arguments), setup);
}

// SIGINT or SIGTERM while a frame is being written removes its temporary file; the host then
// ends by that signal.
TEST_F(HostTest, InterruptWhileWritingLeavesNoTemporary) {
  const auto temporary_in = [](const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 7 && name.find(".png.") != std::string::npos) return true;
    }
    return false;
  };
  for (const int signal : {SIGINT, SIGTERM}) {
    bool caught_writing = false;
    for (int attempt = 0; attempt < 5 && !caught_writing; ++attempt) {
      test::TempDir out;
      const pid_t child = start_host({"-q", "--frames", "40", "--threads", "2", "-o", out / "f.%03d.png"});
      ASSERT_GT(child, 0);
      int status = 0;
      while (::waitpid(child, &status, WNOHANG) == 0) {
        if (temporary_in(out.path())) {
          ::kill(child, signal);
          caught_writing = true;
          ASSERT_EQ(::waitpid(child, &status, 0), child);
          break;
        }
      }
      if (!caught_writing) continue;
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
      EXPECT_FALSE(temporary_in(out.path())) << "a temporary file is left";
    }
    EXPECT_TRUE(caught_writing) << "no write was caught in five runs";
  }
}

// OpenEXR frames are read and written in memory: a run of an OpenEXR sequence puts nothing in
// the temporary folder, and SIGINT or SIGTERM in the middle of it leaves nothing there, nor
// anything beside the frames written but whole frames.
TEST_F(HostTest, OpenExrRunLeavesNoTemporaryFileWhenInterrupted) {
  constexpr int frames = 16;
  cv::Mat image(240, 320, CV_32FC3);
  cv::randu(image, -0.5, 2.0);
  std::vector<std::uint8_t> exr;
  ASSERT_TRUE(cv::imencode(".exr", image, exr));
  for (int number = 1; number <= frames; ++number) write_bytes(dir_ / ("in." + std::to_string(number) + ".exr"), exr);

  for (const int signal : {SIGINT, SIGTERM}) {
    test::TempDir temporary, out;
    const pid_t child = start_host({"-q", dir_ / "in.%d.exr", "--threads", "2", "-o", out / "f.%d.exr"},
                                   {{"TMPDIR", temporary.path()}, {"OPENCV_TEMP_PATH", temporary.path()}});
    ASSERT_GT(child, 0);
    bool interrupted = false, temporary_seen = false;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
      temporary_seen = temporary_seen || !fs::is_empty(temporary.path());
      if (!interrupted && fs::exists(out / "f.1.exr")) {
        ::kill(child, signal);
        interrupted = true;
      }
    }
    ASSERT_TRUE(interrupted) << "the run ended before its first frame was written";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_FALSE(temporary_seen) << "a file was made in the temporary folder";
    EXPECT_TRUE(fs::is_empty(temporary.path())) << "a file is left in the temporary folder";
    const std::set<std::string> written = files_in(out.path());
    EXPECT_LT(written.size(), std::size_t{frames}) << "the signal came after the run";
    for (int number = 1; number <= static_cast<int>(written.size()); ++number) {
      const std::string name = "f." + std::to_string(number) + ".exr";
      EXPECT_TRUE(written.contains(name)) << name << " is missing; beside the frames: " << *written.rbegin();
      EXPECT_EQ(cv::imread(out / name, cv::IMREAD_UNCHANGED).size(), image.size()) << name << " is not whole";
    }
  }
}

}  // namespace
}  // namespace morvalen
