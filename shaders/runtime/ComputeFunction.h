#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "shaders/abi/ShaderAbi.h"
#include "shaders/runtime/Arguments.h"
#include "shaders/runtime/ParallelRanges.h"

// The shape of a compute function. A function is a class K with
//   static constexpr ArgumentInfo arguments[] = {...};      // its reflection: name, index, kind
//   K(const Arguments& args, const Grid& grid);             // reads and checks its arguments
//   void operator()(RowRange rows) const;                   // runs rows [begin, end) of the grid
// and optionally `max_total_threads_per_threadgroup` and `thread_execution_width` (static
// constexpr std::uint32_t; 1024 and 32 when absent), and `min_rows_per_task` (static constexpr
// std::size_t; 1 when absent): the fewest rows a parallel task takes, for a function whose
// rows share work with their neighbours (a window that slides down the rows of one range), or in
// its place `std::size_t rows_per_task() const`, the rows of a task for the grid at hand, and
// optionally `std::size_t texels_per_row() const`: the texels one grid row reads and writes, for
// a function whose rows cost more than their width (a reduction reads many input rows for each
// output row). `function_entry<K>(name)` makes its library entry: one K is built per dispatch,
// then called on ranges of grid rows in parallel, so the per-texel loop runs inside K with no
// call through a pointer, no allocation and no lock.
namespace morvalen::shaders {

// Rows of the grid: row r is y = r % grid.height in slice z = r / grid.height.
struct RowRange {
  std::size_t begin;
  std::size_t end;
};

struct RowPosition {
  std::size_t y;
  std::size_t z;
};

constexpr RowPosition row_position(std::size_t row, const Grid& grid) { return {row % grid.height, row / grid.height}; }

// Work is counted in texels read and written. Dispatches of up to this much work run on the
// calling thread: handing them to the pool costs more.
inline constexpr std::size_t serial_thread_limit = 16384;
// The smallest parallel task, in texels; the pool's partitioner makes larger ones as it sees fit.
inline constexpr std::size_t threads_per_task = 4096;

// Rows are handed out in blocks of `min_rows_per_task` (the last block of the grid may be
// shorter), so that no task takes fewer rows than that. The split follows the work: each row
// costs `texels_per_row` texels, the grid's width when 0.
template <typename Body>
void for_each_row_range(const Grid& grid, const Body& body, std::size_t min_rows_per_task = 1,
                        std::size_t texels_per_row = 0) {
  const std::size_t rows = grid.height * grid.depth;
  if (rows == 0 || grid.width == 0) return;
  const std::size_t work_per_row = std::max(texels_per_row, grid.width);
  if (rows == 1 || rows * work_per_row <= serial_thread_limit) {
    body(RowRange{0, rows});
    return;
  }
  const std::size_t block = std::max<std::size_t>(1, min_rows_per_task);
  const std::size_t blocks = (rows + block - 1) / block;
  const std::size_t grain = std::max<std::size_t>(1, threads_per_task / (work_per_row * block));
  parallel_ranges(blocks, grain, [&](std::size_t begin, std::size_t end) {
    body(RowRange{begin * block, std::min(end * block, rows)});
  });
}

template <typename K>
std::size_t min_rows_per_task_of(const K& function) {
  if constexpr (requires { function.rows_per_task(); }) {
    return function.rows_per_task();
  } else if constexpr (requires { K::min_rows_per_task; }) {
    return K::min_rows_per_task;
  }
  return 1;
}

// Rows per task for a function whose every range pays for a border of rows: at least `min_rows`,
// and else as even a share of `rows` among the pool's threads as that allows (a whole number of
// tasks per thread), so that no thread is left with one task more than the others while they wait.
inline std::size_t balanced_rows_per_task(std::size_t rows, std::size_t min_rows) {
  const auto threads = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  const std::size_t rounds = std::max<std::size_t>(1, rows / (min_rows * threads));
  return std::max(min_rows, (rows + rounds * threads - 1) / (rounds * threads));
}

template <typename K>
std::size_t texels_per_row_of(const K& function) {
  if constexpr (requires { function.texels_per_row(); }) return function.texels_per_row();
  return 0;
}

template <typename K>
void run_function(const ArgumentTable& table, const Grid& grid) {
  const K function(Arguments(table), grid);
  for_each_row_range(
      grid, [&function](RowRange rows) { function(rows); }, min_rows_per_task_of(function), texels_per_row_of(function));
}

template <typename K>
constexpr std::uint32_t max_total_threads_of() {
  if constexpr (requires { K::max_total_threads_per_threadgroup; }) return K::max_total_threads_per_threadgroup;
  return 1024;
}

template <typename K>
constexpr std::uint32_t execution_width_of() {
  if constexpr (requires { K::thread_execution_width; }) return K::thread_execution_width;
  return 32;
}

template <typename K>
constexpr FunctionEntry function_entry(const char* name) {
  return FunctionEntry{name,
                       &run_function<K>,
                       max_total_threads_of<K>(),
                       execution_width_of<K>(),
                       K::arguments,
                       static_cast<std::uint32_t>(std::size(K::arguments))};
}

}  // namespace morvalen::shaders
