// Under ThreadSanitizer, a race between the rows of a compute function must be reported: the
// canary runs a deliberately racy dispatch in a child process and fails when the checker stays
// silent there (a suppression that hides the pool's threads, or rows dispatched where the
// checker cannot see them). Built only in ThreadSanitizer builds.
#if defined(__SANITIZE_THREAD__)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "shaders/runtime/ComputeFunction.h"
#include "support/TempDir.h"

extern char** environ;

namespace morvalen::shaders {
namespace {

// Every row adds its count to one plain total: rows on different threads race on it. A range
// then waits (briefly, relaxed, so without ordering the two) until another range has run, so that
// the writes of two threads are always there to be compared, however the ranges are handed out.
class RacyTotal {
public:
  static constexpr ArgumentInfo arguments[] = {{"unused", 0, ArgumentType::buffer}};

  RacyTotal(const Arguments&, const Grid&) {}

  void operator()(RowRange rows) const {
    for (std::size_t row = rows.begin; row < rows.end; ++row) total += 1;
    ranges_run.fetch_add(1, std::memory_order_relaxed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (ranges_run.load(std::memory_order_relaxed) < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }

  static inline std::size_t total = 0;
  static inline std::atomic<int> ranges_run = 0;
};

// The checker's exit code for a run that reported something.
constexpr int reported_exit_code = 66;

// Run only as the child of the canary below.
TEST(RaceCanaryChild, DISABLED_RacyDispatch) {
  const ArgumentTable table{};
  run_function<RacyTotal>(table, Grid{4096, 256, 1});
  EXPECT_GT(RacyTotal::total, 0u);
}

struct ChildRun {
  int exit_code = -1;
  std::string errors;
};

// This test binary again, running the racy dispatch only, with the checker told to go on after
// a report and to end with reported_exit_code.
ChildRun run_racy_child(const morvalen::test::TempDir& dir) {
  std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=RaceCanaryChild.DISABLED_RacyDispatch",
                                        "--gtest_also_run_disabled_tests"};
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) {
    if (std::string(*variable).starts_with("TSAN_OPTIONS=")) continue;
    environment.emplace_back(*variable);
  }
  const char* options = std::getenv("TSAN_OPTIONS");
  environment.push_back(std::string("TSAN_OPTIONS=") + (options ? options : "") +
                        " halt_on_error=0 exitcode=" + std::to_string(reported_exit_code));
  const std::string log = dir / "child.log";

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  if (spawned != 0) return run;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  std::ifstream file(log);
  run.errors.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return run;
}

TEST(RaceCanary, ARacyDispatchIsReported) {
  const morvalen::test::TempDir dir;
  const ChildRun child = run_racy_child(dir);
  EXPECT_EQ(child.exit_code, reported_exit_code) << child.errors;
  EXPECT_NE(child.errors.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << child.errors;
  EXPECT_NE(child.errors.find("RacyTotal"), std::string::npos) << child.errors;
}

}  // namespace
}  // namespace morvalen::shaders

#endif
