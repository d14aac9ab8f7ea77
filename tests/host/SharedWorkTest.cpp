// Works shared on a board: the thread running a work and the helpers do every step exactly once,
// a work's run ends only after the steps helpers took are done, and closing the board lets the
// helpers go once nothing is left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/SharedWork.h"

namespace morvalen::host {
namespace {

TEST(SharedWorkTest, EveryStepIsDoneOnceAndBeforeItsRunEnds) {
  constexpr std::size_t owners = 4, helpers = 3, steps = 300;
  WorkBoard board;
  std::vector<std::jthread> helping;
  for (std::size_t h = 0; h < helpers; ++h) helping.emplace_back([&board] { board.help_until_closed(); });

  std::vector<std::vector<std::atomic<int>>> done(owners);
  for (auto& counts : done) counts = std::vector<std::atomic<int>>(steps);
  std::atomic<std::size_t> by_helpers{0};
  std::vector<std::jthread> running;
  for (std::size_t o = 0; o < owners; ++o) {
    running.emplace_back([&, o] {
      const auto owner = std::this_thread::get_id();
      for (int round = 0; round < 5; ++round) {
        board.run(steps, [&](std::size_t i) {
          // Slow enough that helpers find steps left to take.
          std::this_thread::sleep_for(std::chrono::microseconds(20));
          if (std::this_thread::get_id() != owner) ++by_helpers;
          ++done[o][i];
        });
        for (std::size_t i = 0; i < steps; ++i) ASSERT_EQ(done[o][i].load(), round + 1) << "step " << i;
      }
    });
  }
  running.clear();
  board.close();
  helping.clear();
  EXPECT_GT(by_helpers.load(), 0u);
}

TEST(SharedWorkTest, HelpersReturnOnceTheBoardIsClosed) {
  WorkBoard board;
  std::atomic<bool> returned{false};
  std::jthread helper([&] {
    board.help_until_closed();
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load()) << "a helper waits for work while the board is open";
  // A work run on an open board with a waiting helper still ends.
  std::atomic<int> sum{0};
  board.run(10, [&](std::size_t i) { sum += static_cast<int>(i); });
  EXPECT_EQ(sum.load(), 45);
  board.close();
  helper.join();
  EXPECT_TRUE(returned.load());
  // On a closed board a helper returns at once, and a run still does its steps.
  board.help_until_closed();
  board.run(3, [&](std::size_t) { ++sum; });
  EXPECT_EQ(sum.load(), 48);
}

TEST(SharedWorkTest, RunInTurnGoesInOrder) {
  std::vector<std::size_t> order;
  run_in_turn(4, [&](std::size_t i) { order.push_back(i); });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
  run_in_turn(0, [&](std::size_t) { FAIL() << "no step"; });
}

}  // namespace
}  // namespace morvalen::host
