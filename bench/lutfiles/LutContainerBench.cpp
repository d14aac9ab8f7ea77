#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "lutfiles/MLutXmp.h"
#include "support/LutContainerWriter.h"
#include "support/TempDir.h"

namespace morvalen {
namespace {

using Clock = std::chrono::steady_clock;

// Opens a film container with three 64-point LUT payloads cold (no cache: the packet is
// decoded, the payloads deciphered and checked, and the cache written) and warm (from the cache
// the cold open wrote), alternately in each iteration. Reports both times and warm / cold.
void BM_FilmContainerColdAndWarm(benchmark::State& state) {
  const test::TempDir dir;
  const std::string path = dir / "stock.mlut";
  const std::string cache_dir = dir / "cache";
  std::filesystem::create_directory(cache_dir);
  const test::Bytes key = test::fixture_lut_key();
  const test::Bytes lut = test::make_lut_png(64);
  test::LutContainerWriter(test::LutContainerWriter::Kind::film)
      .attribute("nsid", "stock")
      .attribute("nscaption", "Stock 250D")
      .payload(lut)
      .payload(lut)
      .payload(lut)
      .write(path);

  Clock::duration cold{};
  Clock::duration warm{};
  for (auto _ : state) {
    std::filesystem::remove_all(cache_dir);
    std::filesystem::create_directory(cache_dir);

    const auto cold_start = Clock::now();
    auto opened = MLutXmp::Open(path, key, cache_dir, false);
    const auto warm_start = Clock::now();
    auto cached = MLutXmp::Open(path, key, cache_dir, false);
    const auto warm_end = Clock::now();

    if (!opened || !cached || cached->get_cluts().size() != 3) throw std::runtime_error("the container did not open");
    benchmark::DoNotOptimize(opened);
    benchmark::DoNotOptimize(cached);
    cold += warm_start - cold_start;
    warm += warm_end - warm_start;
  }

  const auto iterations = static_cast<double>(state.iterations());
  const auto milliseconds = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / iterations;
  };
  state.counters["cold_ms"] = milliseconds(cold);
  state.counters["warm_ms"] = milliseconds(warm);
  state.counters["warm_over_cold"] = static_cast<double>(warm.count()) / static_cast<double>(cold.count());
  state.counters["lut_bytes"] = static_cast<double>(lut.size());
}
BENCHMARK(BM_FilmContainerColdAndWarm)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
