// What decides the pace of a command-line run: the threads it may use, the memory
// budget its frames share, and the time left that its progress line shows.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>

#include "host/MemoryBudget.h"
#include "host/Progress.h"
#include "host/UsableCpus.h"

namespace morvalen::host {
namespace {

// The CPUs follow the affinity mask of the thread that asks: a thread pinned to two CPUs gets 2.
TEST(RunControlTest, UsableCpusFollowTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one CPU only";
  unsigned pinned = 0;
  std::thread([&] {
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &two);
        ++taken;
      }
    }
    if (::sched_setaffinity(0, sizeof two, &two) == 0) pinned = usable_cpus();
  }).join();
  EXPECT_EQ(pinned, 2u);
  EXPECT_EQ(usable_cpus(), static_cast<unsigned>(CPU_COUNT(&all)));
}

// The time left comes from the frames' own times: a slow first frame per thread (start-up) does
// not count once later frames are timed.
TEST(RunControlTest, TimeLeftComesFromTheFramesOwnTimes) {
  Progress progress(nullptr, 100, 2);
  EXPECT_EQ(progress.seconds_left(98), 0.0);  // nothing timed yet
  progress.rendered(20.0, true);
  EXPECT_DOUBLE_EQ(progress.seconds_left(10), 100.0);  // only the first frame: 20 s a frame, 2 at once
  progress.rendered(1.0, false);
  progress.rendered(3.0, false);
  EXPECT_DOUBLE_EQ(progress.seconds_left(10), 10.0);  // 2 s a frame, 2 at once
  EXPECT_DOUBLE_EQ(progress.seconds_left(1), 2.0);    // one frame left runs on one thread
}

// A budget lends what fits, waits for the rest, and refuses at once what can never fit.
TEST(RunControlTest, MemoryBudgetLendsWhatFits) {
  MemoryBudget budget(100);
  EXPECT_FALSE(budget.take(101));
  EXPECT_TRUE(budget.take(60));
  EXPECT_FALSE(budget.try_take(41));
  std::atomic<bool> taken = false;
  std::thread waiting([&] { taken = budget.take(80); });
  budget.give_back(60);
  waiting.join();
  EXPECT_TRUE(taken);
  EXPECT_TRUE(budget.try_take(20));
  EXPECT_EQ(frame_cost(1920, 1080, 1000, 300), 1920u * 1080u * frame_bytes_per_pixel + 1300u);
  EXPECT_EQ(describe_bytes(std::uint64_t{1} << 20), "1 MB");
  EXPECT_EQ(describe_bytes(std::uint64_t{12} << 30), "12.0 GB");
}

}  // namespace
}  // namespace morvalen::host
