// The last step of writing an output: without -y, a file that appears at the output's name after
// the outputs were checked (made by another program, or by another run on the same names) is
// kept, and the frame fails naming it; the new file is removed.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/Driver.h"
#include "host/FramePlan.h"
#include "host/FrameRenderer.h"
#include "host/RenameWithoutReplacing.h"
#include "support/TempDir.h"
#include "support/TempHome.h"

namespace morvalen::host {
namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The plan finds no output; a file is made at the output's name before the frame is written, as
// by a program that writes it while the frame renders. Without -y the frame fails and the file
// stays as it was; with -y the frame replaces it.
TEST(OutputFileTest, AFileMadeAfterTheOutputsWereCheckedIsKeptWithoutY) {
  test::TempHome home;
  const test::TempDir dir;
  CommandLine line;
  line.output = dir / "out.%d.png";
  line.frames = 2;
  PlanError error;
  const auto plan = plan_frames(line, error);
  ASSERT_TRUE(plan) << error.message;
  const std::string appeared = dir / "out.2.png";
  write_text(appeared, "mine");

  Driver driver;
  RenderSettings settings;
  settings.threads = 2;
  const auto failure = render_frames(driver, plan->jobs, settings);
  ASSERT_TRUE(failure) << "the frame replaced the file made after the check";
  EXPECT_EQ(failure->job.number, 2);
  EXPECT_EQ(failure->reason, "Morvalen error: File " + appeared +
                                 " could not be written: a file of that name was made while the frames rendered; "
                                 "add -y to overwrite it");
  EXPECT_EQ(read_text(appeared), "mine");
  EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"out.1.png", "out.2.png"})) << "a new file is left";

  settings.overwrite = true;
  EXPECT_FALSE(render_frames(driver, plan->jobs, settings));
  EXPECT_NE(read_text(appeared), "mine");
  EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"out.1.png", "out.2.png"}));
}

// Both ways of naming the new file keep whatever lies at the name (a file, a link to one, a link
// to nothing, a folder) and leave the new file under its own name; where nothing lies there, the
// file takes the name and loses its own. The link form is the way on a file system that cannot
// rename without replacing.
TEST(OutputFileTest, NamingWithoutReplacingKeepsWhatLiesThere) {
  struct Way {
    const char* name;
    int (*move)(const std::string&, const std::string&);
  };
  const Way ways[] = {{"rename", rename_without_replacing}, {"link", link_without_replacing}};
  // What lies at the name: how it is made, and what it must still be; none for nothing.
  struct Lying {
    const char* name;
    std::function<void(const std::string& at, const std::string& other)> make;
    std::function<bool(const std::string& at, const std::string& other)> kept;
  };
  const Lying lyings[] = {
      {"nothing", nullptr, nullptr},
      {"a file", [](const std::string& at, const std::string&) { write_text(at, "mine"); },
       [](const std::string& at, const std::string&) { return read_text(at) == "mine"; }},
      {"a link", [](const std::string& at, const std::string& other) { fs::create_symlink(other, at); },
       [](const std::string& at, const std::string& other) { return fs::read_symlink(at) == other; }},
      {"a link to nothing", [](const std::string& at, const std::string&) { fs::create_symlink("nowhere", at); },
       [](const std::string& at, const std::string&) { return fs::read_symlink(at) == "nowhere"; }},
      {"a folder", [](const std::string& at, const std::string&) { fs::create_directory(at); },
       [](const std::string& at, const std::string&) { return fs::is_directory(at) && fs::is_empty(at); }},
  };
  for (const Way& way : ways) {
    for (const Lying& lying : lyings) {
      SCOPED_TRACE(testing::Message() << way.name << " over " << lying.name);
      const test::TempDir dir;
      const std::string from = dir / "out.png.AbC123", to = dir / "out.png", other = dir / "other";
      write_text(from, "frame");
      write_text(other, "other");
      if (lying.make) lying.make(to, other);
      const int result = way.move(from, to);
      if (!lying.make) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(read_text(to), "frame");
        EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"out.png", "other"}));
        continue;
      }
      EXPECT_EQ(result, EEXIST);
      EXPECT_TRUE(lying.kept(to, other));
      EXPECT_EQ(read_text(from), "frame");
      EXPECT_EQ(read_text(other), "other");
    }
  }
}

}  // namespace
}  // namespace morvalen::host
