/*
 * Checks that the film and scan grain engine sets each give the same draws as an independent
 * model, `reference_draws`, which is built on two outputs of a 32-bit Mersenne Twister. Both sets
 * are process-wide, so each test seeds the ones it reads before it draws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "GrainTesting.h"
#include "kernels/grain/GrainRandom.h"

namespace morvalen {
namespace {

using test::reference_draws;

// Takes `count` draws from one set in order.
std::vector<float> draws(GrainRandom& set, std::size_t count) {
  std::vector<float> values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(set.draw());
  return values;
}

TEST(GrainRandomTest, ADrawIsTheUniformDistributionsDrawFromTwoEngineOutputs) {
  for (GrainRandom* set : {&film_grain_random(), &scan_grain_random()}) {
    // Both sets must match the same reference for the same seed. Reseeding must then start again
    // from the first draw.
    set->seed(20240611u);
    EXPECT_EQ(draws(*set, 6), reference_draws(20240611u, 6));
    set->seed(20240611u);
    EXPECT_EQ(draws(*set, 2), reference_draws(20240611u, 2)) << "seeding restarts the sequence";
  }
}

TEST(GrainRandomTest, TheFilmAndScanSetsAreIndependent) {
  film_grain_random().seed(5);
  scan_grain_random().seed(5);
  // Three draws from the scan set must leave the film set where it was. The film set's next draw
  // is therefore its first one, and the scan set's next draw is its fourth.
  draws(scan_grain_random(), 3);
  EXPECT_EQ(film_grain_random().draw(), reference_draws(5, 1)[0]);
  EXPECT_EQ(scan_grain_random().draw(), reference_draws(5, 4)[3]);
}

TEST(GrainRandomTest, DrawsFromManyThreadsAreEachTakenOnce) {
  constexpr std::size_t threads = 8;
  constexpr std::size_t per_thread = 20000;
  GrainRandom& set = film_grain_random();
  set.seed(99);
  std::vector<std::vector<float>> taken(threads);
  std::vector<std::thread> workers;
  // The latch holds every worker until all eight have arrived, so their draws overlap.
  std::latch start(threads);
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&set, &start, &mine = taken[t]] {
      start.arrive_and_wait();
      mine = draws(set, per_thread);
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::vector<float> all;
  for (const auto& mine : taken) all.insert(all.end(), mine.begin(), mine.end());
  std::vector<float> expected = reference_draws(99, threads * per_thread);
  // Sorting drops the order across threads, so the test only checks that each of the 160000
  // reference values was taken exactly once. None may be lost or repeated.
  std::ranges::sort(all);
  std::ranges::sort(expected);
  EXPECT_EQ(all, expected);
}

}  // namespace
}  // namespace morvalen
