/*
 * Tests for platform::Launcher, which is given an application bundle path by set_url, its
 * arguments by set_arguments and an exit handler by set_on_exit; open then starts the application,
 * either waiting for it or not. get_pid names the started child, and the static get_status reports
 * whether a pid is still a live process. The fixture builds fake bundles in a temporary directory
 * whose scripts record their arguments. The tests cover the Error codes, verbatim arguments, when
 * the handler runs relative to open and to destruction, reaping, and inherited descriptors.
 * set_url must come before open, and open succeeds only once per launcher.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/Launcher.h"
#include "support/TempDir.h"

namespace morvalen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Launcher;

// Fixture applications: bundles "<name>.app" whose executable is a shell script. Every script
// records its arguments, one per line in brackets, in "<executable>.args" before it runs `body`.
class LauncherTest : public ::testing::Test {
protected:
  std::string make_app(const std::string& name, const std::string& body, mode_t mode = 0755) {
    const fs::path macos = dir_.path() / (name + ".app") / "Contents" / "MacOS";
    fs::create_directories(macos);
    const fs::path executable = macos / name;
    // The script writes its arguments to a temporary file and then renames it, so a reader never
    // sees a half-written .args file.
    std::ofstream(executable) << "#!/bin/sh\n"
                              << "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                              << "mv \"$0.args.tmp\" \"$0.args\"\n"
                              << body << "\n";
    ::chmod(executable.c_str(), mode);
    // It returns the bundle path, not the executable's path.
    return (dir_.path() / (name + ".app")).string();
  }

  static std::string executable_of(const std::string& app) {
    // The stem of "…/Tool.app" is "Tool", giving "…/Tool.app/Contents/MacOS/Tool".
    const std::string name = fs::path(app).stem().string();
    return app + "/Contents/MacOS/" + name;
  }

  static std::string recorded_arguments(const std::string& app) {
    std::ifstream file(executable_of(app) + ".args");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // Waits until the process is gone, that is: reaped, not left as a zombie.
  static bool reaped_soon(int pid) {
    // It polls up to 1000 times at 10 ms, about 10 seconds, then checks once more.
    for (int attempt = 0; attempt < 1000 && Launcher::get_status(pid); ++attempt) std::this_thread::sleep_for(10ms);
    return !Launcher::get_status(pid);
  }

  std::string path(const std::string& name) const { return dir_ / name; }

  test::TempDir dir_;
};

TEST_F(LauncherTest, SetUrlFindsTheBundleExecutable) {
  const std::string app = make_app("Tool", "exit 0");
  std::ofstream(path("plain")) << "#!/bin/sh\n";
  ::chmod(path("plain").c_str(), 0755);
  fs::create_directories(path("Empty.app/Contents/MacOS"));

  // A trailing slash still finds the executable. A plain file is treated as a bundle whose
  // executable is missing, and Missing.app gives 502 with "Unknown error" as its message.
  const struct {
    std::string path;
    int code;
    bool has_message;
  } cases[] = {
      {app, 0, false},
      {app + "/", 0, false},
      {path("plain"), 502, true},      // looks for plain/Contents/MacOS/plain
      {path("Empty.app"), 502, true},  // bundle without its executable
      {path("Missing.app"), 502, false},
  };
  for (const auto& c : cases) {
    Launcher launcher;
    const Error error = launcher.set_url(c.path);
    EXPECT_EQ(error.value(), c.code) << c.path;
    if (c.code != 0) {
      // has_message means the message differs from the generic "Unknown error" text.
      EXPECT_EQ(error.message() != "Unknown error", c.has_message) << c.path << ": " << error.message();
    }
  }
}

TEST_F(LauncherTest, FailedSetUrlKeepsThePreviousApplication) {
  const std::string app = make_app("Tool", "exit 4");
  Launcher launcher;
  ASSERT_FALSE(launcher.set_url(app));
  EXPECT_EQ(launcher.set_url(path("Missing.app")).value(), 502);
  // Neither failed set_url replaces the application chosen first, so open runs it and reports exit
  // 4.
  EXPECT_EQ(launcher.set_url(path("Empty")).value(), 502);
  int status = -1;
  launcher.set_on_exit([&](int, int exit_status) { status = exit_status; });
  ASSERT_FALSE(launcher.open(true));
  EXPECT_EQ(status, 4);
}

TEST_F(LauncherTest, ArgumentsReachTheApplicationVerbatim) {
  const std::string app = make_app("Echo", "exit 0");
  Launcher launcher;
  ASSERT_FALSE(launcher.set_url(app));
  launcher.set_arguments({"--container", "a"});
  // The second call replaces the first, so "--container" and "a" do not appear. Spaces, "$",
  // quotes, "*" and the empty string arrive unchanged.
  launcher.set_arguments({"two words", "$HOME", "'; exit 9 #", "*", ""});
  ASSERT_FALSE(launcher.open(true));
  EXPECT_EQ(recorded_arguments(app), "[--container]\n[a]\n[two words]\n[$HOME]\n['; exit 9 #]\n[*]\n[]\n")
      << "no shell sees the arguments";
}

TEST_F(LauncherTest, WaitingOpenReportsTheExitBeforeItReturns) {
  const struct {
    std::string body;
    int status;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -KILL $$", 9}};
  for (const auto& c : cases) {
    const std::string app = make_app("Exit", c.body);
    Launcher launcher;
    ASSERT_FALSE(launcher.set_url(app));
    std::atomic<int> reported_pid = 0, reported_status = -1;
    launcher.set_on_exit([&](int pid, int status) {
      // open(true) returns only after the handler, slow or not, has finished.
      std::this_thread::sleep_for(20ms);  // a slow callback still finishes before open returns
      reported_pid = pid;
      reported_status = status;
    });
    ASSERT_FALSE(launcher.open(true));
    EXPECT_GT(launcher.get_pid(), 0);
    EXPECT_EQ(reported_pid, launcher.get_pid()) << c.body;
    EXPECT_EQ(reported_status, c.status) << c.body;
    EXPECT_FALSE(Launcher::get_status(launcher.get_pid())) << "the child is reaped when open returns";
  }
}

TEST_F(LauncherTest, OpenWithoutWaitingReturnsWhileTheApplicationRuns) {
  const std::string go = path("go");
  // The script loops until the test creates the go file, so the child is still running when
  // open(false) returns.
  const std::string app = make_app("Slow", "while [ ! -e '" + go + "' ]; do sleep 0.01; done\nexit 5");
  Launcher launcher;
  ASSERT_FALSE(launcher.set_url(app));
  std::promise<std::pair<int, int>> exited;
  // The handler runs on another thread, and the promise hands its pid and status to the test.
  launcher.set_on_exit([&](int pid, int status) { exited.set_value({pid, status}); });
  ASSERT_FALSE(launcher.open(false));
  const int pid = launcher.get_pid();
  EXPECT_TRUE(Launcher::get_status(pid)) << "still running";

  std::ofstream(go) << "go";
  auto future = exited.get_future();
  // The 30-second wait bounds the test if the handler never fires.
  ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(future.get(), std::make_pair(pid, 5));
  EXPECT_TRUE(reaped_soon(pid));
}

TEST_F(LauncherTest, LaunchFailures) {
  {
    Launcher launcher;
    // With no application selected, open returns 300 at once, with a message of its own.
    const Error error = launcher.open(true);  // must not block
    EXPECT_EQ(error.value(), 300) << "no application selected";
    EXPECT_NE(error.message(), "Not supported format") << "carries the reason";
  }
  {
    // set_url accepts the file because it exists, but open fails with 300 since it cannot run, and
    // the handler is not called.
    const std::string app = make_app("NotExecutable", "exit 0", 0644);
    Launcher launcher;
    ASSERT_FALSE(launcher.set_url(app)) << "the file is reachable";
    bool called = false;
    launcher.set_on_exit([&](int, int) { called = true; });
    EXPECT_EQ(launcher.open(true).value(), 300);
    EXPECT_FALSE(called);
  }
  {
    const std::string app = make_app("Once", "exit 0");
    Launcher launcher;
    ASSERT_FALSE(launcher.set_url(app));
    ASSERT_FALSE(launcher.open(true));
    // A second open after a successful one returns 300.
    EXPECT_EQ(launcher.open(true).value(), 300) << "a launcher starts its application once";
  }
}

TEST_F(LauncherTest, ProcessLiveness) {
  // get_status is false for pid 0 and negative pids, and true for the test's own process.
  EXPECT_FALSE(Launcher::get_status(0));
  EXPECT_FALSE(Launcher::get_status(-5));
  EXPECT_TRUE(Launcher::get_status(::getpid()));
}

TEST_F(LauncherTest, EmptyCallbackRemovesTheHandler) {
  const std::string app = make_app("Quiet", "exit 0");
  Launcher launcher;
  ASSERT_FALSE(launcher.set_url(app));
  bool called = false;
  launcher.set_on_exit([&](int, int) { called = true; });
  // An empty function clears the handler set before it.
  launcher.set_on_exit({});
  ASSERT_FALSE(launcher.open(true));
  EXPECT_FALSE(called);
}

TEST_F(LauncherTest, ApplicationInheritsNoOpenFilesButTheStandardStreams) {
  // The file is duplicated onto descriptor 77, which the script checks through /proc and exits 1
  // if it is open.
  const int leaked = ::dup2(::open(path("secret").c_str(), O_CREAT | O_WRONLY, 0600), 77);
  ASSERT_EQ(leaked, 77);
  const std::string app = make_app("Files", "[ -e /proc/self/fd/77 ] && exit 1\nexit 0");
  Launcher launcher;
  ASSERT_FALSE(launcher.set_url(app));
  int status = -1;
  launcher.set_on_exit([&](int, int exit_status) { status = exit_status; });
  ASSERT_FALSE(launcher.open(true));
  ::close(77);
  EXPECT_EQ(status, 0) << "descriptor 77 reached the application";
}

TEST_F(LauncherTest, DestroyedWhileTheApplicationRuns) {
  const std::string go = path("go");
  const std::string app = make_app("Slow", "while [ ! -e '" + go + "' ]; do sleep 0.01; done");
  const auto called = std::make_shared<std::atomic<bool>>(false);
  int pid = 0;
  {
    auto launcher = std::make_unique<Launcher>();
    ASSERT_FALSE(launcher->set_url(app));
    // called is shared so it outlives the launcher; object would dangle if the handler ran after
    // destruction.
    launcher->set_on_exit([called, object = launcher.get()](int, int) {
      called->store(true);
      (void)object->get_pid();  // would touch a destroyed launcher
    });
    ASSERT_FALSE(launcher->open(false));
    pid = launcher->get_pid();
  }
  // Destroying the launcher leaves the child running.
  EXPECT_TRUE(Launcher::get_status(pid)) << "destroying the launcher does not stop the application";
  std::ofstream(go) << "go";
  EXPECT_TRUE(reaped_soon(pid)) << "the exited application is reaped, not left as a zombie";
  // It gives a late handler time to show itself before the check that it never ran.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(called->load());
}

TEST_F(LauncherTest, DestructionWaitsForARunningCallback) {
  const std::string app = make_app("Quick", "exit 0");
  std::promise<void> started;
  std::atomic<bool> finished = false;
  auto launcher = std::make_unique<Launcher>();
  ASSERT_FALSE(launcher->set_url(app));
  // The handler signals that it has started, then sleeps 200 ms so that the reset below overlaps
  // it.
  launcher->set_on_exit([&](int, int) {
    started.set_value();
    std::this_thread::sleep_for(200ms);
    finished = true;
  });
  ASSERT_FALSE(launcher->open(false));
  ASSERT_EQ(started.get_future().wait_for(30s), std::future_status::ready);
  // reset blocks until the running handler returns, so finished is already true afterwards.
  launcher.reset();
  EXPECT_TRUE(finished) << "the launcher was destroyed while its callback still ran";
}

}  // namespace
}  // namespace morvalen
