/*
 * Tests TextureInput's loading paths on the GPU fixture's queue, mostly by checking the texel
 * bytes that `stored` reads back from the texture. Images are encoded in memory with OpenCV: a
 * synthetic 3 × 2 Picture in PNG, plus JPEG, TIFF, OpenEXR and BMP. The expected texels are
 * derived from the same Picture the PNG was built from. Error values are checked by number: 400
 * for bytes that cannot be decoded or that claim too large a size, 300 for unsupported depths,
 * channel counts or formats, and 503 for raw data that is too short. The raw-data and stream tests
 * also show that a failed load keeps the texture that was already loaded.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <ios>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <vector>

#include "GpuFixture.h"
#include "gpu/ImageDecoding.h"
#include "gpu/TextureInput.h"
#include "shaders/runtime/Half.h"
#include "support/PngHeader.h"

namespace morvalen {
namespace {

using TextureInputTest = test::GpuTest;

// A 3 × 2 image of 8- or 16-bit elements with 1, 3 or 4 channels; the logical channels of pixel
// p are red, green, blue, alpha = base(p) + 0, 1, 2, 3 (grey is red), stored in the order the
// image library expects (BGR, BGRA).
struct Picture {
  // Only 8 or 16 is used; any other value takes the 16-bit branches of base, max and png.
  int bits;
  int channels;

  static constexpr int width = 3;
  static constexpr int height = 2;

  // Each logical value stays below max(). For 8 bits, p = 0..5 gives bases 10, 50 … 210, so the
  // largest is 213. For 16 bits the largest base is 46234, plus 3 for alpha.
  int base(int p) const { return bits == 8 ? 40 * p + 10 : 9000 * p + 1234; }
  int logical(int p, int c) const { return base(p) + c; }
  // Used as the alpha of images without an alpha channel, which decode as opaque.
  int max() const { return bits == 8 ? 255 : 65535; }

  std::vector<std::uint8_t> png() const {
    // Rows are height, columns width, matching the layout of the texture read back later.
    cv::Mat mat(height, width, CV_MAKETYPE(bits == 8 ? CV_8U : CV_16U, channels));
    for (int p = 0; p < width * height; ++p) {
      for (int c = 0; c < channels; ++c) {
        // Stored channel c holds logical channel: grey 0; BGR(A) 2, 1, 0, 3.
        const int from = channels == 1 ? 0 : (c < 3 ? 2 - c : 3);
        const int value = logical(p, from);
        if (bits == 8) {
          // Pixel p sits at row p / width and column p % width. For example, p = 4 is row 1,
          // column 1, at element 1 * channels + c of that row.
          mat.ptr<std::uint8_t>(p / width)[(p % width) * channels + c] = static_cast<std::uint8_t>(value);
        } else {
          mat.ptr<std::uint16_t>(p / width)[(p % width) * channels + c] = static_cast<std::uint16_t>(value);
        }
      }
    }
    std::vector<std::uint8_t> bytes;
    // EXPECT rather than ASSERT, because gtest's fatal assertions may only be used in functions
    // that return void.
    EXPECT_TRUE(cv::imencode(".png", mat, bytes));
    return bytes;
  }

  // Red, green, blue, alpha of pixel p as decoded, before scaling.
  std::array<double, 4> rgba(int p) const {
    // Grey is repeated into red, green and blue.
    if (channels == 1) return {double(logical(p, 0)), double(logical(p, 0)), double(logical(p, 0)), double(max())};
    return {double(logical(p, 0)), double(logical(p, 1)), double(logical(p, 2)),
            channels == 4 ? double(logical(p, 3)) : double(max())};
  }
};

// Reinterprets texture bytes as elements of T. Trailing bytes that do not fill a whole T are
// dropped, and memcpy avoids reading the byte buffer through a T pointer.
template <typename T>
std::vector<T> elements_of(const std::vector<std::byte>& bytes) {
  std::vector<T> result(bytes.size() / sizeof(T));
  std::memcpy(result.data(), bytes.data(), result.size() * sizeof(T));
  return result;
}

// Every combination of 2 depths, 3 channel counts and 3 texture formats, so 18 loads, all from
// in-memory PNGs.
TEST_F(TextureInputTest, PngRoundTripsForEveryDepthChannelCountAndFormat) {
  for (const int bits : {8, 16}) {
    for (const int channels : {1, 3, 4}) {
      const Picture picture{bits, channels};
      const auto png = picture.png();
      for (const auto format : {TextureDesc::rgba8, TextureDesc::rgba16uint, TextureDesc::rgba32float}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels, format " << format);
        TextureInput input(queue(), format);
        // The returned Error is false on success.
        ASSERT_FALSE(input.load_from_image(png));
        const auto& texture = input.get_texture();
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->get_width(), 3u);
        EXPECT_EQ(texture->get_height(), 2u);
        EXPECT_EQ(texture->get_pixel_format(), format);
        const auto stored_bytes = stored(*texture);
        for (int p = 0; p < Picture::width * Picture::height; ++p) {
          const auto rgba = picture.rgba(p);
          for (int c = 0; c < 4; ++c) {
            const double v = rgba[static_cast<std::size_t>(c)];
            // Every format stores four components per texel, so component c of pixel p is element
            // p * 4 + c.
            const std::size_t at = static_cast<std::size_t>(p * 4 + c);
            if (format == TextureDesc::rgba8) {
              // 16-bit values are divided by 256 and rounded, then capped. Logical 46237 becomes
              // 181. Opaque alpha 65535 rounds to 256 and is held at 255.
              const double expected = bits == 8 ? v : std::min(255.0, std::round(v / 256));
              EXPECT_EQ(elements_of<std::uint8_t>(stored_bytes)[at], expected) << p << "," << c;
            } else if (format == TextureDesc::rgba16uint) {
              // 8-bit values are shifted up by 8 bits, so 255 becomes 65280, not 65535.
              EXPECT_EQ(elements_of<std::uint16_t>(stored_bytes)[at], bits == 8 ? v * 256 : v) << p << "," << c;
            } else {
              // Floats are value over 256 or 65536, so full 8-bit white is 255/256, never 1.0.
              EXPECT_EQ(elements_of<float>(stored_bytes)[at], static_cast<float>(bits == 8 ? v / 256 : v / 65536))
                  << p << "," << c;
            }
          }
        }
      }
    }
  }
}

TEST_F(TextureInputTest, FloatScalingUsesPowersOfTwo) {
  // One white 8-bit pixel without alpha: 255/256 in every component.
  const cv::Mat white(1, 1, CV_8UC3, cv::Scalar(255, 255, 255));
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(cv::imencode(".png", white, png));
  std::vector<std::uint8_t> out;
  std::size_t width = 0, height = 0, channels = 0;
  // The static form takes the format as an argument. A 1 × 1 texel of four floats is 16 bytes.
  ASSERT_FALSE(TextureInput::image_to_data(png, TextureDesc::rgba32float, out, width, height, channels));
  ASSERT_EQ(out.size(), 16u);
  float texel[4];
  std::memcpy(texel, out.data(), 16);
  // 0.99609375 is 255/256, which is exact in float.
  for (const float v : texel) EXPECT_EQ(v, 0.99609375f);

  // Half-float textures hold the same values.
  TextureInput half(queue(), TextureDesc::rgba16float);
  ASSERT_FALSE(half.load_from_image(png));
  for (const auto h : elements_of<std::uint16_t>(stored(*half.get_texture()))) {
    EXPECT_EQ(shaders::half_to_float(h), 0.99609375f);
  }
}

// Sizes are width × height × 4 components × component size. For the 3 × 2 picture: rgba8 is 6 × 4
// = 24, rgba16uint is 48, rgba32float is 96.
TEST_F(TextureInputTest, ImageToDataSizesAndFailures) {
  const auto png = Picture{8, 4}.png();
  struct Case {
    TextureDesc::PixelFormat format;
    std::size_t bytes;
  };
  for (const Case c :
       {Case{TextureDesc::rgba8, 24}, Case{TextureDesc::rgba16uint, 48}, Case{TextureDesc::rgba32float, 96}}) {
    std::vector<std::uint8_t> out;
    std::size_t width = 0, height = 0, channels = 0;
    ASSERT_FALSE(TextureInput::image_to_data(png, c.format, out, width, height, channels));
    EXPECT_EQ(out.size(), c.bytes);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    // channels reports the decoded image's own count (4 here), not the texture's four components.
    EXPECT_EQ(channels, 4u);
  }
  // The input's own format serves the virtual form.
  TextureInput input(queue(), TextureDesc::rgba8);
  std::vector<std::uint8_t> out;
  std::size_t width = 0, height = 0, channels = 0;
  // The member form takes the format given to the constructor.
  ASSERT_FALSE(input.image_to_data(png, out, width, height, channels));
  EXPECT_EQ(out.size(), 24u);

  // Bytes that are no image, an image of a format that is not read, and no bytes at all: code
  // 400, `out` untouched, sizes 0.
  std::vector<std::uint8_t> bitmap;
  // BMP is a valid image, but not one of the formats accepted here.
  ASSERT_TRUE(cv::imencode(".bmp", cv::Mat(2, 3, CV_8UC3, cv::Scalar::all(9)), bitmap));
  for (const auto& bad : {std::vector<std::uint8_t>{1, 2, 3, 4, 5}, bitmap, std::vector<std::uint8_t>{}}) {
    // Prefilled so the check below can show that a failure leaves `out` as it was.
    std::vector<std::uint8_t> kept = {7, 7};
    // Set to 9 so that a reset to 0 on failure can be observed.
    width = height = channels = 9;
    const Error error = TextureInput::image_to_data(bad, TextureDesc::rgba8, kept, width, height, channels);
    EXPECT_EQ(error.value(), 400);
    EXPECT_EQ(error.message(), "Morvalen error: Image cannot be decoded: the data is no PNG, JPEG, TIFF or OpenEXR image");
    EXPECT_EQ(kept, (std::vector<std::uint8_t>{7, 7}));
    EXPECT_EQ(width + height + channels, 0u);
  }
}

// The still formats beside PNG decode as PNG does; their values are checked through PNG above.
TEST_F(TextureInputTest, JpegTiffAndOpenExrImagesLoad) {
  struct Case {
    const char* extension;
    int type;
  };
  for (const Case c : {Case{".jpg", CV_8UC3}, Case{".tif", CV_16UC4}, Case{".exr", CV_32FC3}}) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(cv::imencode(c.extension, cv::Mat(5, 7, c.type, cv::Scalar::all(0.5)), bytes)) << c.extension;
    TextureInput input(queue(), TextureDesc::rgba32float);
    ASSERT_FALSE(input.load_from_image(bytes)) << c.extension;
    EXPECT_EQ(std::pair(input.get_texture()->get_width(), input.get_texture()->get_height()),
              std::pair(std::size_t{7}, std::size_t{5}))
        << c.extension;
  }
}

// What the header claims is refused before anything is decoded: the claimed images would need up
// to gigabytes, while each file holds only a few pixels.
TEST_F(TextureInputTest, ImagesBeyondTheTextureLimitsAreRefusedByTheirHeader) {
  // Both load paths must give exactly this message.
  const std::string limit = "GPU runtime error: image size limit. \r\n";
  // Each pair puts at least one side beyond the fixture device's limit; the last two pairs exceed
  // only one side.
  for (const auto& [width, height] : {std::pair(20000u, 20000u), std::pair(16385u, 1u), std::pair(1u, 16385u)}) {
    TextureInput input(queue(), TextureDesc::rgba32float);
    // png_claiming gives a real 3 × 2 PNG a header that claims the larger size.
    const Error loaded = input.load_from_image(test::png_claiming(Picture{8, 3}.png(), width, height));
    EXPECT_EQ(loaded.value(), 400) << width << " x " << height;
    EXPECT_EQ(loaded.message(), limit) << width << " x " << height;
    // The refusal leaves no texture.
    EXPECT_FALSE(input.get_texture());
    std::vector<std::uint8_t> out = {7};
    std::size_t w = 9, h = 9, channels = 9;
    const Error decoded = TextureInput::image_to_data(test::png_claiming(Picture{8, 3}.png(), width, height),
                                                      TextureDesc::rgba8, out, w, h, channels);
    EXPECT_EQ(decoded.message(), limit) << width << " x " << height;
    // The static form also leaves `out` as it was when refusing.
    EXPECT_EQ(out, std::vector<std::uint8_t>{7});
  }

  // A device of smaller textures refuses by its own limits.
  const auto small = test::attach_device({.families = {}});
  gpu_device_cache cache_of_small;
  // A separate cache lends a queue of that device, found by its registry id.
  const CommandQueueLease small_queue = cache_of_small.borrow_command_queue(small->registry_id());
  std::vector<std::uint8_t> wide;
  // One row of 8193 columns. The small device refuses this width; the fixture's device loads it.
  ASSERT_TRUE(cv::imencode(".png", cv::Mat(1, 8193, CV_8UC3, cv::Scalar::all(9)), wide));
  EXPECT_EQ(TextureInput(small_queue.get(), TextureDesc::rgba8).load_from_image(wide).message(), limit);
  TextureInput large(queue(), TextureDesc::rgba8);
  ASSERT_FALSE(large.load_from_image(wide));
  EXPECT_EQ(large.get_texture()->get_width(), 8193u);
}

TEST_F(TextureInputTest, UnsupportedDepthsChannelsAndFormats) {
  struct Case {
    int type;
    const char* message;
  };
  // Two channels and five channels are refused for their channel count; signed 16-bit is refused
  // for its depth.
  const Case cases[] = {{CV_8UC2, "Morvalen error: Image channels depth is not supported"},
                        {CV_16UC(5), "Morvalen error: Image channels depth is not supported"},
                        {CV_16SC3, "Morvalen error: Image pixel depth is not supported"}};
  for (const Case& c : cases) {
    cv::Mat mat = cv::Mat::zeros(2, 2, c.type);
    // Calls the decoded-matrix step directly, so only the conversion's checks are exercised.
    const Error error = impl::load_from_image_data_to_buffer(mat, TextureDesc::rgba32float);
    EXPECT_EQ(error.value(), 300);
    EXPECT_EQ(error.message(), c.message);
  }

  // An rgba32uint target cannot take images: code 300 and no texture.
  TextureInput integers(queue(), TextureDesc::rgba32uint);
  EXPECT_EQ(integers.load_from_image(Picture{8, 3}.png()).value(), 300);
  EXPECT_FALSE(integers.get_texture());

  TextureInput input(queue(), TextureDesc::rgba32float);
  // Given a pointer to the input object itself instead of a native image, it refuses with 300.
  const Error native = input.load_from_native_image(&input);
  EXPECT_EQ(native.value(), 300);
}

TEST_F(TextureInputTest, RawDataTypesAndLengths) {
  TextureInput input(queue(), TextureDesc::rgba32float);
  struct Case {
    std::size_t width, height, depth;
    TextureDesc::Type type;
  };
  // Depth above 1 gives a 3D texture; height 1 with depth 1 gives 1D; otherwise 2D.
  for (const Case c : {Case{8, 1, 1, TextureDesc::type_1d}, Case{8, 1, 2, TextureDesc::type_3d},
                       Case{4, 2, 1, TextureDesc::type_2d}}) {
    // Four floats per texel, numbered 0, 1, 2 … so the read-back must match element by element.
    std::vector<float> data(c.width * c.height * c.depth * 4);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i);
    ASSERT_FALSE(input.load_from_data(data, c.width, c.height, c.depth));
    EXPECT_EQ(input.get_texture()->get_type(), c.type);
    EXPECT_EQ(elements_of<float>(stored(*input.get_texture())), data);
  }
  // Kept so later failed loads can be shown to leave this same texture.
  const auto loaded = input.get_texture();

  // Short data is refused and the texture stays.
  const Error short_data = input.load_from_data(std::vector<float>(4 * 4 * 4 - 1), 4, 4);
  EXPECT_EQ(short_data.value(), 503);
  EXPECT_EQ(input.get_texture(), loaded);
  TextureInput bytes(queue(), TextureDesc::rgba8);
  // A 4 × 2 rgba8 load needs 32 bytes; 31 are given. No texture existed before, and none is
  // created.
  EXPECT_EQ(bytes.load_from_data(std::vector<std::uint8_t>(4 * 2 * 4 - 1), 4, 2).value(), 503);
  EXPECT_FALSE(bytes.get_texture());
  // Sizes whose byte count overflows are refused, not wrapped round.
  EXPECT_EQ(input.load_from_data(std::vector<float>(16), std::size_t{1} << 40, std::size_t{1} << 40, 1).value(), 503);

  // A size alone: code 300, nothing loaded.
  EXPECT_EQ(input.load_from_data(std::vector<float>(4096), 1024).value(), 300);
  EXPECT_EQ(input.load_from_data(static_cast<float*>(nullptr), 1024).value(), 300);
  EXPECT_EQ(input.get_texture(), loaded);

  // Raw bytes are taken as texels of the input's format; the pointer form too.
  const std::vector<std::uint8_t> texels = {1, 2, 3, 4, 250, 251, 252, 253};
  // 8 bytes make 2 rgba8 texels, stored unchanged.
  ASSERT_FALSE(bytes.load_from_data(texels, 2, 1));
  EXPECT_EQ(elements_of<std::uint8_t>(stored(*bytes.get_texture())), texels);
  std::vector<float> floats(2 * 2 * 4, 0.5f);
  // The pointer form reads 2 × 2 × 4 floats from the pointer.
  ASSERT_FALSE(input.load_from_data(floats.data(), 2, 2));
  EXPECT_EQ(elements_of<float>(stored(*input.get_texture())), floats);
}

TEST_F(TextureInputTest, StreamsLoadOrThrow) {
  TextureInput input(queue(), TextureDesc::rgba8);
  const auto png = Picture{8, 3}.png();
  // The PNG bytes become the stream's contents.
  std::istringstream good(std::string(png.begin(), png.end()));
  // Extraction loads the image into the input.
  good >> input;
  ASSERT_TRUE(input.get_texture());
  EXPECT_EQ(input.get_texture()->get_width(), 3u);

  std::istringstream bad("not an image");
  try {
    bad >> input;
    FAIL() << "nothing thrown";
  } catch (const std::ios_base::failure& e) {
    // A failed extraction throws ios_base::failure with io_errc::stream instead of only setting
    // the stream's state.
    EXPECT_EQ(e.code(), std::io_errc::stream);
  }
  // The earlier 3-pixel-wide texture survives the failed load.
  EXPECT_EQ(input.get_texture()->get_width(), 3u);

  // An image that cannot be decoded through the byte-pointer form.
  EXPECT_EQ(input.load_from_image(png.data(), png.size() / 2).value(), 400);
}

}  // namespace
}  // namespace morvalen
