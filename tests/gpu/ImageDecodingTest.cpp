#include <gtest/gtest.h>

#include <array>
#include <new>
#include <opencv2/core.hpp>
#include <string>

#include "gpu/ImageDecoding.h"

namespace morvalen {
namespace {

constexpr TextureDesc::PixelFormat targets[] = {TextureDesc::rgba8, TextureDesc::rgba16uint, TextureDesc::rgba32float};
constexpr int target_types[] = {CV_8UC4, CV_16UC4, CV_32FC4};

// Four stored sample values of a depth, what each becomes in rgba8, rgba16uint and rgba32float,
// and the alpha that grey and BGR images take in each.
struct DepthCase {
  const char* name;
  int depth;
  std::array<double, 4> stored;
  std::array<std::array<double, 4>, 3> converted;
  std::array<double, 3> opaque;
};

// Every element depth a decoder gives but 16-bit signed (refused): the values of 8 and 16 bits unsigned and
// of 32-bit float are those the conversion has always given.
const DepthCase depth_cases[] = {
    {"8-bit",
     CV_8U,
     {0, 1, 128, 255},
     {{{0, 1, 128, 255}, {0, 256, 32768, 65280}, {0, 1.0 / 256, 0.5, 255.0 / 256}}},
     {255, 65280, 255.0 / 256}},
    {"8-bit signed",
     CV_8S,
     {-128, -1, 1, 127},
     {{{0, 0, 1, 127}, {0, 0, 256, 32512}, {-0.5, -1.0 / 256, 1.0 / 256, 127.0 / 256}}},
     {255, 65280, 255.0 / 256}},
    {"16-bit",
     CV_16U,
     {0, 255, 32768, 65535},
     {{{0, 1, 128, 255}, {0, 255, 32768, 65535}, {0, 255.0 / 65536, 0.5, 65535.0 / 65536}}},
     {255, 65535, 65535.0 / 65536}},
    {"32-bit integer",
     CV_32S,
     {-65536, 65536, 8388608, 16777215},
     {{{0, 1, 128, 255}, {0, 256, 32768, 65535}, {-1.0 / 256, 1.0 / 256, 0.5, 16777215.0 / 16777216}}},
     {255, 65535, 16777215.0 / 16777216}},
    {"32-bit float",
     CV_32F,
     {-0.5, 0.25, 1.0, 2.0},
     {{{0, 64, 255, 255}, {0, 16384, 65535, 65535}, {-0.5, 0.25, 1.0, 2.0}}},
     {255, 65535, 1.0}},
    {"64-bit float",
     CV_64F,
     {-0.5, 0.25, 1.0, 2.0},
     {{{0, 64, 255, 255}, {0, 16384, 65535, 65535}, {-0.5, 0.25, 1.0, 2.0}}},
     {255, 65535, 1.0}},
    {"16-bit float",
     CV_16F,
     {-0.5, 0.25, 1.0, 2.0},
     {{{0, 64, 255, 255}, {0, 16384, 65535, 65535}, {-0.5, 0.25, 1.0, 2.0}}},
     {255, 65535, 1.0}},
};

// A row of four pixels whose stored channel c of pixel p holds stored sample (p + c) % 4.
cv::Mat stored_row(const DepthCase& c, int channels) {
  cv::Mat values(1, 4, CV_64FC(channels));
  for (int p = 0; p < 4; ++p) {
    for (int channel = 0; channel < channels; ++channel) {
      values.ptr<double>(0)[p * channels + channel] = c.stored[(p + channel) % 4];
    }
  }
  cv::Mat row;
  values.convertTo(row, CV_MAKETYPE(c.depth, channels));
  return row;
}

TEST(ImageDecoding, EveryDecodedDepthAndLayoutConvertsToEveryTextureFormat) {
  for (const DepthCase& c : depth_cases) {
    for (const int channels : {1, 3, 4}) {
      for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(channels) + " channels, target " + std::to_string(t));
        cv::Mat mat = stored_row(c, channels);
        const Error error = impl::load_from_image_data_to_buffer(mat, targets[t]);
        ASSERT_FALSE(error) << error.message();
        ASSERT_EQ(mat.type(), target_types[t]);
        cv::Mat result;
        mat.convertTo(result, CV_64FC4);
        // Float targets hold the nearest float.
        const auto value = [&](double v) { return t == 2 ? static_cast<double>(static_cast<float>(v)) : v; };
        const auto& converted = c.converted[t];
        for (int p = 0; p < 4; ++p) {
          // Grey repeats; BGR(A) is stored blue first.
          const int red = channels == 1 ? p : (p + 2) % 4, green = channels == 1 ? p : (p + 1) % 4;
          const cv::Vec4d expected(value(converted[red]), value(converted[green]), value(converted[p]),
                                   value(channels == 4 ? converted[(p + 3) % 4] : c.opaque[t]));
          EXPECT_EQ(result.at<cv::Vec4d>(0, p), expected) << "pixel " << p;
        }
      }
    }
  }
}

