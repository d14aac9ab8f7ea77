// Channels sampled below full resolution beside the colour channels, as OpenEXR's writer stores
// them: a chunk holds a sampled channel's samples on each of its lines that is a multiple of the
// sampling, however many lines the chunk has and wherever it starts. Every channel of every chunk
// decompresses to the samples OpenEXR's C++ reader reads, and the image to its image.
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "common/image/openexr/OpenExrChunks.h"
#include "common/image/openexr/OpenExrCoreReader.h"
#include "common/image/openexr/OpenExrLayout.h"
#include "common/image/openexr/OpenExrStreams.h"
#include "support/OpenExrWriting.h"
#include "support/ReadsAsOpenExr.h"
#include "support/hostile/HostileImages.h"
#include "support/hostile/OpenExrAnatomy.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each channel's samples as OpenEXR's C++ reader reads them, in their own type: a plane of the
// data window's columns and lines divided by the channel's sampling.
std::vector<Bytes> reference_planes(const Bytes& bytes) {
  image_codecs::openexr::MemoryInput stream(bytes);
  Imf::InputFile file(stream, 0);
  const Imath::Box2i window = file.header().dataWindow();
  std::vector<Bytes> planes;
  Imf::FrameBuffer frame;
  for (auto channel = file.header().channels().begin(); channel != file.header().channels().end(); ++channel) {
    const Imf::Channel& sampling = channel.channel();
    const std::size_t sample = sampling.type == Imf::HALF ? 2 : 4;
    const std::size_t width = static_cast<std::size_t>(window.max.x - window.min.x + 1) / sampling.xSampling;
    const std::size_t height = static_cast<std::size_t>(window.max.y - window.min.y + 1) / sampling.ySampling;
    Bytes& plane = planes.emplace_back(width * height * sample);
    frame.insert(channel.name(), Imf::Slice::Make(sampling.type, plane.data(), window, sample, width * sample,
                                                  sampling.xSampling, sampling.ySampling));
  }
  file.setFrameBuffer(frame);
  file.readPixels(window.min.y, window.max.y);
  return planes;
}

// Whether every chunk the core library locates decompresses to the samples of the C++ reader's
// planes, each channel's line by line; the failure names the first chunk, line and channel that
// differ.
::testing::AssertionResult chunks_hold_the_cpp_readers_samples(const Bytes& bytes) {
  using namespace image_codecs::openexr;
  const std::vector<Bytes> planes = reference_planes(bytes);
  const auto info = image_codecs::inspect(bytes);
  if (!info) return ::testing::AssertionFailure() << info.error();
  CoreReader reader(bytes, image_codecs::declared_working_memory(info->working_bytes));
  const auto layout = read_layout(reader, bytes);
  if (!layout) return ::testing::AssertionFailure() << layout.error();
  std::string difference;
  const auto refusal = read_chunks(reader, *layout, true, [&](const Chunk& chunk) {
    const std::uint8_t* at = chunk.bytes.data();
    const std::uint8_t* const end = at + chunk.bytes.size();
    for (int row = 0; row < chunk.height && difference.empty(); ++row) {
      const std::int64_t y = std::int64_t{layout->window.min.y} + chunk.y + row;
      for (std::size_t c = 0; c < layout->channels.size() && difference.empty(); ++c) {
        const ChannelLayout& channel = layout->channels[c];
        if (!channel.samples_line(y)) continue;
        const std::uint64_t line_bytes = channel.line_bytes(chunk.width);
        const std::uint64_t plane_row = static_cast<std::uint64_t>(y - layout->window.min.y) / channel.y_sampling;
        const std::uint8_t* expected = planes[c].data() + plane_row * line_bytes;
        if (static_cast<std::uint64_t>(end - at) < line_bytes || std::memcmp(at, expected, line_bytes) != 0) {
          difference = "line " + std::to_string(y) + " of channel " + channel.name + " in the chunk at line " +
                       std::to_string(layout->window.min.y + chunk.y) + " differs";
        }
        at += line_bytes;
      }
    }
    if (difference.empty() && at != end) difference = "a chunk holds more than its lines' samples";
  });
  if (refusal) return ::testing::AssertionFailure() << *refusal;
  if (!difference.empty()) return ::testing::AssertionFailure() << difference;
  return ::testing::AssertionSuccess();
}

