// Decoding a 1080p frame through its format's own library, as the host reads its inputs, against
// OpenCV's decoder of the same bytes, which the host used before. Each iteration decodes with
// both, in turns that start with either side, and reports both times and ours / OpenCV's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <vector>

#include "common/image/ImageCodecs.h"

namespace morvalen {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr int width = 1920, height = 1080;

// A frame a camera or grade might give: smooth gradients with fine noise, seeds fixed.
cv::Mat frame(int type) {
  cv::Mat image(height, width, type);
  cv::Mat noise(height, width, type);
  cv::theRNG().state = 1234;
  const double top = CV_MAT_DEPTH(type) == CV_16U ? 65535.0 : CV_MAT_DEPTH(type) == CV_8U ? 255.0 : 1.0;
  cv::Mat ramp(height, width, CV_32FC3);
  for (int y = 0; y < height; ++y) {
    auto* row = ramp.ptr<cv::Vec3f>(y);
    for (int x = 0; x < width; ++x) {
      row[x] = cv::Vec3f(static_cast<float>(x) / width, static_cast<float>(y) / height,
                         static_cast<float>(x + y) / (width + height));
    }
  }
  cv::randu(noise, 0.0, top * 0.02);
  ramp.convertTo(image, type, top);
  image += noise;
  return image;
}

void compare(benchmark::State& state, const Bytes& bytes) {
  Clock::duration ours{}, theirs{};
  bool ours_first = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const auto start = Clock::now();
      if ((turn == 0) == ours_first) {
        const auto decoded = image_codecs::decode(bytes);
        if (!decoded) throw std::runtime_error(decoded.error());
        benchmark::DoNotOptimize(decoded->data);
        ours += Clock::now() - start;
      } else {
        const cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
        if (decoded.empty()) throw std::runtime_error("OpenCV did not decode the frame");
        benchmark::DoNotOptimize(decoded.data);
        theirs += Clock::now() - start;
      }
    }
    ours_first = !ours_first;
  }
  const auto iterations = static_cast<double>(state.iterations());
  const auto milliseconds = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / iterations;
  };
  state.counters["ours_ms"] = milliseconds(ours);
  state.counters["opencv_ms"] = milliseconds(theirs);
  state.counters["ours_over_opencv"] = static_cast<double>(ours.count()) / static_cast<double>(theirs.count());
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void BM_Png16BitRgb1080p(benchmark::State& state) {
  Bytes bytes;
  cv::imencode(".png", frame(CV_16UC3), bytes);
  compare(state, bytes);
}
BENCHMARK(BM_Png16BitRgb1080p)->Unit(benchmark::kMillisecond);

void BM_Jpeg1080p(benchmark::State& state) {
  Bytes bytes;
  cv::imencode(".jpg", frame(CV_8UC3), bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
  compare(state, bytes);
}
BENCHMARK(BM_Jpeg1080p)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
