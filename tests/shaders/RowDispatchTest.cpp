#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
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

TEST(RowDispatch, RowPositionsRunThroughSlices) {
  const Grid grid{8, 4, 3};
  EXPECT_EQ(row_position(0, grid).y, 0u);
  EXPECT_EQ(row_position(5, grid).y, 1u);
  EXPECT_EQ(row_position(5, grid).z, 1u);
  EXPECT_EQ(row_position(11, grid).z, 2u);
}

TEST(RowDispatch, LargeGridsRunOnSeveralThreads) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core";
  std::mutex mutex;
  std::set<std::thread::id> threads;
  for_each_row_range(Grid{2048, 2048, 1}, [&](RowRange) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::lock_guard lock(mutex);
    threads.insert(std::this_thread::get_id());
  });
  EXPECT_GT(threads.size(), 1u);
}

}  // namespace
}  // namespace morvalen::shaders