struct SampledCase {
  const char* name;
  std::vector<test::ExrChannel> channels;
  Imath::Box2i window;
};

// The colour channels at full resolution with sampled ones before and after them, over windows at
// the origin and on both sides of it (their corners and sizes multiples of the sampling, as
// OpenEXR requires): samplings that divide the chunks' lines and ones that do not, a channel
// sampled more sparsely than a chunk has lines, and every sample type. That channel's image is
// wide enough for its chunks to compress: the core library refuses a chunk stored uncompressed
// that holds a line of it, whose size is more than its figure for the largest chunk.
std::vector<SampledCase> sampled_cases() {
  using test::ExrChannel;
  const ExrChannel r{"R", Imf::HALF}, g{"G", Imf::HALF}, b{"B", Imf::HALF};
  return {
      {"AO 3x3, 99x99 at the origin", {{"AO", Imf::HALF, 3, 3}, b, g, r}, {{0, 0}, {98, 98}}},
      {"depth 3x3 after the colour, float, a window on both sides of the origin",
       {b, g, r, {"depth", Imf::FLOAT, 3, 3}},
       {{-9, -33}, {89, 65}}},
      {"1x3 and 3x1, integer and float, away from the origin",
       {{"AO", Imf::UINT, 1, 3}, b, g, r, {"z", Imf::FLOAT, 3, 1}},
       {{30, 21}, {128, 119}}},
      {"2x2, 1x2 and 2x1",
       {{"AO", Imf::HALF, 2, 2}, b, g, r, {"u", Imf::HALF, 1, 2}, {"v", Imf::FLOAT, 2, 1}},
       {{-4, -6}, {95, 93}}},
      {"7x5, 35x45", {{"AO", Imf::HALF, 7, 5}, b, g, r}, {{0, 0}, {34, 44}}},
      {"1x64, sparser than a chunk's lines", {b, g, r, {"z", Imf::FLOAT, 1, 64}}, {{0, -64}, {199, 127}}},
  };
}

constexpr Imf::Compression decompressed_by_the_core_library[] = {
    Imf::NO_COMPRESSION,  Imf::RLE_COMPRESSION,   Imf::ZIPS_COMPRESSION, Imf::ZIP_COMPRESSION,
    Imf::PIZ_COMPRESSION, Imf::PXR24_COMPRESSION, Imf::B44_COMPRESSION,  Imf::B44A_COMPRESSION,
};

// Every compression the core library decompresses, awkward samples and a smooth ramp (whose B44
// blocks are flat and whose ZIP chunks compress), lines stored top down and bottom up.
TEST(OpenExrSampledChannels, EveryChunkDecompressesToTheCppReadersSamples) {
  for (const SampledCase& c : sampled_cases()) {
    for (const Imf::Compression compression : decompressed_by_the_core_library) {
      for (const test::ExrPicture picture : {test::ExrPicture::awkward, test::ExrPicture::ramp}) {
        test::ExrRecipe recipe;
        recipe.channels = c.channels;
        recipe.window = c.window;
        recipe.compression = compression;
        recipe.picture = picture;
        recipe.line_order = picture == test::ExrPicture::ramp ? Imf::DECREASING_Y : Imf::INCREASING_Y;
        const Bytes bytes = test::write_openexr(recipe);
        const std::string name = std::string(c.name) + ", compression " + std::to_string(compression) +
                                 (picture == test::ExrPicture::ramp ? ", ramp" : ", awkward");
        EXPECT_TRUE(chunks_hold_the_cpp_readers_samples(bytes)) << name;
        EXPECT_TRUE(test::reads_as_openexr_reads(bytes)) << name;
      }
    }
  }
}

