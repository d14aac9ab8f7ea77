// OpenEXR images read and written in memory: every sound file reads as OpenEXR's C++ reader reads
// it, bit for bit, what OpenCV's codec wrote reads as OpenCV read it, what is written both read
// back exactly, and data that cannot be read is refused, silently, before the decoder needs more
// memory than inspection declared.
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfDeepFrameBuffer.h>
#include <OpenEXR/ImfDeepScanLineOutputFile.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "common/image/openexr/OpenExrChunks.h"
#include "common/image/openexr/OpenExrCoreReader.h"
#include "common/image/openexr/OpenExrLayout.h"
#include "common/image/openexr/OpenExrStreams.h"
#include "common/image/openexr/OpenExrWorkingMemory.h"
#include "support/OpenExrWriting.h"
#include "support/ReadsAsOpenExr.h"
#include "support/SameImage.h"
#include "support/SanitizedAllocator.h"
#include "support/hostile/HostileImages.h"
#include "support/hostile/OpenExrAnatomy.h"
#include "support/hostile/ZlibRuns.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Samples below 0, above 1, tiny and subnormal, and beyond the range of half floats.
cv::Mat specimen(int width, int height, int type) {
  static constexpr float values[] = {-0.25f, -1e-30f, 0.0f, 1e-40f, 1e-30f,   1e-6f, 1e-5f, 0.18f,
                                     0.5f,   1.0f,    1.5f, 3.75f,  65504.0f, 1e20f, -3.0f};
  cv::Mat image(height, width, type);
  for (std::size_t i = 0; i < image.total() * image.channels(); ++i) {
    image.ptr<float>(0)[i] = values[(i * 7) % std::size(values)] * static_cast<float>(1 + i / 31);
  }
  return image;
}

// An image written by OpenEXR's own writer: every pixel of the data window holds, in its
// channel number c, c * 100 + y * 10 + x / 2.
Bytes written_by_openexr(const std::vector<std::string>& names, const Imath::Box2i& window,
                         Imf::PixelType type = Imf::FLOAT) {
  const int width = window.max.x - window.min.x + 1, height = window.max.y - window.min.y + 1;
  const auto channels = static_cast<int>(names.size());
  cv::Mat values(height, width, CV_32FC(channels));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) values.ptr<float>(y)[x * channels + c] = c * 100.0f + y * 10.0f + x * 0.5f;
    }
  }
  cv::Mat stored;
  values.convertTo(stored, type == Imf::HALF ? CV_16F : CV_32F);
  Imf::Header header(Imath::Box2i({0, 0}, {9, 9}), window);
  Imf::FrameBuffer frame;
  for (int c = 0; c < channels; ++c) {
    header.channels().insert(names[c], Imf::Channel(type));
    frame.insert(names[c], Imf::Slice::Make(type, stored.ptr(0) + c * stored.elemSize1(), window, stored.elemSize(),
                                            stored.step[0]));
  }
  return test::write_scan_lines(header, frame);
}

// OpenCV's codec as the system used it before: float and half, grey, colour and colour with
// alpha read into the same matrix as OpenCV's reader gives; float ones hold what was written.
TEST(OpenExrDecoder, ReadWhatOpenCvWroteAsOpenCvReadIt) {
  for (const int channels : {1, 3, 4}) {
    for (const int stored : {cv::IMWRITE_EXR_TYPE_FLOAT, cv::IMWRITE_EXR_TYPE_HALF}) {
      const std::string name =
          std::to_string(channels) + " channels, " + (stored == cv::IMWRITE_EXR_TYPE_HALF ? "half" : "float");
      const cv::Mat image = specimen(19, 7, CV_32FC(channels));
      Bytes bytes;
      ASSERT_TRUE(cv::imencode(".exr", image, bytes, {cv::IMWRITE_EXR_TYPE, stored})) << name;
      const cv::Mat decoded = image_codecs::decode(bytes).value_or(cv::Mat());
      EXPECT_TRUE(test::same_image(decoded, cv::imdecode(bytes, cv::IMREAD_UNCHANGED))) << name;
      if (stored == cv::IMWRITE_EXR_TYPE_FLOAT) {
        EXPECT_TRUE(test::same_image(decoded, image)) << name;
      }
    }
  }
}

// Grey, colour and colour with alpha, from a matrix of its own or a part of a larger one: a
// single-part float file compressed with zlib, which OpenCV's reader and this one read exactly.
TEST(OpenExrDecoder, WhatIsWrittenIsLosslessFloatThatBothReadersReadExactly) {
  const cv::Mat larger = specimen(25, 11, CV_32FC3);
  const cv::Mat images[] = {specimen(19, 7, CV_32FC1), specimen(19, 7, CV_32FC3), specimen(19, 7, CV_32FC4),
                            larger(cv::Rect(3, 2, 19, 7))};
  for (const cv::Mat& image : images) {
    const std::string name = std::to_string(image.channels()) + " channels" + (image.isContinuous() ? "" : ", a part");
    Bytes bytes;
    ASSERT_TRUE(image_codecs::encode(".exr", image, bytes)) << name;
    image_codecs::openexr::MemoryInput stream(bytes);
    Imf::InputFile file(stream, 0);
    EXPECT_EQ(file.header().compression(), Imf::ZIP_COMPRESSION) << name;
    for (auto channel = file.header().channels().begin(); channel != file.header().channels().end(); ++channel) {
      EXPECT_EQ(channel.channel().type, Imf::FLOAT) << name << ", channel " << channel.name();
    }
    EXPECT_TRUE(test::same_image(cv::imdecode(bytes, cv::IMREAD_UNCHANGED), image)) << name;
    EXPECT_TRUE(test::same_image(image_codecs::decode(bytes).value_or(cv::Mat()), image)) << name;
  }
  Bytes refused;
  EXPECT_FALSE(image_codecs::encode(".exr", cv::Mat(2, 2, CV_8UC3), refused));
  EXPECT_FALSE(image_codecs::encode(".exr", cv::Mat(2, 2, CV_32FC2), refused));
  EXPECT_FALSE(image_codecs::encode(".exr", cv::Mat(), refused));
}

