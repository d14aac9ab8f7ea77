// A 1080p RGB OpenEXR frame of a graded plate, in every compression OpenEXR writes, half and
// float, inspected and decoded as the host reads it, against OpenEXR's C++ reader
// (Imf::InputFile, the earlier decoder) on the same bytes; both measured in every iteration in an
// order drawn from a fixed seed (bench::measure). x_cpp_reader is the decoder's time over the C++
// reader's. The host's own frames (float ZIP, 16 lines a chunk) are measured noisy and smooth.
#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <benchmark/benchmark.h>

#include <array>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/GradedPlate.h"
#include "common/image/ImageCodecs.h"
#include "common/image/openexr/OpenExrStreams.h"
#include "support/GpuFrames.h"
#include "support/OpenExrReference.h"
#include "support/SameSamples.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `plate` (float B, G, R) written by OpenEXR's C++ writer with `compression`, its channels
// stored as `type`.
Bytes write_plate(const cv::Mat& plate, Imf::Compression compression, Imf::PixelType type) {
  cv::Mat samples = plate;
  if (type == Imf::HALF) {
    samples.create(plate.rows, plate.cols, CV_16UC3);
    for (int y = 0; y < plate.rows; ++y) {
      const float* in = plate.ptr<float>(y);
      auto* out = samples.ptr<std::uint16_t>(y);
      for (int i = 0; i < plate.cols * 3; ++i) out[i] = half(in[i]).bits();
    }
  }
  Imf::Header header(plate.cols, plate.rows);
  header.compression() = compression;
  constexpr std::array<const char*, 3> names = {"B", "G", "R"};
  const std::size_t sample = type == Imf::HALF ? 2 : 4;
  Imf::FrameBuffer frame;
  for (std::size_t i = 0; i < names.size(); ++i) {
    header.channels().insert(names[i], Imf::Channel(type));
    frame.insert(names[i], Imf::Slice::Make(type, samples.ptr<char>(0) + i * sample, Imath::V2i(0, 0), plate.cols,
                                            plate.rows, 3 * sample, samples.step[0]));
  }
  Bytes bytes;
  {
    image_codecs::openexr::MemoryOutput stream(bytes);
    Imf::OutputFile file(stream, header, 0);
    file.setFrameBuffer(frame);
    file.writePixels(plate.rows);
  }
  return bytes;
}

void compare(benchmark::State& state, const Bytes& bytes) {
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

void BM_OpenExrDecode(benchmark::State& state, double noise_amplitude) {
  std::vector<std::uint8_t> bytes;
  if (!image_codecs::encode(".exr", bench::graded_plate(CV_32FC3, noise_amplitude), bytes))
    throw std::runtime_error("the frame was not encoded");
  compare(state, bytes);
}
BENCHMARK_CAPTURE(BM_OpenExrDecode, float_rgb_1080p_noisy, 0.02)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK_CAPTURE(BM_OpenExrDecode, float_rgb_1080p_smooth, 0.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

void BM_OpenExrCompression(benchmark::State& state, Imf::Compression compression, Imf::PixelType type) {
  compare(state, write_plate(bench::graded_plate(CV_32FC3, 0.02), compression, type));
}

struct NamedCompression {
  const char* name;
  Imf::Compression compression;
};
constexpr NamedCompression compressions[] = {
    {"none", Imf::NO_COMPRESSION},   {"rle", Imf::RLE_COMPRESSION},   {"zips", Imf::ZIPS_COMPRESSION},
    {"zip", Imf::ZIP_COMPRESSION},   {"piz", Imf::PIZ_COMPRESSION},   {"pxr24", Imf::PXR24_COMPRESSION},
    {"b44", Imf::B44_COMPRESSION},   {"b44a", Imf::B44A_COMPRESSION}, {"dwaa", Imf::DWAA_COMPRESSION},
    {"dwab", Imf::DWAB_COMPRESSION},
};

// One row for each compression, half and float: BM_OpenExrCompression/<compression>_<type>_rgb_1080p.
const bool registered = [] {
  for (const NamedCompression& named : compressions) {
    for (const auto& [type_name, type] : {std::pair{"half", Imf::HALF}, std::pair{"float", Imf::FLOAT}}) {
      const std::string name = std::string("BM_OpenExrCompression/") + named.name + "_" + type_name + "_rgb_1080p";
      benchmark::RegisterBenchmark(name.c_str(), BM_OpenExrCompression, named.compression, type)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(2.0);
    }
  }
  return true;
}();

}  // namespace
}  // namespace morvalen
