// Each hostile file whose header would cost its library, or the decoder for each chunk, more than
// linear time in the file's size (marked costly_header, of any format), inspected and decoded as
// the host reads a frame, against an ordinary file of its format and about its size read the same
// way, both in every iteration in an order drawn from a fixed seed (bench::measure):
// BM_HostileHeader/<file name>. The time is the hostile file's; bytes_per_second its bytes read a
// second; x_ordinary its time over the ordinary file's, and x_ordinary_per_mb the same for a MB of
// each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "support/GpuFrames.h"
#include "support/JpegWriter.h"
#include "support/OpenExrWriting.h"
#include "support/PngWriter.h"
#include "support/TiffWriter.h"
#include "support/hostile/HostileImages.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr double megabyte = 1 << 20;

// A sound colour image of `side`×`side` pixels in the format that `name`'s extension names, as its
// library writes it plainly: OpenEXR float uncompressed, TIFF 8-bit uncompressed strips of noise,
// PNG and JPEG at their writers' defaults.
Bytes ordinary_image(const std::string& name, int side) {
  if (name.ends_with(".exr")) {
    test::ExrRecipe recipe;
    recipe.compression = Imf::NO_COMPRESSION;
    recipe.window = {{0, 0}, {side - 1, side - 1}};
    return test::write_openexr(recipe);
  }
  if (name.ends_with(".tif") || name.ends_with(".tiff")) {
    return test::write_tiff(test::random_samples(side, side, 3, 8, CV_8U, 7),
                            {.photometric = PHOTOMETRIC_RGB, .rows_per_strip = 16});
  }
  if (name.ends_with(".png")) return test::write_png({.width = side, .height = side});
  if (name.ends_with(".jpg") || name.ends_with(".jpeg")) return test::write_jpeg(test::jpeg_recipe(side, side, 3));
  throw std::invalid_argument("no ordinary image of the format of " + name);
}

// An ordinary image of the format of `name` whose file is about `bytes` long: its side scaled
// until it is.
Bytes ordinary_file(const std::string& name, std::size_t bytes) {
  int side = 64;
  Bytes file = ordinary_image(name, side);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const double scale = std::sqrt(static_cast<double>(bytes) / static_cast<double>(file.size()));
    side = std::max(1, static_cast<int>(std::lround(side * scale)));
    file = ordinary_image(name, side);
  }
  return file;
}

// What the host does with a frame's bytes: inspects them, and decodes what inspection takes.
void read_as_the_host_does(const Bytes& bytes) {
  const auto info = image_codecs::inspect(bytes);
  if (info) benchmark::DoNotOptimize(image_codecs::decode(bytes, *info));
}

void BM_HostileHeader(benchmark::State& state, const test::HostileImage* image) {
  const Bytes ordinary = ordinary_file(image->name, image->bytes.size());
  if (!image_codecs::decode(ordinary)) throw std::runtime_error("the ordinary file of " + image->name + " is refused");
  const bench::Baseline baselines[] = {{"x_ordinary", [&] { read_as_the_host_does(ordinary); }}};
  bench::measure(
      state, [&] { read_as_the_host_does(image->bytes); }, baselines);
  const double hostile_mb = static_cast<double>(image->bytes.size()) / megabyte;
  const double ordinary_mb = static_cast<double>(ordinary.size()) / megabyte;
  state.counters["file_mb"] = hostile_mb;
  state.counters["ordinary_mb"] = ordinary_mb;
  state.counters["x_ordinary_per_mb"] = state.counters["x_ordinary"].value * ordinary_mb / hostile_mb;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(image->bytes.size()));
}

const bool registered = [] {
  static const std::vector<test::HostileImage> images = test::hostile_images();
  for (const test::HostileImage& image : images) {
    if (!image.costly_header) continue;
    benchmark::RegisterBenchmark(("BM_HostileHeader/" + image.name).c_str(), BM_HostileHeader, &image)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  }
  return true;
}();

}  // namespace
}  // namespace morvalen