// Files of OpenEXR's own writer: any channels of R, G, B, Y and A, float or half, over a data
// window away from the origin, land in OpenCV's order, a missing colour channel as 0, luminance
// with alpha as B, G and R from Y.
TEST(OpenExrDecoder, ChannelsLandInOpenCvsOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> channels;  // in the file, each numbered as it is listed
    std::vector<int> order;             // the numbers the matrix holds in its order; -1 for 0
    Imf::PixelType type;
  };
  const Case cases[] = {
      {"RGB", {"R", "G", "B"}, {2, 1, 0}, Imf::FLOAT},
      {"RGBA at half", {"R", "G", "B", "A"}, {2, 1, 0, 3}, Imf::HALF},
      {"red and blue", {"R", "B"}, {1, -1, 0}, Imf::FLOAT},
      {"luminance", {"Y"}, {0}, Imf::FLOAT},
      {"luminance with alpha, as grey", {"Y", "A"}, {0, 0, 0, 1}, Imf::HALF},
  };
  const Imath::Box2i window({-3, 5}, {4, 7});
  for (const Case& c : cases) {
    const cv::Mat decoded = image_codecs::decode(written_by_openexr(c.channels, window, c.type)).value_or(cv::Mat());
    const auto channels = static_cast<int>(c.order.size());
    ASSERT_EQ(decoded.type(), CV_32FC(channels)) << c.name;
    ASSERT_EQ(decoded.size(), cv::Size(8, 3)) << c.name;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 8; ++x) {
        for (int i = 0; i < channels; ++i) {
          const int c_number = c.order[i];
          const float expected = c_number < 0 ? 0.0f : c_number * 100.0f + y * 10.0f + x * 0.5f;
          EXPECT_EQ(decoded.ptr<float>(y)[x * channels + i], expected) << c.name << " at " << x << ", " << y;
        }
      }
    }
  }
}

// Luminance and chroma (chroma at a quarter of the pixels) read as colour, with alpha.
TEST(OpenExrDecoder, LuminanceAndChromaReadAsColour) {
  const Imf::Rgba colour(0.5f, 0.25f, 0.125f, 0.75f);
  std::vector<Imf::Rgba> pixels(16 * 8, colour);
  Bytes bytes;
  {
    image_codecs::openexr::MemoryOutput stream(bytes);
    Imf::RgbaOutputFile file(stream, Imf::Header(16, 8), Imf::WRITE_YCA, 0);
    file.setFrameBuffer(pixels.data(), 1, 16);
    file.writePixels(8);
  }
  const cv::Mat decoded = image_codecs::decode(bytes).value_or(cv::Mat());
  ASSERT_EQ(decoded.type(), CV_32FC4);
  ASSERT_EQ(decoded.size(), cv::Size(16, 8));
  const cv::Scalar bgra(0.125, 0.25, 0.5, 0.75);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(decoded.ptr<float>(y)[x * 4 + c], bgra[c], bgra[c] * 0.02) << x << ", " << y << ", channel " << c;
      }
    }
  }
}

// A deep image of two pixels, one sample each, with depth and red.
Bytes deep_image() {
  Imf::Header header(2, 1);
  header.setType(Imf::DEEPSCANLINE);
  header.compression() = Imf::ZIPS_COMPRESSION;
  header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
  header.channels().insert("R", Imf::Channel(Imf::FLOAT));
  std::uint32_t counts[2] = {1, 1};
  float samples[2] = {1.0f, 2.0f};
  float* sample_pointers[2] = {&samples[0], &samples[1]};
  Imf::DeepFrameBuffer frame;
  frame.insertSampleCountSlice(
      Imf::Slice(Imf::UINT, reinterpret_cast<char*>(counts), sizeof(std::uint32_t), sizeof counts));
  for (const char* name : {"Z", "R"}) {
    frame.insert(name, Imf::DeepSlice(Imf::FLOAT, reinterpret_cast<char*>(sample_pointers), sizeof(float*),
                                      sizeof sample_pointers, sizeof(float)));
  }
  Bytes bytes;
  image_codecs::openexr::MemoryOutput stream(bytes);
  Imf::DeepScanLineOutputFile file(stream, header, 0);
  file.setFrameBuffer(frame);
  file.writePixels(1);
  return bytes;
}

