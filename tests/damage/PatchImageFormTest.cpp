#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "ExpectedPatchImages.h"

namespace morvalen::test {
namespace {

std::uint32_t crc32(std::span<const unsigned char> bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (const unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint32_t big_endian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct Chunk {
  std::string type;
  std::span<const unsigned char> data;
};

// Splits a PNG file into its chunks. Returns a description of the first fault, or an empty
// string when the signature, every length and every CRC are right and nothing follows IEND.
std::string read_chunks(std::span<const unsigned char> png, std::vector<Chunk>& chunks) {
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 8 || !std::equal(kSignature, kSignature + 8, png.begin())) return "no PNG signature";
  std::size_t at = 8;
  while (at < png.size()) {
    if (png.size() - at < 12) return "truncated chunk header";
    const std::size_t length = big_endian(&png[at]);
    if (png.size() - at - 12 < length) return "chunk runs past the end";
    const auto typed = png.subspan(at + 4, 4 + length);
    const std::string type(typed.begin(), typed.begin() + 4);
    if (big_endian(&png[at + 8 + length]) != crc32(typed)) return "bad CRC in " + type;
    chunks.push_back({type, typed.subspan(4)});
    at += 12 + length;
    if (type == "IEND") break;
  }
  if (chunks.empty() || chunks.back().type != "IEND") return "no IEND";
  if (at != png.size()) return "bytes after IEND";
  return {};
}

TEST(PatchImageForm, ChunksHeaderAndDecodedSize) {
  const std::vector<std::string> expected_types{"IHDR", "tEXt", "IDAT", "IEND"};
  for (const ExpectedSet& set : expected_sets()) {
    for (std::size_t k = 0; k < set.items.size(); ++k) {
      const ExpectedItem& item = set.items[k];
      SCOPED_TRACE(item.name);
      const auto& png = (*set.table)[k];

      std::vector<Chunk> chunks;
      ASSERT_EQ(read_chunks(png, chunks), "");
      std::vector<std::string> types;
      for (const Chunk& c : chunks) types.push_back(c.type);
      ASSERT_EQ(types, expected_types);

      const auto header = chunks[0].data;
      ASSERT_EQ(header.size(), 13u);
      EXPECT_EQ(big_endian(&header[0]), static_cast<std::uint32_t>(item.width));
      EXPECT_EQ(big_endian(&header[4]), static_cast<std::uint32_t>(item.height));
      // Bit depth 8, colour type 2 (RGB), deflate, standard filters, not interlaced.
      EXPECT_EQ(std::vector<unsigned char>(header.begin() + 8, header.end()),
                (std::vector<unsigned char>{8, 2, 0, 0, 0}));
      const std::string text(chunks[1].data.begin(), chunks[1].data.end());
      EXPECT_EQ(text.substr(0, 9), std::string("Software\0", 9));
      EXPECT_TRUE(chunks[3].data.empty());

      const cv::Mat image =
          cv::imdecode(cv::Mat(1, static_cast<int>(png.size()), CV_8UC1, const_cast<unsigned char*>(png.data())),
                       cv::IMREAD_UNCHANGED);
      ASSERT_FALSE(image.empty());
      EXPECT_EQ(image.type(), CV_8UC3);
      EXPECT_EQ(image.cols, item.width);
      EXPECT_EQ(image.rows, item.height);
    }
  }
}

// Grey light shapes on pure black: R = G = B, the brightest pixel 200 or more, a black share of
// at least 42 percent in every image and of 90 to 98 percent on average over each group; a
// scratch crosses most of the image's height while touching few of its columns.
TEST(PatchImageForm, GreyStrokesOnBlack) {
  struct GroupShare {
    double black = 0.0;
    int images = 0;
  };
  std::map<std::string, GroupShare> groups;
  for (const ExpectedSet& set : expected_sets()) {
    for (std::size_t k = 0; k < set.items.size(); ++k) {
      const ExpectedItem& item = set.items[k];
      SCOPED_TRACE(item.name);
      const auto& png = (*set.table)[k];
      const cv::Mat image =
          cv::imdecode(cv::Mat(1, static_cast<int>(png.size()), CV_8UC1, const_cast<unsigned char*>(png.data())),
                       cv::IMREAD_UNCHANGED);
      ASSERT_EQ(image.type(), CV_8UC3);

      int black = 0;
      int brightest = 0;
      int coloured = 0;
      std::vector<bool> lit_rows(image.rows), lit_columns(image.cols);
      for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
          const auto p = image.at<cv::Vec3b>(y, x);
          if (p[0] != p[1] || p[1] != p[2]) ++coloured;
          brightest = std::max<int>(brightest, p[0]);
          if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
            ++black;
          } else {
            lit_rows[y] = lit_columns[x] = true;
          }
        }
      }
      const double pixels = static_cast<double>(image.total());
      EXPECT_EQ(coloured, 0);
      EXPECT_GE(brightest, 200);
      EXPECT_GE(black / pixels, 0.42);
      GroupShare& share = groups[set.name + " " + item.group];
      share.black += black / pixels;
      ++share.images;

      if (set.name == "scratches") {
        EXPECT_GE(std::ranges::count(lit_rows, true), image.rows * 3 / 4);
        EXPECT_LE(std::ranges::count(lit_columns, true), image.cols * 35 / 100);
      }
    }
  }
  EXPECT_EQ(groups.size(), 11u);
  for (const auto& [group, share] : groups) {
    SCOPED_TRACE(group);
    const double average = share.black / share.images;
    EXPECT_GE(average, 0.90);
    EXPECT_LE(average, 0.98);
  }
}

// A hair may curve, cross itself or end in a curl, but none closes into a ring: a ring's lit
// pixels all lie at one distance from their centre of brightness. The spread of those distances
// against their mean is at least 0.15 for every hair whose mean distance is a tenth of its image.
TEST(PatchImageForm, NoHairIsARing) {
  for (const ExpectedSet& set : expected_sets()) {
    if (set.name != "hairs") continue;
    for (std::size_t k = 0; k < set.items.size(); ++k) {
      SCOPED_TRACE(set.items[k].name);
      const auto& png = (*set.table)[k];
      const cv::Mat image =
          cv::imdecode(cv::Mat(1, static_cast<int>(png.size()), CV_8UC1, const_cast<unsigned char*>(png.data())),
                       cv::IMREAD_GRAYSCALE);
      ASSERT_FALSE(image.empty());
      double weight = 0.0, sum_x = 0.0, sum_y = 0.0;
      for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
          const double v = image.at<unsigned char>(y, x);
          weight += v;
          sum_x += v * x;
          sum_y += v * y;
        }
      }
      ASSERT_GT(weight, 0.0);
      const double cx = sum_x / weight;
      const double cy = sum_y / weight;
      double mean = 0.0, square = 0.0;
      for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
          const double v = image.at<unsigned char>(y, x);
          const double d = std::hypot(x - cx, y - cy);
          mean += v * d;
          square += v * d * d;
        }
      }
      mean /= weight;
      const double spread = std::sqrt(std::max(0.0, square / weight - mean * mean));
      if (mean > 0.1 * image.cols) {
        EXPECT_GE(spread / mean, 0.15);
      }
    }
  }
}

}  // namespace
}  // namespace morvalen::test
