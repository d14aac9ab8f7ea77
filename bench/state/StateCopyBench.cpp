// Copying a render state, as every stage does on each settings change, against a plain copy of
// the same number of bytes: the ratio shows what the strings and the damage list cost.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "state/State.h"
#include "support/Timing.h"

namespace {

// The wall-clock time of `repeats` runs of `work`, in seconds.
double seconds(int repeats, auto&& work) {
  return morvalen::bench::seconds_of([&] {
    for (int i = 0; i < repeats; ++i) work();
  });
}

void copy_state_against_plain_bytes(benchmark::State& bench, bool assign) {
  constexpr int repeats = 256;
  const morvalen::State source;
  std::vector<unsigned char> from(sizeof(morvalen::State), 1), to(sizeof(morvalen::State));
  morvalen::State target;
  double state_time = 0, bytes_time = 0;
  for (auto _ : bench) {
    state_time += seconds(repeats, [&] {
      if (assign) {
        target = source;
        benchmark::DoNotOptimize(target);
      } else {
        morvalen::State copy(source);
        benchmark::DoNotOptimize(copy);
      }
    });
    bytes_time += seconds(repeats, [&] {
      std::memcpy(to.data(), from.data(), from.size());
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    });
  }
  bench.counters["state_bytes"] = sizeof(morvalen::State);
  bench.counters["ratio_to_memcpy"] = state_time / bytes_time;
}

void BM_CopyConstructState(benchmark::State& bench) { copy_state_against_plain_bytes(bench, false); }
void BM_AssignState(benchmark::State& bench) { copy_state_against_plain_bytes(bench, true); }

BENCHMARK(BM_CopyConstructState);
BENCHMARK(BM_AssignState);

}  // namespace
