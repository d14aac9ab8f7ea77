// A LUT container read on a machine short of memory: its payload, deciphered, is decoded to show
// that it is an image, and an allocation of that decoding that the machine refuses refuses the
// container for that reason, never as a payload that does not decipher to an image, and never by
// an exception.
#include <gtest/gtest.h>

#include <string>

#include "lutfiles/CameraLutXmp.h"
#include "support/AllocationCounting.h"
#include "support/LutContainerWriter.h"

namespace morvalen {
namespace {

using test::LutContainerWriter;

TEST(LutShortOfMemory, APayloadTheMachineHasNoMemoryToDecodeRefusesTheContainerForThat) {
  if (!test::allocations_counted) {
    GTEST_SKIP() << "the sanitizer's allocator owns malloc, so this program cannot make an allocation fail";
  }
  // 64 points a side: a 512x512 16-bit RGB image, decoded in 1.5 MB.
  const std::string packet =
      LutContainerWriter(LutContainerWriter::Kind::camera).payload(test::make_lut_png(64)).packet();
  const std::string path = "short-of-memory.clut";
  expected<CameraLutXmp> container = CameraLutXmp::parse(packet, test::fixture_lut_key(), path, "");
  ASSERT_TRUE(container) << container.error().message();
  bool failed = false;
  {
    const test::AllocationFailure failure(1, std::size_t{1} << 20);
    container = CameraLutXmp::parse(packet, test::fixture_lut_key(), path, "");
    failed = failure.failed();
  }
  ASSERT_TRUE(failed);
  ASSERT_FALSE(container);
  EXPECT_EQ(container.error().value(), 400);
  EXPECT_TRUE(container.error().message().starts_with("Morvalen error: clut xmp file " + path +
                                                      " holds a LUT that could not be decoded: the machine ran out of "
                                                      "memory while the PNG decoder"))
      << container.error().message();
}

}  // namespace
}  // namespace morvalen
