/*
 * Tests the plug-in actions that start auxiliary applications from the bundle, a fetcher and a LUT
 * baker, played by shell scripts that log their arguments. The baker gets a preset file in /tmp
 * under a predictable name. The tests check the baker's arguments, the file's 0600 mode and its
 * removal after the run, that a file or link already under the name is left alone, and that
 * nothing is written when the application is missing or the custom parameter protocol is withheld.
 * write_preset_file is also tested directly. Each test uses a temporary home and a container name
 * that carries the process id, and removes its leftover preset files from /tmp.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/BundlePaths.h"
#include "common/posix/Bundle.h"
#include "fxplug/plugin/PresetFile.h"
#include "host/Driver.h"
#include "support/TempDir.h"
#include "support/TempHome.h"
#include "tests/fxplug/plugin/PluginFixture.h"

namespace morvalen::fxplug {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode; a missing file gives an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A missing file gives an empty list, which is what the argument checks expect when no application
// ran.
std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  // lstat does not follow a final link, so a link reports its own mode; only the permission and
  // special bits are kept, and a missing path gives 0.
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The preset files in /tmp whose names start with `prefix`.
std::vector<std::string> preset_files(const std::string& prefix) {
  std::vector<std::string> names;
  // Scans all of /tmp, so the prefix must be unique to this process for the result to mean
  // anything.
  for (const auto& entry : fs::directory_iterator("/tmp")) {
    const std::string name = entry.path().filename();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

// A plug-in bundle whose auxiliary applications are scripts that write their arguments, one a
// line, to <log>; the LUT baker also writes the mode and the content of its last argument (the
// preset file) to <log>.mode and <log>.content.
class FixtureBundle {
public:
  // Stockhaul only logs its arguments; Cubewright also saves the preset file's mode and content,
  // since the file is gone by the time the test looks.
  explicit FixtureBundle(bool with_applications = true) {
    fs::create_directories(dir_.path() / "Contents/MacOS");
    if (with_applications) {
      application("Stockhaul", "");
      // The escaped dollar survives the write, so the script runs eval last=\${$#}: the shell
      // first turns $# into the count, say 10, and eval then reads ${10}, the last argument, which
      // is the preset path.
      application("Cubewright", "eval last=\\${$#}\nstat -c %a \"$last\" > '" + log() + ".mode'\ncat \"$last\" > '" +
                                    log() + ".content'\n");
    }
    // The plug-in finds its applications under this path; the destructor clears it again.
    posix::set_plugin_bundle_path(dir_.path());
  }
  ~FixtureBundle() { posix::set_plugin_bundle_path(""); }

  std::string log() const { return dir_ / "log"; }
  std::string root() const { return dir_.path(); }

private:
  void application(const std::string& name, const std::string& more) {
    const fs::path folder = dir_.path() / "Contents/MacOS" / (name + ".app") / "Contents/MacOS";
    fs::create_directories(folder);
    // Each script overwrites the log with one line per argument, and owner_all lets the test user
    // run it.
    std::ofstream(folder / name) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log() << "'\n"
                                 << more;
    fs::permissions(folder / name, fs::perms::owner_all);
  }

  morvalen::test::TempDir dir_;
};

class ActionsTest : public ::testing::Test {
protected:
  // The process id keeps container names, and so the preset names in /tmp, apart from other runs.
  ActionsTest() { config_.container = "morvalen-actions-test-" + std::to_string(::getpid()); }
  // Removes any preset file this process left in /tmp, whatever the test's outcome.
  ~ActionsTest() override {
    for (const auto& name : preset_files(config_.container)) fs::remove(fs::path("/tmp") / name);
  }

  std::unique_ptr<host::Driver> driver() {
    // Each host gets a plug-in built by this factory from config_.
    return std::make_unique<host::Driver>([this] { return std::make_unique<test::ConfiguredPlugin>(config_); });
  }

  morvalen::test::TempHome home_;
  SuiteConfig config_ = undula_suite_config();
};

TEST_F(ActionsTest, FetcherGetsItsArgumentsAndTheParametersAreResetAfterIt) {
  struct Case {
    bool print_media;
    bool installed;
    std::vector<std::string> arguments;
  };
  // The fetcher gets --disable-print-media only when print media is off; without installed
  // applications nothing is logged, so the expected list is empty.
  const Case cases[] = {
      {false, true, {"--container", config_.container, "--title", config_.title, "--disable-print-media"}},
      {true, true, {"--container", config_.container, "--title", config_.title}},
      {false, false, {}},
  };
  for (const Case& c : cases) {
    config_.print_media = c.print_media;
    FixtureBundle bundle(c.installed);
    auto host = driver();
    // Without the custom parameter protocol the reset that follows says so in the system log.
    host->api_manager().withhold(sdk::Protocol::FxCustomParameterActionAPI_v4);
    ::testing::internal::CaptureStderr();
    host->plugin().run_fetcher();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(bundle.log()), c.arguments) << "print media " << c.print_media;
    EXPECT_NE(log.find("Could not retrieve custom parameter API"), std::string::npos) << log;
  }
}

TEST_F(ActionsTest, LutBakerReadsAPrivatePresetFileThatIsRemovedAfterIt) {
  FixtureBundle bundle;
  auto host = driver();
  // The preset name holds the time in seconds, so every second between before and after the run is
  // accepted below.
  const auto before = std::time(nullptr);
  host->plugin().run_cubewright();
  const auto after = std::time(nullptr);

  const auto arguments = lines_of(bundle.log());
  // Ten arguments: five fixed ones, the GPU library path, the installation flag and root, then the
  // preset flag and path.
  ASSERT_EQ(arguments.size(), 10u);
  const std::vector<std::string> fixed(arguments.begin(), arguments.begin() + 5);
  EXPECT_EQ(fixed,
            (std::vector<std::string>{"--container", config_.container, "--title", config_.title, "--gpu-lib-path"}));
  EXPECT_EQ(arguments[5], device::get_lib_path());
  EXPECT_EQ(arguments[6], "--installation-path");
  EXPECT_EQ(arguments[7], bundle.root());
  EXPECT_EQ(arguments[8], "--profile-state-file");
  const std::string& preset = arguments[9];
  bool named_by_time = false;
  for (auto second = before; second <= after; ++second) {
    named_by_time |= preset == preset_file_path("/tmp", config_.container, second);
  }
  EXPECT_TRUE(named_by_time) << preset;
  // The script recorded the mode while the file still existed, so 600 shows the file was private
  // during the run.
  EXPECT_EQ(read_text(bundle.log() + ".mode"), "600\n");
  EXPECT_NE(read_text(bundle.log() + ".content").find("\"state\""), std::string::npos);
  EXPECT_FALSE(fs::exists(preset)) << "the preset file outlived the application";
}

// Whatever lies under the predictable name (someone's file, a link to someone's file) is left as
// it is: the preset goes to a fresh name of the same form.
TEST_F(ActionsTest, TakenPresetNameIsNeitherFollowedNorTruncated) {
  FixtureBundle bundle;
  auto host = driver();
  morvalen::test::TempDir elsewhere;
  const std::string victim = elsewhere / "victim";
  std::ofstream(victim) << "keep";
  // The names for this second and the next are taken by a plain file and by a link, so the run has
  // to choose a name of its own.
  const auto now = std::time(nullptr);
  const std::string theirs = preset_file_path("/tmp", config_.container, now);
  const std::string link = preset_file_path("/tmp", config_.container, now + 1);
  std::ofstream(theirs) << "theirs";
  fs::create_symlink(victim, link);

  host->plugin().run_cubewright();
  const auto arguments = lines_of(bundle.log());
  ASSERT_EQ(arguments.size(), 10u);
  const std::string& preset = arguments[9];
  // The chosen name adds six letters or digits after the time.
  EXPECT_TRUE(std::regex_match(preset, std::regex("/tmp/" + config_.container + "_[0-9]+_[A-Za-z0-9]{6}\\.mvpreset")))
      << preset;
  EXPECT_EQ(read_text(bundle.log() + ".mode"), "600\n");
  EXPECT_EQ(read_text(theirs), "theirs");
  EXPECT_EQ(read_text(victim), "keep");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(preset));
}

// With no applications in the bundle, the failed start must leave no preset behind.
TEST_F(ActionsTest, LutBakerThatCannotStartLeavesNoPresetFile) {
  FixtureBundle bundle(false);
  auto host = driver();
  host->plugin().run_cubewright();
  EXPECT_TRUE(preset_files(config_.container).empty());
}

// Withholding the protocol stops the action before any file is written or any application started.
TEST_F(ActionsTest, LutBakerWithoutTheCustomProtocolDoesNothing) {
  FixtureBundle bundle;
  auto host = driver();
  host->api_manager().withhold(sdk::Protocol::FxCustomParameterActionAPI_v4);
  host->plugin().run_cubewright();
  EXPECT_FALSE(fs::exists(bundle.log())) << "an application was started";
  EXPECT_TRUE(preset_files(config_.container).empty());
}

TEST(PresetFileTest, NameCarriesTheApplicationAndTheTime) {
  EXPECT_EQ(preset_file_path("/tmp", "a", 86400), "/tmp/a_86400.mvpreset");
}

TEST(PresetFileTest, IsCreatedPrivateAndNeverOverAnotherFile) {
  morvalen::test::TempDir folder;
  // umask 0 shows that the 0600 mode comes from the create call itself rather than from a strict
  // umask.
  const mode_t previous = ::umask(0);
  const auto first = write_preset_file(folder.path().string(), "a", 86400, "one");
  ::umask(previous);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, folder / "a_86400.mvpreset");
  EXPECT_EQ(mode_of(*first), 0600u);
  EXPECT_EQ(read_text(*first), "one");

  // The same application and time again: the first file keeps its content and the second goes to
  // another name.
  const auto second = write_preset_file(folder.path().string(), "a", 86400, "two");
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, *first);
  EXPECT_EQ(read_text(*first), "one");
  EXPECT_EQ(read_text(*second), "two");

  // A dangling link under the name is not followed to create its target.
  const std::string target = folder / "target";
  // The link points at a path that does not exist, so following it would create the target.
  fs::create_symlink(target, folder / "b_1.mvpreset");
  const auto third = write_preset_file(folder.path().string(), "b", 1, "three");
  ASSERT_TRUE(third.has_value());
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(read_text(*third), "three");

  // Writing into a folder that does not exist fails with an error message instead of returning a
  // path.
  const auto missing = write_preset_file(folder / "missing", "c", 1, "four");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message().find("could not be written"), std::string::npos);
}

}  // namespace
}  // namespace morvalen::fxplug
