// Reading a render-state document through the project's input archive (which first rewrites the
// text's numbers into forms RapidJSON reads exactly) against cereal's own archive on the same
// text: the ratio is the cost of that safety pass.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "state/StateStream.h"
#include "support/Timing.h"

namespace {

std::string default_document() {
  std::ostringstream out;
  {
    cereal::JSONOutputArchive archive(out, morvalen::states::json_archive_options());
    archive(cereal::make_nvp("state", morvalen::State{}));
  }
  return out.str();
}

void BM_ReadStateDocument(benchmark::State& bench) {
  const std::string text = default_document();
  double safe_time = 0, plain_time = 0;
  for (auto _ : bench) {
    safe_time += morvalen::bench::seconds_of([&] {
      morvalen::State state;
      morvalen::states::JsonInputArchive archive(text);
      archive(cereal::make_nvp("state", state));
      benchmark::DoNotOptimize(state);
    });
    plain_time += morvalen::bench::seconds_of([&] {
      morvalen::State state;
      std::istringstream in(text);
      cereal::JSONInputArchive archive(in);
      archive(cereal::make_nvp("state", state));
      benchmark::DoNotOptimize(state);
    });
  }
  bench.counters["document_bytes"] = static_cast<double>(text.size());
  bench.counters["ratio_to_plain_archive"] = safe_time / plain_time;
}

BENCHMARK(BM_ReadStateDocument);

}  // namespace
