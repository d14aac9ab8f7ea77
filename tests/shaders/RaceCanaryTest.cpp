// Under ThreadSanitizer, a race between the rows of a compute function must be reported: the
// canary runs a deliberately racy dispatch in a child process and fails when the checker stays
// silent there (a suppression that hides the pool's threads, or rows dispatched where the
// checker cannot see them). Built only in ThreadSanitizer builds.
#if defined(__SANITIZE_THREAD__)

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ChildRun.h"
#include "shaders/runtime/ComputeFunction.h"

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

// The racy dispatch in a child run, with the checker told to go on after a report and to end
// with reported_exit_code.
TEST(RaceCanary, ARacyDispatchIsReported) {
  const char* options = std::getenv("TSAN_OPTIONS");
  const test::ChildRun child =
      test::run_in_child("RaceCanaryChild.DISABLED_RacyDispatch",
                         {{"TSAN_OPTIONS", std::string(options ? options : "") +
                                               " halt_on_error=0 exitcode=" + std::to_string(reported_exit_code)}});
  EXPECT_EQ(child.exit_code, reported_exit_code) << child.output;
  EXPECT_NE(child.output.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("RacyTotal"), std::string::npos) << child.output;
}

}  // namespace
}  // namespace morvalen::shaders

#endif
