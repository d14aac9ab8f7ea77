// Decoding a 1080p PNG, TIFF or JPEG frame through its format's own library, as the host reads its
// inputs, against OpenCV's decoder of the same bytes, which the host used before.
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "bench/common/GradedPlate.h"
#include "support/GpuFrames.h"
#include "support/SameSamples.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Our decoder timed against OpenCV's on the same bytes, both in every iteration in an order drawn
// from a fixed seed; x_opencv is our time over OpenCV's.
void compare(benchmark::State& state, const Bytes& bytes) {
  const auto ours = [&bytes] {
    auto decoded = image_codecs::decode(bytes);
    if (!decoded) throw std::runtime_error(decoded.error());
    return std::move(*decoded);
  };
  const auto opencv = [&bytes] {
    cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    if (decoded.empty()) throw std::runtime_error("OpenCV did not decode the frame");
    return decoded;
  };
  if (!test::same_samples(ours(), opencv())) throw std::runtime_error("the decoders disagree");
  const bench::Baseline baselines[] = {{"x_opencv", [&] { benchmark::DoNotOptimize(opencv()); }}};
  bench::measure(state, [&] { benchmark::DoNotOptimize(ours()); }, baselines);
  state.counters["file_mb"] = static_cast<double>(bytes.size()) / (1 << 20);
}

void BM_Decode(benchmark::State& state, const char* extension, int type, std::vector<int> parameters) {
  Bytes bytes;
  if (!cv::imencode(extension, bench::graded_plate(type, 0.02), bytes, parameters)) {
    throw std::runtime_error("OpenCV did not encode the frame");
  }
  compare(state, bytes);
}
// As OpenCV writes them: PNG at its default level, JPEG at quality 95, TIFF with LZW.
BENCHMARK_CAPTURE(BM_Decode, png_rgb16_1080p, ".png", CV_16UC3, {})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_Decode, tiff_rgb16_lzw_1080p, ".tiff", CV_16UC3, {})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_Decode, tiff_rgb8_lzw_1080p, ".tiff", CV_8UC3, {})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
// Deflate (Adobe's code, 8), which libtiff inflates through zlib for this reader and through
// libdeflate for OpenCV's.
BENCHMARK_CAPTURE(BM_Decode, tiff_rgb16_deflate_1080p, ".tiff", CV_16UC3, {cv::IMWRITE_TIFF_COMPRESSION, 8})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_Decode, tiff_rgb8_deflate_1080p, ".tiff", CV_8UC3, {cv::IMWRITE_TIFF_COMPRESSION, 8})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_Decode, jpeg_1080p, ".jpg", CV_8UC3, {cv::IMWRITE_JPEG_QUALITY, 95})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace morvalen