// Data that cannot be read gives an empty matrix, as OpenCV's decoder did: nothing is thrown.
TEST(OpenExrDecoder, RefuseWhatCannotBeRead) {
  Bytes whole;
  ASSERT_TRUE(image_codecs::encode(".exr", specimen(64, 64, CV_32FC3), whole));
  Bytes cut_short(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  Bytes damaged_header = whole;
  std::fill(damaged_header.begin() + 8, damaged_header.begin() + 60, std::uint8_t{0xFF});
  Bytes damaged_pixels = whole;
  std::fill_n(damaged_pixels.end() - 100, 32, std::uint8_t{0xEE});

  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"the magic number alone", {0x76, 0x2F, 0x31, 0x01}},
      {"cut short", cut_short},
      {"a damaged header", damaged_header},
      {"damaged pixel data", damaged_pixels},
      {"no colour or luminance channel", written_by_openexr({"Z"}, Imath::Box2i({0, 0}, {3, 3}))},
      {"deep data", deep_image()},
      {"wider than the decoder takes", written_by_openexr({"R"}, Imath::Box2i({0, 0}, {1 << 20, 0}), Imf::HALF)},
  };
  for (const auto& c : cases) {
    cv::Mat decoded;
    EXPECT_NO_THROW(decoded = image_codecs::decode(c.bytes).value_or(cv::Mat())) << c.name;
    EXPECT_TRUE(decoded.empty()) << c.name;
  }
}

constexpr Imf::Compression every_compression[] = {
    Imf::NO_COMPRESSION,    Imf::RLE_COMPRESSION, Imf::ZIPS_COMPRESSION, Imf::ZIP_COMPRESSION,  Imf::PIZ_COMPRESSION,
    Imf::PXR24_COMPRESSION, Imf::B44_COMPRESSION, Imf::B44A_COMPRESSION, Imf::DWAA_COMPRESSION, Imf::DWAB_COMPRESSION,
};
constexpr test::ExrStorage every_storage[] = {test::ExrStorage::scan_lines, test::ExrStorage::tiles,
                                              test::ExrStorage::mipmaps, test::ExrStorage::ripmaps};

std::string name_of(const test::ExrRecipe& recipe) {
  static constexpr const char* storages[] = {"scan lines", "tiles", "mipmaps", "ripmaps"};
  std::string name = "compression " + std::to_string(recipe.compression) + ", " +
                     storages[static_cast<int>(recipe.storage)] + ", channels";
  for (const test::ExrChannel& channel : recipe.channels)
    name += " " + channel.name + ":" + std::to_string(channel.type);
  return name;
}

// Float, half and unsigned-integer channels, scan lines and tiles (of one level, and the
// full-resolution level of mipmaps and ripmaps) under every compression OpenEXR writes: colour with
// alpha, depth and ids over a data window on both sides of the origin. NaNs, infinities,
// subnormals and 1e20 among the samples.
TEST(OpenExrDecoder, SamplesAreOpenExrsCppReadersForEveryCompressionTypeAndStorage) {
  for (const Imf::Compression compression : every_compression) {
    for (const Imf::PixelType type : {Imf::FLOAT, Imf::HALF, Imf::UINT}) {
      for (const test::ExrStorage storage : every_storage) {
        test::ExrRecipe recipe;
        recipe.compression = compression;
        recipe.storage = storage;
        recipe.window = {{-5, -3}, {31, 40}};
        recipe.channels = {{"A", type}, {"B", type}, {"G", type}, {"R", type}, {"Z", Imf::FLOAT}, {"id", Imf::UINT}};
        EXPECT_TRUE(test::reads_as_openexr_reads(test::write_openexr(recipe))) << name_of(recipe);
      }
    }
  }
}

// The one part of a file flagged as of several parts, as OpenEXR's MultiPartOutputFile writes a
// part (its header naming it and its type) and with the chunk count and the chunks' part numbers
// such files have, under every compression and storage, and luminance and chroma in both line
// orders (the C++ reader reading each chunk where its table entry points): as OpenEXR's C++ reader
// reads it.
Bytes the_one_part_of_several(const test::ExrRecipe& recipe) {
  return test::put_together_as_the_one_part_of_several(test::take_apart(test::write_openexr_parts(recipe, 1)));
}