// DWAA and DWAB chunks, which OpenEXR's C++ reader decompresses once their counters are checked
// against the samples of each chunk's lines.
TEST(OpenExrSampledChannels, DwaImagesReadAsTheCppReaderReadsThem) {
  for (const SampledCase& c : sampled_cases()) {
    for (const Imf::Compression compression : {Imf::DWAA_COMPRESSION, Imf::DWAB_COMPRESSION}) {
      test::ExrRecipe recipe;
      recipe.channels = c.channels;
      recipe.window = c.window;
      recipe.compression = compression;
      EXPECT_TRUE(test::reads_as_openexr_reads(test::write_openexr(recipe)))
          << c.name << ", compression " << compression;
    }
  }
}

// A chunk holding the data of a chunk with one line of the sampled channel fewer or more (a
// chunk of one line that has none or one; the first chunk of 16 or 32 lines, which has 6 or 11,
// and the second or third, which have 5 or 10) is refused as damaged: a smooth picture, whose
// chunks are compressed. B44's blocks carry no count
// of lines and are left out: a block of 4 lines decodes for 3.
TEST(OpenExrSampledChannels, ChunksHoldingAnotherCountOfTheSampledLinesAreRefused) {
  for (const Imf::Compression compression : decompressed_by_the_core_library) {
    if (compression == Imf::B44_COMPRESSION || compression == Imf::B44A_COMPRESSION) continue;
    test::ExrRecipe recipe;
    recipe.channels = sampled_cases().front().channels;
    recipe.window = sampled_cases().front().window;
    recipe.compression = compression;
    recipe.picture = test::ExrPicture::ramp;
    const test::OpenExrAnatomy sound = test::take_apart(test::write_openexr(recipe));
    const std::size_t other = compression == Imf::PIZ_COMPRESSION ? 2 : 1;
    for (const bool fewer : {true, false}) {
      test::OpenExrAnatomy anatomy = sound;
      if (fewer) {
        anatomy.chunks[0].data = sound.chunks[other].data;
      } else {
        anatomy.chunks[other].data = sound.chunks[0].data;
      }
      const auto decoded = image_codecs::decode(test::put_together(anatomy));
      ASSERT_FALSE(decoded) << "compression " << compression << (fewer ? ", fewer" : ", more");
      EXPECT_TRUE(decoded.error().starts_with("the OpenEXR data is damaged"))
          << "compression " << compression << ": " << decoded.error();
    }
  }
}

// Lines a chunk of scan lines holds under `compression`.
int lines_per_chunk(Imf::Compression compression) {
  switch (compression) {
    case Imf::NO_COMPRESSION:
    case Imf::RLE_COMPRESSION:
    case Imf::ZIPS_COMPRESSION:
      return 1;
    case Imf::ZIP_COMPRESSION:
    case Imf::PXR24_COMPRESSION:
      return 16;
    case Imf::DWAB_COMPRESSION:
      return 256;
    default:
      return 32;
  }
}

// The most bytes OpenEXR's core library lets a chunk of `lines` scan lines hold: a whole chunk's
// samples without those of the channels sampled more sparsely than every `lines` lines, a channel
// sampled every k of them counted as `lines` × ⌊`lines`/k⌋ lines.
std::uint64_t core_chunk_limit(const test::ExrRecipe& recipe, int lines) {
  const auto width = static_cast<std::uint64_t>(recipe.window.max.x - recipe.window.min.x + 1);
  std::uint64_t limit = 0;
  for (const test::ExrChannel& channel : recipe.channels) {
    const std::uint64_t line = width / channel.x_sampling * (channel.type == Imf::HALF ? 2 : 4);
    const int counted = channel.y_sampling == 1 || lines == 1 ? lines : lines * (lines / channel.y_sampling);
    limit += line * static_cast<std::uint64_t>(counted);
  }
  return limit;
}

// Whether a chunk of the scan-line image `bytes` of `recipe` holding a line of a channel sampled
// more sparsely than a chunk's lines is stored in more bytes than the core library lets it hold.
bool a_sparse_chunk_is_stored_past_the_core_limit(const Bytes& bytes, const test::ExrRecipe& recipe) {
  const int lines = lines_per_chunk(recipe.compression);
  const std::uint64_t limit = core_chunk_limit(recipe, lines);
  const test::OpenExrAnatomy anatomy = test::take_apart(bytes);
  for (std::size_t i = 0; i < anatomy.chunks.size(); ++i) {
    const std::int64_t first = std::int64_t{recipe.window.min.y} + static_cast<std::int64_t>(i) * lines;
    const std::int64_t last = std::min<std::int64_t>(first + lines - 1, recipe.window.max.y);
    for (const test::ExrChannel& channel : recipe.channels) {
      const bool sparse =
          channel.y_sampling > lines && image_codecs::openexr::samples_between(first, last, channel.y_sampling) > 0;
      if (sparse && anatomy.chunks[i].data.size() > limit) return true;
    }
  }
  return false;
}