// How an allocation in OpenCV fails: as the C++ library fails, as OpenCV's own allocator fails,
// or with a check's reason over several lines, as OpenCV's checks give it.
enum class Failure { none, bad_alloc, opencv_no_memory, checked };

// Fails every allocation of OpenCV's matrices in its way while it lives.
class FailingAllocations {
public:
  explicit FailingAllocations(Failure failure) : failing_(failure), previous_(cv::Mat::getDefaultAllocator()) {
    if (failure != Failure::none) cv::Mat::setDefaultAllocator(&failing_);
  }
  ~FailingAllocations() { cv::Mat::setDefaultAllocator(previous_); }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

private:
  struct Allocator : cv::MatAllocator {
    explicit Allocator(Failure f) : failure(f) {}
    [[noreturn]] void fail() const {
      if (failure == Failure::bad_alloc) throw std::bad_alloc();
      if (failure == Failure::opencv_no_memory) CV_Error(cv::Error::StsNoMem, "Failed to allocate 64 bytes");
      CV_Error(cv::Error::StsBadArg, "Unsupported layout:\n>     'layout' is 7\n> where\n>     'x' is 1");
    }
    cv::UMatData* allocate(int, const int*, int, void*, size_t*, cv::AccessFlag, cv::UMatUsageFlags) const override {
      fail();
    }
    bool allocate(cv::UMatData*, cv::AccessFlag, cv::UMatUsageFlags) const override { fail(); }
    void deallocate(cv::UMatData*) const override {}
    Failure failure;
  };
  Allocator failing_;
  cv::MatAllocator* previous_;
};

// What cannot be converted is refused on one line of ours, never with the text of OpenCV's
// exception (its version, source file and check over several lines); a failed allocation says so.
TEST(ImageDecoding, FailuresAreOneLineOfOurs) {
  const std::string failed = "Morvalen error: Image could not be converted to the texture's format: ";
  struct Case {
    const char* name;
    cv::Mat mat;
    Failure failure;
    const char* reason;
  };
  const Case cases[] = {
      {"no pixel", cv::Mat(), Failure::none, "!_src.empty()"},
      {"8-bit, out of memory", cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)), Failure::bad_alloc,
       "the machine ran out of memory"},
      {"8-bit signed, out of memory", cv::Mat(2, 2, CV_8SC3, cv::Scalar::all(1)), Failure::bad_alloc,
       "the machine ran out of memory"},
      {"16-bit, OpenCV out of memory", cv::Mat(2, 2, CV_16UC4, cv::Scalar::all(1)), Failure::opencv_no_memory,
       "the machine ran out of memory"},
      {"64-bit float, a check fails", cv::Mat(2, 2, CV_64FC1, cv::Scalar(1)), Failure::checked,
       "Unsupported layout: 'layout' is 7 where 'x' is 1"},
  };
  for (const Case& c : cases) {
    cv::Mat mat = c.mat;
    Error error;
    {
      const FailingAllocations failing(c.failure);
      error = impl::load_from_image_data_to_buffer(mat, TextureDesc::rgba32float);
    }
    EXPECT_EQ(error.value(), 400) << c.name;
    const std::string message = error.message();
    EXPECT_TRUE(message.starts_with(failed)) << c.name << ": " << message;
    EXPECT_TRUE(message.ends_with(c.reason)) << c.name << ": " << message;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << c.name << ": " << message;
  }
}

}  // namespace
}  // namespace morvalen
