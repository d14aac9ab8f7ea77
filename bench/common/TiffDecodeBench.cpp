// Decoding a 1080p TIFF as OpenCV's writer makes it, inspected and decoded through libtiff in
// memory, against cv::imdecode of the same bytes, side by side in every iteration
// (bench::measure). Counter x_opencv_imdecode: the reader's time over OpenCV's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "support/GpuFrames.h"

namespace morvalen {
namespace {

// A frame of smooth colour with grain, so that LZW finds some runs and much noise, as in a scan.
cv::Mat grainy_frame(int type) {
  cv::Mat frame(1080, 1920, type);
  cv::RNG random(20240917u);
  const double top = CV_MAT_DEPTH(type) == CV_16U ? 65535.0 : 255.0;
  for (int y = 0; y < frame.rows; ++y) {
    for (int x = 0; x < frame.cols; ++x) {
      for (int c = 0; c < frame.channels(); ++c) {
        const double smooth = top * (0.2 + 0.6 * ((x + c * 400) % frame.cols) / frame.cols * y / frame.rows);
        const double value = smooth + random.gaussian(top / 200.0);
        if (frame.depth() == CV_16U) {
          frame.ptr<std::uint16_t>(y)[x * frame.channels() + c] = cv::saturate_cast<std::uint16_t>(value);
        } else {
          frame.ptr<std::uint8_t>(y)[x * frame.channels() + c] = cv::saturate_cast<std::uint8_t>(value);
        }
      }
    }
  }
  return frame;
}

void BM_TiffDecode(benchmark::State& state, int type) {
  std::vector<std::uint8_t> bytes;
  if (!cv::imencode(".tiff", grainy_frame(type), bytes)) throw std::runtime_error("OpenCV wrote no TIFF");
  const bench::Baseline baselines[] = {{"x_opencv_imdecode", [&] {
                                          const cv::Mat image = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
                                          if (image.empty()) throw std::runtime_error("OpenCV refused the TIFF");
                                          benchmark::DoNotOptimize(image.data);
                                        }}};
  bench::measure(
      state,
      [&] {
        const auto image = image_codecs::decode(bytes);
        if (!image) throw std::runtime_error(image.error());
        benchmark::DoNotOptimize(image->data);
      },
      baselines);
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK_CAPTURE(BM_TiffDecode, rgb16_lzw_1080p, CV_16UC3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffDecode, rgb8_lzw_1080p, CV_8UC3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