// Sound images of half colour with a float channel z sampled every 2 to 512 lines, under every
// compression, over windows at the origin, across it and away from it, of awkward samples and of a
// smooth ramp: each reads as OpenEXR's C++ reader reads it, unless a chunk holding a line of z
// sampled more sparsely than a chunk's lines is stored in more bytes than OpenEXR's core library
// lets a chunk hold (which it cannot locate), as the hand-built files' chunks are, stored as they
// are and compressed. Those are refused as images that are not read, naming z and its sampling,
// never as damage.
TEST(OpenExrSampledChannels, ChunksTheCoreLibraryCannotLocateAreRefusedAsNotReadAndTheRestRead) {
  const auto expect_not_read = [](const std::string& name, const Bytes& bytes, int sampling) {
    const auto decoded = image_codecs::decode(bytes);
    ASSERT_FALSE(decoded) << name << ": read";
    EXPECT_FALSE(decoded.error().starts_with("the OpenEXR data is damaged")) << name << ": " << decoded.error();
    EXPECT_TRUE(decoded.error().starts_with("the OpenEXR image stores its channel z, sampled every " +
                                            std::to_string(sampling) + " lines"))
        << name << ": " << decoded.error();
    EXPECT_NE(decoded.error().find("not read"), std::string::npos) << name << ": " << decoded.error();
  };
  std::vector<Imf::Compression> compressions(std::begin(decompressed_by_the_core_library),
                                             std::end(decompressed_by_the_core_library));
  compressions.insert(compressions.end(), {Imf::DWAA_COMPRESSION, Imf::DWAB_COMPRESSION});
  const std::vector<Imath::Box2i> windows = {{{0, 0}, {19, 255}}, {{-3, -128}, {16, 127}}, {{5, 128}, {24, 383}}};
  // Sparser than DWAB's chunks of 256 lines (OpenEXR's writer takes long over the other
  // compressions' many chunks of so tall an image).
  const std::vector<Imath::Box2i> tall_window = {{{-3, -512}, {16, 511}}};
  int refused = 0, read = 0;
  for (const Imf::Compression compression : compressions) {
    for (const int sampling : {2, 4, 8, 16, 32, 64, 128, 512}) {
      if (sampling > 128 && compression != Imf::DWAB_COMPRESSION) continue;
      for (const Imath::Box2i& window : sampling > 128 ? tall_window : windows) {
        for (const test::ExrPicture picture : {test::ExrPicture::awkward, test::ExrPicture::ramp}) {
          test::ExrRecipe recipe;
          recipe.channels = {{"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}, {"z", Imf::FLOAT, 1, sampling}};
          recipe.window = window;
          recipe.compression = compression;
          recipe.picture = picture;
          const Bytes bytes = test::write_openexr(recipe);
          const std::string name = "compression " + std::to_string(compression) + ", z every " +
                                   std::to_string(sampling) + " lines, from line " + std::to_string(window.min.y) +
                                   (picture == test::ExrPicture::ramp ? ", ramp" : ", awkward");
          if (a_sparse_chunk_is_stored_past_the_core_limit(bytes, recipe)) {
            expect_not_read(name, bytes, sampling);
            ++refused;
          } else {
            EXPECT_TRUE(test::reads_as_openexr_reads(bytes)) << name;
            ++read;
          }
        }
      }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
  int hostile = 0;
  for (const test::HostileImage& image : test::hostile_openexr_images()) {
    if (!image.name.ends_with("holds-a-line-sampled-every-32.exr")) continue;
    expect_not_read(image.name, image.bytes, 32);
    ++hostile;
  }
  EXPECT_EQ(hostile, 2);
}

}  // namespace
}  // namespace morvalen
