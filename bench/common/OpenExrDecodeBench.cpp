// A 1080p float RGB OpenEXR frame as the host writes it (ZIP, 16 lines a chunk), noisy or smooth,
// inspected and decoded through OpenEXR's core library, against OpenEXR's C++ reader
// (Imf::InputFile, the earlier decoder) on the same bytes; both measured in every iteration in an
// order drawn from a fixed seed (bench::measure). x_cpp_reader is the core library's time over the
// C++ reader's.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <stdexcept>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "bench/common/GradedPlate.h"
#include "support/GpuFrames.h"
#include "support/OpenExrReference.h"
#include "support/SameSamples.h"

namespace morvalen {
namespace {

void BM_OpenExrDecode(benchmark::State& state, double noise_amplitude) {
  std::vector<std::uint8_t> bytes;
  if (!image_codecs::encode(".exr", bench::graded_plate(CV_32FC3, noise_amplitude), bytes))
    throw std::runtime_error("the frame was not encoded");
  const auto decode = [&bytes] {
    const auto info = image_codecs::inspect(bytes);
    if (!info) throw std::runtime_error(info.error());
    auto image = image_codecs::decode(bytes, *info);
    if (!image) throw std::runtime_error(image.error());
    return std::move(*image);
  };
  if (!test::same_samples(decode(), test::reference_openexr_decode(bytes))) {
    throw std::runtime_error("the decoders disagree");
  }
  const bench::Baseline baselines[] = {
      {"x_cpp_reader", [&bytes] { benchmark::DoNotOptimize(test::reference_openexr_decode(bytes)); }}};
  bench::measure(
      state, [&decode] { benchmark::DoNotOptimize(decode()); }, baselines);
  state.counters["file_mb"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK_CAPTURE(BM_OpenExrDecode, float_rgb_1080p_noisy, 0.02)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK_CAPTURE(BM_OpenExrDecode, float_rgb_1080p_smooth, 0.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace
}  // namespace morvalen