TEST(OpenExrDecoder, TheOnePartOfAMultiPartFileReadsAsOpenExrsCppReaderReadsIt) {
  for (const Imf::Compression compression : every_compression) {
    for (const test::ExrStorage storage : every_storage) {
      test::ExrRecipe recipe;
      recipe.compression = compression;
      recipe.storage = storage;
      recipe.window = {{-5, -3}, {31, 40}};
      recipe.channels = {{"A", Imf::HALF}, {"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}, {"Z"}};
      EXPECT_TRUE(test::reads_as_openexr_reads(the_one_part_of_several(recipe))) << name_of(recipe);
    }
    for (const Imf::LineOrder order : {Imf::INCREASING_Y, Imf::DECREASING_Y}) {
      test::ExrRecipe chroma;
      chroma.compression = compression;
      chroma.line_order = order;
      chroma.window = {{-4, -6}, {33, 41}};
      chroma.channels = {{"BY", Imf::HALF, 2, 2}, {"RY", Imf::HALF, 2, 2}, {"Y", Imf::HALF}};
      chroma.picture = test::ExrPicture::ramp;
      EXPECT_TRUE(test::reads_as_openexr_reads(the_one_part_of_several(chroma)))
          << name_of(chroma) << ", order " << order;
    }
  }
}

// Grey, grey with alpha, colour, a single colour channel or two, luminance and chroma with and
// without alpha, and lines stored bottom up.
TEST(OpenExrDecoder, SamplesAreOpenExrsCppReadersForEveryChannelSet) {
  const std::vector<std::vector<test::ExrChannel>> channel_sets = {
      {{"Y"}},
      {{"A", Imf::HALF}, {"Y", Imf::HALF}},
      {{"R"}},
      {{"G", Imf::HALF}},
      {{"B", Imf::UINT}},
      {{"B"}, {"R"}},
      {{"B"}, {"G"}, {"R"}},
      {{"A"}, {"B"}, {"G"}, {"R"}, {"Z"}},
  };
  for (const Imf::Compression compression : {Imf::NO_COMPRESSION, Imf::ZIP_COMPRESSION, Imf::PIZ_COMPRESSION,
                                             Imf::B44A_COMPRESSION, Imf::DWAA_COMPRESSION}) {
    for (const auto& channels : channel_sets) {
      for (const Imf::LineOrder order : {Imf::INCREASING_Y, Imf::DECREASING_Y}) {
        test::ExrRecipe recipe;
        recipe.compression = compression;
        recipe.channels = channels;
        recipe.window = {{3, -40}, {41, -2}};
        recipe.line_order = order;
        EXPECT_TRUE(test::reads_as_openexr_reads(test::write_openexr(recipe)))
            << name_of(recipe) << ", order " << order;
      }
    }
    for (const bool alpha : {false, true}) {
      for (const Imf::LineOrder order : {Imf::INCREASING_Y, Imf::DECREASING_Y}) {
        const Bytes bytes = test::write_luminance_chroma({{-8, 6}, {29, 45}}, compression, alpha, order);
        EXPECT_TRUE(test::reads_as_openexr_reads(bytes))
            << "luminance and chroma, compression " << compression << (alpha ? ", alpha" : "") << ", order " << order;
      }
    }
  }
}

// An image whose samples run through every half's bits in each half channel, from another start
// in each, and through the same bits twice over in each float channel; uncompressed or through
// zlib, lines `width` pixels wide.
Bytes every_half(const std::vector<test::ExrChannel>& channels, int width, Imf::Compression compression) {
  const int height = (1 << 16) / width + 1;
  const Imath::Box2i window({0, 0}, {width - 1, height - 1});
  Imf::Header header(window, window);
  header.compression() = compression;
  std::vector<std::vector<std::uint32_t>> planes;
  Imf::FrameBuffer frame;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const bool half = channels[c].type == Imf::HALF;
    auto& plane = planes.emplace_back(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < plane.size(); ++i) {
      const auto bits = static_cast<std::uint32_t>((i + c * 4099) & 0xFFFF);
      plane[i] = half ? bits : bits << 16 | bits;
    }
    header.channels().insert(channels[c].name, Imf::Channel(channels[c].type));
    frame.insert(channels[c].name, Imf::Slice::Make(channels[c].type, plane.data(), window, sizeof(std::uint32_t),
                                                    sizeof(std::uint32_t) * static_cast<std::size_t>(width)));
  }
  return test::write_scan_lines(header, frame);
}

// Every half, infinities and signalling NaNs among them, read into grey, grey with alpha, colour
// and colour with alpha, and beside float channels and a missing one, on lines of a few pixels
// more or less than a multiple of eight: bit for bit as OpenEXR's C++ reader reads it.
TEST(OpenExrDecoder, EveryHalfReadsAsOpenExrsCppReaderReadsItInEveryChannelSet) {
  const std::vector<std::vector<test::ExrChannel>> channel_sets = {
      {{"Y", Imf::HALF}},
      {{"A", Imf::HALF}, {"Y", Imf::HALF}},
      {{"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}},
      {{"A", Imf::HALF}, {"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}},
      {{"A", Imf::FLOAT}, {"B", Imf::HALF}, {"R", Imf::FLOAT}},
  };
  for (const auto& channels : channel_sets) {
    for (const int width : {8, 13, 259}) {
      for (const Imf::Compression compression : {Imf::NO_COMPRESSION, Imf::ZIP_COMPRESSION}) {
        test::ExrRecipe recipe;
        recipe.channels = channels;
        recipe.compression = compression;
        EXPECT_TRUE(test::reads_as_openexr_reads(every_half(channels, width, compression)))
            << name_of(recipe) << ", " << width << " pixels wide";
      }
    }
  }
}

// Chunks that OpenEXR stores as they are (noise, which zlib cannot shorten) between chunks it
// compresses (a constant), in both orders: each is read from the file where it lies, and every
// sample reads as OpenEXR's C++ reader reads it.
TEST(OpenExrDecoder, ChunksStoredUncompressedBesideCompressedOnesReadAsOpenExrReadsThem) {
  for (const bool noise_first : {true, false}) {
    constexpr int width = 61, height = 5 * 16;
    const Imath::Box2i window({0, 0}, {width - 1, height - 1});
    Imf::Header header(window, window);
    header.compression() = Imf::ZIP_COMPRESSION;
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const bool noise = (i / (std::size_t{width} * 3 * 16) % 2 == 0) == noise_first;
      state = state * 1664525u + 1013904223u;
      samples[i] = noise ? static_cast<std::uint16_t>(state >> 16) : std::uint16_t{0x3C00};
    }
    Imf::FrameBuffer frame;
    const char* names[] = {"B", "G", "R"};
    for (std::size_t c = 0; c < 3; ++c) {
      header.channels().insert(names[c], Imf::Channel(Imf::HALF));
      frame.insert(names[c], Imf::Slice::Make(Imf::HALF, samples.data() + c, window, 3 * sizeof(std::uint16_t),
                                              3 * sizeof(std::uint16_t) * width));
    }
    EXPECT_TRUE(test::reads_as_openexr_reads(test::write_scan_lines(header, frame)))
        << (noise_first ? "noise first" : "a constant first");
  }
}

// The hand-built files beside what every format's are held to: a bounded one declares not much
// more than it needs, and one that renders gives what OpenEXR's C++ reader gives.
TEST(OpenExrDecoder, HostileFilesDeclareTheirNeedAndRenderAsOpenExrReadsThem) {
  for (const test::HostileImage& image : test::hostile_openexr_images()) {
    if (image.outcome == test::HostileOutcome::bounded) {
      const auto info = image_codecs::inspect(image.bytes);
      ASSERT_TRUE(info) << image.name << ": " << info.error();
      EXPECT_LE(info->working_bytes, image.least_working_bytes + (64u << 20)) << image.name << ": declared far more";
    } else if (image.outcome == test::HostileOutcome::renders) {
      EXPECT_TRUE(test::reads_as_openexr_reads(image.bytes)) << image.name;
    }
  }
}

// A B44 or B44A chunk whose blocks do not take its data exactly, which OpenEXR's C++ reader
// refuses: a byte more or fewer after the first chunk of scan lines and of tiles, and the hand-built
// files (a chunk of one line stored as it is and cut by one byte, a tile of 0xFF bytes).
TEST(OpenExrDecoder, B44ChunksWhoseBlocksDoNotTakeTheirDataExactlyAreRefused) {
  std::vector<std::pair<std::string, Bytes>> cases;
  for (const Imf::Compression compression : {Imf::B44_COMPRESSION, Imf::B44A_COMPRESSION}) {
    for (const test::ExrStorage storage : {test::ExrStorage::scan_lines, test::ExrStorage::tiles}) {
      test::ExrRecipe recipe;
      recipe.compression = compression;
      recipe.storage = storage;
      recipe.channels = {{"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}, {"Z"}};
      const test::OpenExrAnatomy sound = test::take_apart(test::write_openexr(recipe));
      for (const bool longer : {true, false}) {
        test::OpenExrAnatomy anatomy = sound;
        Bytes& data = anatomy.chunks.front().data;
        if (longer) {
          data.push_back(0);
        } else {
          data.pop_back();
        }
        cases.emplace_back(name_of(recipe) + (longer ? ", a byte more" : ", a byte fewer"),
                           test::put_together(anatomy));
      }
    }
  }
  for (const test::HostileImage& image : test::hostile_openexr_images()) {
    if (image.name == "openexr-b44-one-line-chunk-cut-by-one.exr" ||
        image.name == "openexr-b44a-ripmap-tile-of-ff-bytes.exr") {
      cases.emplace_back(image.name, image.bytes);
    }
  }
  ASSERT_EQ(cases.size(), 10u) << "a hand-built file is missing";
  for (const auto& [name, bytes] : cases) {
    EXPECT_TRUE(test::reference_openexr_decode(bytes).empty()) << name << ": OpenEXR's C++ reader reads it";
    const auto decoded = image_codecs::decode(bytes);
    ASSERT_FALSE(decoded) << name;
    EXPECT_NE(decoded.error().find("B44 data"), std::string::npos) << name << ": " << decoded.error();
  }
}

// A PXR24 chunk whose zlib stream inflates to other than the bytes its lines take, which OpenEXR's
// C++ reader refuses: the first chunk's stream of one or five zero bytes more, or one byte fewer, of
// scan lines of float, half and unsigned channels (chunks of 16 lines and a shorter last one), of a
// chunk of one line, of tiles, of tiles of one line and beside a float channel sampled every third
// column and line; and the hand-built files. Each sound file reads as the C++ reader reads it.
TEST(OpenExrDecoder, Pxr24ChunksWhoseStreamsDoNotInflateToTheirLinesExactlyAreRefused) {
  const std::vector<test::ExrChannel> mixed = {{"B", Imf::HALF}, {"G", Imf::FLOAT}, {"R", Imf::UINT}};
  const auto recipe = [&](test::ExrStorage storage, Imath::Box2i window) {
    test::ExrRecipe made;
    made.compression = Imf::PXR24_COMPRESSION;
    made.storage = storage;
    made.window = window;
    made.channels = mixed;
    return made;
  };
  using enum test::ExrStorage;
  std::vector<test::ExrRecipe> recipes = {
      recipe(scan_lines, {{-5, -3}, {31, 40}}), recipe(scan_lines, {{0, 0}, {36, 0}}),
      recipe(tiles, {{-5, -3}, {31, 40}}),      recipe(tiles, {{0, 0}, {36, 4}}),
      recipe(scan_lines, {{0, -3}, {98, 41}}),
  };
  recipes[3].tile_width = 37;
  recipes[3].tile_height = 1;
  recipes[4].channels = {{"AO", Imf::FLOAT, 3, 3}, {"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}};

  std::vector<std::pair<std::string, Bytes>> cases;
  for (const test::ExrRecipe& made : recipes) {
    const Bytes sound = test::write_openexr(made);
    EXPECT_TRUE(test::reads_as_openexr_reads(sound)) << name_of(made);
    for (const int change : {1, 5, -1}) {
      test::OpenExrAnatomy anatomy = test::take_apart(sound);
      Bytes& data = anatomy.chunks.front().data;
      Bytes stream = test::zlib_inflated(data);
      if (change > 0) {
        stream.resize(stream.size() + static_cast<std::size_t>(change), 0);
      } else {
        stream.pop_back();
      }
      data = test::zlib_deflated(stream);
      const Imath::V2i size = made.window.size() + Imath::V2i(1, 1);
      cases.emplace_back(name_of(made) + ", " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                             ", its first chunk's stream inflating to " +
                             (change > 0 ? std::to_string(change) + " bytes more" : "a byte fewer"),
                         test::put_together(anatomy));
    }
  }
  for (const test::HostileImage& image : test::hostile_openexr_images()) {
    if (image.name.starts_with("openexr-pxr24-chunks-inflate-")) cases.emplace_back(image.name, image.bytes);
  }
  ASSERT_EQ(cases.size(), 3 * recipes.size() + 2) << "a hand-built file is missing";
  for (const auto& [name, bytes] : cases) {
    EXPECT_TRUE(test::reference_openexr_decode(bytes).empty()) << name << ": OpenEXR's C++ reader reads it";
    const auto decoded = image_codecs::decode(bytes);
    EXPECT_FALSE(decoded) << name << ": read";
    if (!decoded) {
      EXPECT_NE(decoded.error().find("PXR24 data"), std::string::npos) << name << ": " << decoded.error();
    }
  }
}

// A header that reads two ways gives no size: an "int" attribute longer than an int hides a
// second data window, which a reader taking four bytes and going on would read.
TEST(OpenExrDecoder, AnAttributeLongerThanItsTypeRefusesTheHeader) {
  for (const test::HostileImage& image : test::hostile_openexr_images()) {
    if (image.name != "openexr-int-attribute-hides-a-second-data-window.exr") continue;
    const auto info = image_codecs::inspect(image.bytes);
    ASSERT_FALSE(info);
    EXPECT_NE(info.error().find("hider"), std::string::npos) << info.error();
    return;
  }
  FAIL() << "the file is missing";
}

// What the core library holds while it reads every chunk, header and chunk table included, is
// within what inspection declared for every compression it decompresses, scan lines and tiles,
// and a limit below it refuses the image as needing more memory than declared, where the header
// takes the most too (chunks stored uncompressed are read where they lie).
TEST(OpenExrDecoder, DeclaredWorkingMemoryHoldsWhatTheCoreLibraryAllocates) {
  using namespace image_codecs::openexr;
  for (const Imf::Compression compression : every_compression) {
    if (compression == Imf::DWAA_COMPRESSION || compression == Imf::DWAB_COMPRESSION) continue;
    for (const test::ExrStorage storage : {test::ExrStorage::scan_lines, test::ExrStorage::tiles}) {
      test::ExrRecipe recipe;
      recipe.compression = compression;
      recipe.storage = storage;
      recipe.window = {{0, 0}, {1023, 99}};
      recipe.tile_width = recipe.tile_height = 64;
      recipe.channels = {{"B", Imf::HALF},  {"G", Imf::HALF}, {"R", Imf::HALF}, {"Z"},
                         {"id", Imf::UINT}, {"u", Imf::HALF}};
      const Bytes bytes = test::write_openexr(recipe);
      const auto info = image_codecs::inspect(bytes);
      ASSERT_TRUE(info) << name_of(recipe) << ": " << info.error();
      std::uint64_t peak = 0;
      for (const bool whole : {true, false}) {
        CoreReader reader(bytes, image_codecs::declared_working_memory(whole ? info->working_bytes : peak - 1));
        const auto layout = read_layout(reader, bytes);
        if (whole) {
          ASSERT_TRUE(layout) << name_of(recipe);
        }
        const auto refusal =
            layout ? read_chunks(reader, *layout, true, [](const Chunk&) {}) : std::optional(layout.error());
        if (whole) {
          EXPECT_FALSE(refusal) << name_of(recipe) << ": " << *refusal;
          peak = reader.peak_bytes();
          EXPECT_LE(peak, info->working_bytes) << name_of(recipe);
          // PIZ's decompressor holds its words, as many bytes as the decompressed chunk, beside the
          // library's buffers.
          const std::uint64_t beside = compression == Imf::PIZ_COMPRESSION ? layout->chunk_bytes() : 0;
          EXPECT_LE(info->working_bytes, 2 * (peak + beside) + (5u << 20)) << name_of(recipe);
        } else {
          ASSERT_TRUE(refusal) << name_of(recipe);
          EXPECT_EQ(*refusal, image_codecs::beyond_working_memory(image_codecs::ImageFormat::openexr, peak - 1));
        }
      }
    }
  }
}

// The hand-built DWAA and DWAB files that OpenEXR's C++ reader would fill in part from its
// buffers' earlier contents are refused by the check of their chunks' counters, not by anything
// else that could stop refusing them once the file is built otherwise.
TEST(OpenExrDecoder, DwaChunksThatWouldLeaveSamplesUnsetAreRefusedForIt) {
  int checked = 0;
  for (const test::HostileImage& image : test::hostile_openexr_images()) {
    if (!image.name.starts_with("openexr-dwa") || image.outcome != test::HostileOutcome::refused) continue;
    const auto decoded = image_codecs::decode(image.bytes);
    ASSERT_FALSE(decoded) << image.name;
    EXPECT_NE(decoded.error().find("which would leave samples unset"), std::string::npos)
        << image.name << ": " << decoded.error();
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// A sound DWA chunk's counters, rules and data changed one way each: refused where the C++ reader
// would leave samples unset or size its buffers by rules the declared memory does not count;
// read where it sets every sample.
TEST(OpenExrDecoder, DwaChunkCountersAreHeldToWhatTheirLinesTake) {
  using enum test::DwaChunkAnatomy::Counter;
  test::ExrRecipe recipe;
  recipe.compression = Imf::DWAA_COMPRESSION;
  recipe.window = {{0, 0}, {63, 63}};
  recipe.channels = {{"A", Imf::HALF}, {"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}, {"Z", Imf::HALF}};
  const Bytes sound = test::write_openexr(recipe);
  const auto changed = [&](const std::function<void(test::DwaChunkAnatomy&)>& change) {
    test::OpenExrAnatomy anatomy = test::take_apart(sound);
    for (test::OpenExrAnatomy::Chunk& chunk : anatomy.chunks) {
      test::DwaChunkAnatomy dwa = test::take_apart_dwa(chunk.data);
      change(dwa);
      chunk.data = test::put_together(dwa);
    }
    return test::put_together(anatomy);
  };
  // Version 2 rules of a chunk's own: R stored raw (its sixth byte: no colour set, raw, exact case, half).
  const Bytes own_rules = {8, 0, 'R', 0, 0x00, 1, 0, 0};
  const struct {
    const char* name;
    std::function<void(test::DwaChunkAnatomy&)> change;
    bool read;
  } cases[] = {
      {"unchanged", [](test::DwaChunkAnatomy&) {}, true},
      {"of an unknown version", [](test::DwaChunkAnatomy& c) { c.counters[version] = 3; }, false},
      {"with rules of its own", [&](test::DwaChunkAnatomy& c) { c.rules = own_rules; }, false},
      {"declaring raw data of another size", [](test::DwaChunkAnatomy& c) { c.counters[raw_uncompressed_size] -= 2; },
       false},
      {"holding its alpha's samples but not saying so",
       [](test::DwaChunkAnatomy& c) { c.counters[run_length_raw_size] = 0; }, false},
      {"with one DC coefficient uncounted", [](test::DwaChunkAnatomy& c) { --c.counters[dc_count]; }, false},
      {"with no AC coefficients",
       [](test::DwaChunkAnatomy& c) {
         c.ac.clear();
         c.counters[ac_compressed_size] = c.counters[ac_count] = 0;
       },
       false},
  };
  for (const auto& c : cases) {
    const Bytes bytes = changed(c.change);
    const auto decoded = image_codecs::decode(bytes);
    EXPECT_EQ(decoded.has_value(), c.read) << c.name << ": " << (decoded ? "read" : decoded.error());
    if (c.read) {
      EXPECT_TRUE(test::reads_as_openexr_reads(bytes)) << c.name;
    }
  }
}

// Images whose samples OpenEXR's C++ reader makes: blocks of lines in either order of lines, and
// tiles (of one level, mipmaps and ripmaps, whose other levels the checks do not read) laid in the
// file in their table's order, reversed, and from the middle on first. The C++ reader takes the
// table as it is and reads the chunks that were checked.
TEST(OpenExrDecoder, ChunksInEveryOrderOfTheFileReadThroughTheCppReader) {
  for (const Imf::Compression compression : {Imf::DWAA_COMPRESSION, Imf::DWAB_COMPRESSION}) {
    test::ExrRecipe recipe;
    recipe.compression = compression;
    recipe.window = {{-5, -3}, {70, 300}};
    recipe.channels = {{"A", Imf::HALF}, {"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}};
    for (const Imf::LineOrder order : {Imf::INCREASING_Y, Imf::DECREASING_Y}) {
      recipe.line_order = order;
      EXPECT_TRUE(test::reads_as_openexr_reads(test::write_openexr(recipe))) << name_of(recipe) << ", order " << order;
    }
    recipe.line_order = Imf::INCREASING_Y;
    for (const test::ExrStorage storage :
         {test::ExrStorage::tiles, test::ExrStorage::mipmaps, test::ExrStorage::ripmaps}) {
      recipe.storage = storage;
      const test::OpenExrAnatomy anatomy = test::take_apart(test::write_openexr(recipe));
      const std::size_t count = anatomy.chunks.size();
      std::vector<std::size_t> written(count), reversed(count), middle_first(count);
      for (std::size_t i = 0; i < count; ++i) {
        written[i] = i;
        reversed[i] = count - 1 - i;
        middle_first[i] = (i + count / 2) % count;
      }
      for (const auto& [order, name] : {std::pair{&written, "as written"}, std::pair{&reversed, "reversed"},
                                        std::pair{&middle_first, "middle first"}}) {
        EXPECT_TRUE(test::reads_as_openexr_reads(test::put_together(anatomy, *order)))
            << name_of(recipe) << ", " << name;
      }
    }
  }
  EXPECT_TRUE(test::reads_as_openexr_reads(
      test::write_luminance_chroma({{-8, 6}, {29, 95}}, Imf::ZIP_COMPRESSION, true, Imf::DECREASING_Y)));
}

// A chunk table that OpenEXR's C++ reader would rebuild from the chunks it finds in the file, or
// that it would read otherwise than the core library that checked the chunks, is refused before
// the C++ reader reads a chunk: the hand-built files that hide a damaged chunk behind one or lay
// one where the C++ reader reads on from the block before, and sound images whose entries are all
// 0, as a writer that never finished leaves them, or whose first entry points at a copy of the
// first chunk kept in a header attribute, before the chunks, which only the C++ reader would follow.
TEST(OpenExrDecoder, ChunkTablesTheLibrariesWouldReadOtherwiseAreRefused) {
  const auto expect_refused_for_the_table = [](const std::string& name, const Bytes& bytes) {
    const auto decoded = image_codecs::decode(bytes);
    ASSERT_FALSE(decoded) << name;
    EXPECT_TRUE(decoded.error().find("chunk offset table") != std::string::npos ||
                decoded.error().find("order of their lines") != std::string::npos)
        << name << ": " << decoded.error();
  };
  int hostile = 0;
  for (const test::HostileImage& image : test::hostile_openexr_images()) {
    if (!image.name.starts_with("openexr-chunk-")) continue;
    expect_refused_for_the_table(image.name, image.bytes);
    ++hostile;
  }
  EXPECT_EQ(hostile, 5);

  test::ExrRecipe lines;
  lines.compression = Imf::DWAA_COMPRESSION;
  lines.window = {{0, 0}, {63, 95}};
  test::ExrRecipe tiles = lines;
  tiles.storage = test::ExrStorage::tiles;
  const std::pair<const char*, Bytes> images[] = {
      {"DWAA scan lines", test::write_openexr(lines)},
      {"DWAA tiles", test::write_openexr(tiles)},
      {"luminance and chroma, ZIP", test::write_luminance_chroma({{0, 0}, {15, 47}}, Imf::ZIP_COMPRESSION, false)},
  };
  for (const auto& [name, bytes] : images) {
    const test::OpenExrAnatomy anatomy = test::take_apart(bytes);
    Bytes zeros = bytes;
    for (std::size_t i = 0; i < anatomy.chunks.size(); ++i) test::set_table_entry(zeros, anatomy, i, 0);
    expect_refused_for_the_table(std::string(name) + ", every entry 0", zeros);

    test::OpenExrAnatomy copied = anatomy;
    const test::OpenExrAnatomy::Chunk& first = anatomy.chunks.front();
    Bytes copy;
    for (const std::int32_t place : first.place) test::append_le32(copy, static_cast<std::uint32_t>(place));
    test::append_le32(copy, static_cast<std::uint32_t>(first.data.size()));
    copy.insert(copy.end(), first.data.begin(), first.data.end());
    copied.add_attribute("copy", "string", static_cast<std::uint32_t>(copy.size()), copy);
    Bytes pointing_at_the_copy = test::put_together(copied);
    test::set_table_entry(pointing_at_the_copy, copied, 0, copied.header.size() - 1 - copy.size());
    expect_refused_for_the_table(std::string(name) + ", the first entry at a copy in the header", pointing_at_the_copy);
    EXPECT_TRUE(test::reads_as_openexr_reads(bytes)) << name;
  }
}

// Sizes of chunks and working memory that 64 bits cannot hold are the largest figure, which no
// budget takes, never a product wrapped round to a small one.
TEST(OpenExrDecoder, ChunkAndWorkingMemoryFiguresSaturate) {
  using namespace image_codecs::openexr;
  Layout layout;
  layout.window = {{0, 0}, {INT_MAX - 1, INT_MAX - 1}};
  layout.chunk_width = layout.chunk_height = INT_MAX;
  layout.declared_chunk_width = layout.declared_chunk_height = INT_MAX;
  layout.channels.assign(8, ChannelLayout{"R", EXR_PIXEL_FLOAT, 1, 1});
  for (const bool tiled : {false, true}) {
    for (const exr_compression_t compression : {EXR_COMPRESSION_ZIP, EXR_COMPRESSION_DWAB}) {
      for (const SampleSource source : {SampleSource::core_chunks, SampleSource::library_channels}) {
        layout.tiled = tiled;
        layout.compression = compression;
        layout.source = source;
        EXPECT_EQ(layout.chunk_bytes(), UINT64_MAX);
        EXPECT_EQ(working_bytes(layout, 1000), UINT64_MAX)
            << (tiled ? "tiles" : "scan lines") << ", compression " << compression;
      }
    }
  }
}

// Decodes with the process's address space held to 1.5 GB, and exits with 0 when the refusal is
// `expected`.
void exit_with_refusal_within_address_space(const Bytes& bytes, const image_codecs::ImageInfo& info,
                                            const std::string& expected) {
  const rlim_t most = rlim_t{1536} << 20;
  const rlimit limit{most, most};
  setrlimit(RLIMIT_AS, &limit);
  const auto decoded = image_codecs::decode(bytes, info);
  std::exit(!decoded && decoded.error() == expected ? 0 : 1);
}

// An allocation of OpenEXR's C++ reader that the machine refuses, within the working memory the
// header declares, is the machine's shortage, not damage in the file: both the reader's own
// buffers and its DWA decompressor's, in a child process whose address space is held to 1.5 GB.
TEST(OpenExrDecoder, AnAllocationTheMachineRefusesToTheCppReaderIsOutOfMemory) {
  if (test::sanitized_allocator) {
    GTEST_SKIP() << "a sanitizer's allocator maps its own memory and fails outright under a capped address space";
  }
  for (const test::HostileImage& image : test::hostile_openexr_images()) {
    if (image.name != "openexr-dwab-100-raw-channels-16384-wide.exr" &&
        image.name != "openexr-dwaa-16x16-in-one-8192-tile.exr") {
      continue;
    }
    const auto info = image_codecs::inspect(image.bytes);
    ASSERT_TRUE(info) << image.name;
    const std::string expected = image_codecs::out_of_memory(image_codecs::ImageFormat::openexr, info->working_bytes);
    EXPECT_EXIT(exit_with_refusal_within_address_space(image.bytes, *info, expected), ::testing::ExitedWithCode(0), "")
        << image.name;
  }
}

}  // namespace
}  // namespace morvalen
