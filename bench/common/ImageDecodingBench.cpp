// Decoding a 1080p frame through its format's own library, as the host reads its inputs, against
// OpenCV's decoder of the same bytes, which the host used before.
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "support/GpuFrames.h"

namespace morvalen {
namespace {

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
  if (cv::norm(ours(), opencv(), cv::NORM_INF) != 0.0) throw std::runtime_error("the decoders disagree");
  const bench::Baseline baselines[] = {{"x_opencv", [&] { benchmark::DoNotOptimize(opencv()); }}};
  bench::measure(state, [&] { benchmark::DoNotOptimize(ours()); }, baselines);
  state.counters["file_mb"] = static_cast<double>(bytes.size()) / (1 << 20);
}

void BM_Png16BitRgb1080p(benchmark::State& state) {
  Bytes bytes;
  cv::imencode(".png", frame(CV_16UC3), bytes);
  compare(state, bytes);
}
BENCHMARK(BM_Png16BitRgb1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_Jpeg1080p(benchmark::State& state) {
  Bytes bytes;
  cv::imencode(".jpg", frame(CV_8UC3), bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
  compare(state, bytes);
}
BENCHMARK(BM_Jpeg1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace morvalen
