#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lutfiles/CameraLutXmp.h"
#include "lutfiles/MLutXmp.h"
#include "support/LutContainerWriter.h"
#include "support/TempDir.h"

namespace morvalen {
namespace {

using test::Bytes;
using test::LutContainerWriter;

// The camera and the film profile caches hold different locks, so containers of both kinds are
// decoded on several threads at once; each decode shuts the XMP library down after itself.
TEST(XmpConcurrency, ContainersOfBothKindsDecodeOnManyThreads) {
  const test::TempDir dir;
  const Bytes key = test::fixture_lut_key();
  const Bytes lut = test::make_lut_png(4);
  const std::string film_path = dir / "film.mlut";
  LutContainerWriter(LutContainerWriter::Kind::film)
      .attribute("nsid", "film")
      .payload(lut)
      .payload(lut)
      .write(film_path);
  const std::string camera_packet =
      LutContainerWriter(LutContainerWriter::Kind::camera).attribute("nsvendor", "V").payload(lut).packet();

  constexpr int thread_count = 8;
  constexpr int rounds = 40;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < rounds; ++round) {
        if ((t + round) % 2 == 0) {
          const auto film = MLutXmp::Open(film_path, key);
          if (film && film->get_id() == "film" && film->get_cluts().size() == 2) ++good;
        } else {
          const auto camera = CameraLutXmp::Create(camera_packet, key);
          if (camera && camera->get_id() == "V--" && camera->get_clut() == lut) ++good;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), thread_count * rounds);
}

}  // namespace
}  // namespace morvalen
