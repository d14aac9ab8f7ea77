// The numbers of a --state document as the frames render them: read by the host's reader and
// rendered by its renderer, in this process; and the names of a refused one as its refusal shows
// them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/EscapedText.h"
#include "fxplug/effects/PluginState.h"
#include "host/Driver.h"
#include "host/FrameRenderer.h"
#include "host/StateDocument.h"
#include "support/TempDir.h"
#include "support/TempHome.h"
#include "support/TerminalSafeText.h"

namespace morvalen::host {
namespace {

// A number of the state document that the effect holds to a range is held at any magnitude:
// beyond a float's range (where it is stored as an infinity) and the literals Infinity and
// -Infinity included. NaN counts as the member's neutral value. Each document renders exactly as
// the one that holds the value it is held to.
TEST(StateDocumentTest, NumbersAreHeldAtAnyMagnitude) {
  test::TempHome home;
  const test::TempDir dir;
  cv::Mat input(48, 64, CV_16UC3);
  cv::randu(input, 0, 65536);
  ASSERT_TRUE(cv::imwrite(dir / "in.png", input));

  // Each member starts at a value of its own, by which it is found in the written document.
  fxplug::PluginState state;
  state.gate_weave.enabled = true;
  state.gate_weave.translate_x = 0.001953125f;
  state.gate_weave.translate_y = 0.0029296875f;
  state.gate_weave.angle = 0.0048828125f;
  state.gate_weave.scale = 0.9921875f;
  state.print_options.exposure = 0.0068359375f;
  state.print_options.tonal_contrast.value = 1.125f;
  state.print_options.color_density.value = 2.375f;
  state.print_options.saturation.value = 93.5f;
  state.print_options.color_head.enabled = true;
  state.print_options.color_head.cyan.value = 3.625f;
  fxplug::sdk::DataRef blob;
  ASSERT_TRUE(state.write_to_buffer(blob));
  const std::string base(blob->view());

  Driver driver;
  int renders = 0;
  const auto render = [&](const std::string& start, const std::string& value) {
    std::string text = base;
    const auto at = text.find(": " + start + ",");
    EXPECT_TRUE(at != std::string::npos && text.find(": " + start + ",", at + 1) == std::string::npos) << start;
    if (at != std::string::npos) text.replace(at + 2, start.size(), value);
    std::ofstream(dir / "state.json", std::ios::binary) << text;
    RenderSettings settings;
    auto document = read_state_document(dir / "state.json");
    EXPECT_TRUE(document) << document.error().message();
    if (!document) return cv::Mat();
    settings.fixed_state = std::move(*document);
    const std::string output = dir / ("out." + std::to_string(++renders) + ".png");
    const auto failure = render_frames(driver, {{1, dir / "in.png", output}}, settings);
    EXPECT_FALSE(failure) << failure->reason;
    return cv::imread(output, cv::IMREAD_UNCHANGED);
  };
  const auto same = [](const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
  };

  const std::string pi = "3.141592653589793";
  struct Member {
    const char* name;
    std::string start;
    std::vector<std::pair<std::string, std::string>> held;  // value, the value it is held to
  };
  const Member members[] = {
      {"gate_weave.translate_x",
       "0.001953125",
       {{"0.6", "0.5"},
        {"3.4e38", "0.5"},
        {"1e300", "0.5"},
        {"Infinity", "0.5"},
        {"-1e300", "-0.5"},
        {"-Infinity", "-0.5"},
        {"NaN", "0.0"}}},
      {"gate_weave.translate_y", "0.0029296875", {{"1e300", "0.5"}, {"-Infinity", "-0.5"}}},
      {"gate_weave.angle",
       "0.0048828125",
       {{"5", pi}, {"1e300", pi}, {"Infinity", pi}, {"-1e300", "-" + pi}, {"-Infinity", "-" + pi}, {"NaN", "0.0"}}},
      {"gate_weave.scale",
       "0.9921875",
       {{"3", "2.0"},
        {"1e300", "2.0"},
        {"Infinity", "2.0"},
        {"0", "0.5"},
        {"-1", "0.5"},
        {"-Infinity", "0.5"},
        {"NaN", "1.0"}}},
      {"print_options.exposure",
       "0.0068359375",
       {{"20", "16.0"},
        {"3.4e38", "16.0"},
        {"1e308", "16.0"},
        {"Infinity", "16.0"},
        {"-1e308", "-16.0"},
        {"-Infinity", "-16.0"},
        {"NaN", "0.0"}}},
      // Sliders, far beyond their range: held alike.
      {"print_options.tonal_contrast", "1.125", {{"1e300", "1e5"}, {"Infinity", "1e5"}, {"-Infinity", "-1e5"}}},
      {"print_options.color_density", "2.375", {{"1e300", "1e5"}, {"-Infinity", "-1e5"}}},
      {"print_options.saturation", "93.5", {{"-1e300", "-1e5"}, {"-Infinity", "-1e5"}}},
      {"print_options.color_head.cyan", "3.625", {{"1e300", "1e5"}, {"-Infinity", "-1e5"}}},
  };
  for (const Member& member : members) {
    const cv::Mat start = render(member.start, member.start);
    std::map<std::string, cv::Mat> bounds;
    for (const auto& [value, bound] : member.held) {
      SCOPED_TRACE(testing::Message() << member.name << " = " << value);
      if (!bounds.contains(bound)) {
        bounds[bound] = render(member.start, bound);
        EXPECT_FALSE(same(bounds[bound], start)) << "the bound " << bound << " changes nothing";
      }
      EXPECT_TRUE(same(render(member.start, value), bounds[bound])) << "not rendered as " << bound;
    }
  }
}

// A refused document is named by the names it holds, escaped: a root named by a terminal's
// control sequences, and a member so named, or named by bytes of no UTF-8 character, put before
// each member in turn with a number too large to read, give refusals that show a terminal only
// characters.
TEST(StateDocumentTest, RefusalsShowTheDocumentsNamesEscaped) {
  const test::TempDir dir;
  fxplug::PluginState state;
  fxplug::sdk::DataRef blob;
  ASSERT_TRUE(state.write_to_buffer(blob));
  const std::string written(blob->view());
  const auto refusal = [&](const std::string& text) {
    std::ofstream(dir / "state.json", std::ios::binary) << text;
    const auto document = read_state_document(dir / "state.json");
    return document ? std::string() : document.error().message();
  };

  std::string root = written;
  root.replace(root.find("\"value0\""), 8, "\"\\u001b[7mX\\u0007\"");
  root.replace(root.find("\"enabled\": true"), 15, "\"enabled\": 1");
  EXPECT_EQ(refusal(root), "Morvalen error: State file " + dir / "state.json" +
                               " is not a plug-in state: \\x1b[7mX\\x07.render_conf.enabled should be true or "
                               "false, not 1");

  const std::string names[] = {"\\u001b[7mX\\u0007", "\\u009b[2J", "\xc2\x9b[2J", "\x9b[2J", "\xc0\xaf\\\\"};
  std::size_t refused = 0;
  for (const std::string& name : names) {
    for (std::size_t colon = written.find("\": "); colon != std::string::npos;
         colon = written.find("\": ", colon + 1)) {
      std::string text = written;
      text.insert(written.rfind('"', colon - 1), "\"" + name + "\": 1e400, ");
      const std::string message = refusal(text);
      refused += !message.empty();
      const auto unsafe = test::terminal_unsafe_at(message);
      EXPECT_FALSE(unsafe) << "at byte " << *unsafe << " of " << escaped_text(message);
    }
  }
  EXPECT_GT(refused, std::size(names) * 100);
}

}  // namespace
}  // namespace morvalen::host
