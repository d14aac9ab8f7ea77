#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shaders/runtime/ComputeFunction.h"

namespace morvalen::shaders {
namespace {

// Every row of the grid is handed out exactly once, whatever the grid.
TEST(RowDispatch, CoversEveryRowOnce) {
  const Grid grids[] = {{1, 1, 1}, {32, 32, 1}, {1920, 1088, 1}, {64, 64, 5}, {70000, 1, 1}, {0, 8, 1}};
  for (const Grid& grid : grids) {
    SCOPED_TRACE(testing::Message() << grid.width << "x" << grid.height << "x" << grid.depth);
    std::vector<std::atomic<int>> seen(grid.height * grid.depth);
    for_each_row_range(grid, [&](RowRange rows) {
      for (std::size_t r = rows.begin; r < rows.end; ++r) seen[r]++;
    });
    for (std::size_t r = 0; r < seen.size(); ++r) ASSERT_EQ(seen[r].load(), grid.width ? 1 : 0) << "row " << r;
  }
}

// The fan-out on plain threads (the dispatch of ThreadSanitizer builds) hands out every row once
// and passes a failure of a range on once every thread has stopped.
TEST(RowDispatch, ThreadFanOutCoversEveryRowOnceAndPassesFailuresOn) {
  const struct {
    std::size_t rows;
    std::size_t grain;
  } cases[] = {{1, 1}, {7, 3}, {1000, 16}, {4096, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows by " << c.grain);
    std::vector<std::atomic<int>> seen(c.rows);
    detail::for_each_range_on_threads(c.rows, c.grain, [&](std::size_t begin, std::size_t end) {
      EXPECT_LE(end - begin, c.grain);
      for (std::size_t r = begin; r < end; ++r) seen[r]++;
    });
    for (std::size_t r = 0; r < seen.size(); ++r) ASSERT_EQ(seen[r].load(), 1) << "row " << r;
  }
  try {
    detail::for_each_range_on_threads(1000, 1, [](std::size_t begin, std::size_t) {
      if (begin % 100 == 10) throw std::runtime_error("row " + std::to_string(begin));
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("row ")) << e.what();
  }
}

TEST(RowDispatch, TasksTakeAtLeastTheRowsAsked) {
  for (const std::size_t least : {std::size_t{1}, std::size_t{16}, std::size_t{500}}) {
    SCOPED_TRACE(least);
    const Grid grid{4096, 1000, 1};
    std::atomic<std::size_t> covered{0};
    std::atomic<std::size_t> shortest{grid.height};
    for_each_row_range(
        grid,
        [&](RowRange rows) {
          covered += rows.end - rows.begin;
          // The last range of the grid may be shorter.
          if (rows.end != grid.height) {
            std::size_t seen = shortest.load();
            while (rows.end - rows.begin < seen && !shortest.compare_exchange_weak(seen, rows.end - rows.begin)) {
            }
          }
        },
        least);
    EXPECT_EQ(covered.load(), grid.height);
    EXPECT_GE(shortest.load(), least);
  }
}

// Balanced tasks: never fewer rows than asked, and where the rows allow it a whole number of
// tasks for every thread of the pool, the last one no more than a row or so shorter.
TEST(RowDispatch, BalancedTasksShareTheRowsEvenlyAmongTheThreads) {
  const struct {
    int threads;
    std::size_t rows, min_rows, expected;
  } cases[] = {
      {8, 540, 64, 68},     // 8 tasks, not 9 of 64 (a second round for one thread)
      {8, 1080, 64, 68},    // 16 tasks, not 17
      {8, 2160, 64, 68},    // 32 tasks
      {8, 1000, 64, 125},   // 8 tasks
      {8, 300, 64, 64},     // too few rows for every thread: the rows asked
      {8, 0, 64, 64},
      {1, 1080, 64, 68},    // 16 tasks on the one thread
      {3, 1080, 64, 72},    // 15 tasks, five for each thread
      {8, 1080, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows on " << c.threads << " threads, at least " << c.min_rows);
    tbb::task_arena arena(c.threads);
    const std::size_t rows = arena.execute([&] { return balanced_rows_per_task(c.rows, c.min_rows); });
    EXPECT_EQ(rows, c.expected);
    if (c.rows >= c.min_rows * static_cast<std::size_t>(c.threads)) {
      EXPECT_EQ((c.rows + rows - 1) / rows % static_cast<std::size_t>(c.threads), 0u) << "a whole round of tasks";
    }
  }
}

TEST(RowDispatch, RowPositionsRunThroughSlices) {
  const Grid grid{8, 4, 3};
  EXPECT_EQ(row_position(0, grid).y, 0u);
  EXPECT_EQ(row_position(5, grid).y, 1u);
  EXPECT_EQ(row_position(5, grid).z, 1u);
  EXPECT_EQ(row_position(11, grid).z, 2u);
}

// The split follows the work: a large grid, and a small grid whose rows each read many texels
// (a 16:1 reduction of a 1080p frame), run on several threads.
TEST(RowDispatch, LargeGridsAndGridsOfCostlyRowsRunOnSeveralThreads) {
  // The pool follows the CPUs the process may run on, not every core of the machine.
  cpu_set_t usable;
  if (sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) < 2) GTEST_SKIP() << "one core";
  const struct {
    Grid grid;
    std::size_t texels_per_row;
  } cases[] = {{{2048, 2048, 1}, 0}, {{120, 67, 1}, 16 * 2 * 1920}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grid.width << "x" << c.grid.height);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    for_each_row_range(
        c.grid,
        [&](RowRange) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          std::lock_guard lock(mutex);
          threads.insert(std::this_thread::get_id());
        },
        1, c.texels_per_row);
    EXPECT_GT(threads.size(), 1u);
  }
}

}  // namespace
}  // namespace morvalen::shaders
