// Many host threads at once: eight effect instances of the in-process host, each driven by a
// thread of its own for a few seconds, ask states and render 1080p frames with film undula and
// gate weave on; one render in four is handed a state the plug-in must refuse. Afterwards every
// command queue is back in the pool and every frame equals a render of the same state on one
// thread, so no render was lost or mixed with another. Run under ThreadSanitizer it also shows
// the roads free of data races.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fxplug/effects/FilmUndula.h"
#include "fxplug/effects/GateWeave.h"
#include "fxplug/effects/PluginState.h"
#include "gpu/GpuDeviceCache.h"
#include "host/Driver.h"
#include "host/FrameRenderer.h"
#include "host/TestFrame.h"
#include "host/Tiles.h"
#include "mtl/SystemDevices.h"
#include "support/FreeQueues.h"
#include "support/TempHome.h"

namespace morvalen {
namespace {

namespace sdk = fxplug::sdk;
using host::Driver;

constexpr std::size_t width = host::test_frame_width, height = host::test_frame_height;
constexpr int host_threads = 8;
constexpr auto stress_time = std::chrono::seconds(3);

// FNV-1a over the bytes of the texels: frames compare by digest, so that the test keeps no
// 1080p frame beyond the one each thread renders.
std::uint64_t digest(const std::vector<float>& texels) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(texels.data());
  for (std::size_t i = 0; i < texels.size() * sizeof(float); ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  return hash;
}

// The state the host asked, with the stages that draw random numbers (grain, film damage)
// switched off, so that every render of it gives the same frame.
sdk::DataRef repeatable(const sdk::DataRef& asked) {
  fxplug::PluginState state;
  state.read_from_buffer(asked.get());
  state.grain_options.enabled = false;
  state.film_damage.enabled = false;
  sdk::DataRef blob;
  state.write_to_buffer(blob);
  return blob;
}

struct RenderedFrame {
  sdk::DataRef state;
  sdk::CMTime time;
  std::uint64_t digest;
};

// What one host thread did: the frames it rendered, how many invalid states were refused, and
// the first thing that went wrong.
struct ThreadRecord {
  std::vector<RenderedFrame> frames;
  int refused = 0;
  std::string failure;
};

void drive(Driver& driver, const std::vector<float>& input, std::chrono::steady_clock::time_point deadline,
           ThreadRecord& record) {
  const sdk::DataRef invalid = sdk::Data::with_bytes("{\"value0\": [1, 2", 16);
  const sdk::FxImageTile source = host::make_tile(width, height, input);
  for (std::int64_t frame = 0; frame < 4 || std::chrono::steady_clock::now() < deadline; ++frame) {
    const sdk::CMTime time = sdk::make_time(frame, 24);
    const auto asked = driver.plugin_state(time);
    if (!asked) {
      record.failure = "state of frame " + std::to_string(frame) + ": " + asked.error().localized_description();
      return;
    }
    const sdk::FxImageTile destination = host::make_tile(width, height);
    if (frame % 4 == 3) {
      const auto refused = driver.render(source, destination, invalid, time);
      if (refused || refused.error().code != 32) {
        record.failure = "frame " + std::to_string(frame) + ": an invalid state was not refused with code 32";
        return;
      }
      ++record.refused;
      continue;
    }
    const sdk::DataRef state = repeatable(*asked);
    const auto rendered = driver.render(source, destination, state, time);
    if (!rendered) {
      record.failure = "frame " + std::to_string(frame) + ": " + rendered.error().localized_description();
      return;
    }
    record.frames.push_back({state, time, digest(host::read_tile(destination))});
  }
}

TEST(HostStress, EightInstancesRenderAtOnceAndNoFrameIsLostOrMixed) {
  const test::TempHome home;
  const std::vector<float> input = host::make_test_frame(width, height);
  std::vector<std::unique_ptr<Driver>> drivers;
  for (int t = 0; t < host_threads; ++t) {
    drivers.push_back(std::make_unique<Driver>());
    ASSERT_TRUE(drivers.back()->set_parameter(fxplug::FilmUndula::enabled_id, true).has_value());
    ASSERT_TRUE(drivers.back()->set_parameter(fxplug::GateWeave::enabled_id, true).has_value());
  }

  std::vector<ThreadRecord> records(host_threads);
  {
    const auto deadline = std::chrono::steady_clock::now() + stress_time;
    std::vector<std::jthread> threads;
    for (int t = 0; t < host_threads; ++t) {
      threads.emplace_back([&, t] { drive(*drivers[t], input, deadline, records[t]); });
    }
  }
  EXPECT_EQ(test::free_queues(), 16u) << "every queue is back in the pool";

  Driver reference;
  const sdk::FxImageTile source = host::make_tile(width, height, input);
  for (int t = 0; t < host_threads; ++t) {
    const ThreadRecord& record = records[t];
    EXPECT_EQ(record.failure, "") << "thread " << t;
    EXPECT_GE(record.frames.size(), 3u) << "thread " << t;
    EXPECT_GE(record.refused, 1) << "thread " << t;
    for (std::size_t i = 0; i < record.frames.size(); ++i) {
      const RenderedFrame& frame = record.frames[i];
      const sdk::FxImageTile destination = host::make_tile(width, height);
      ASSERT_TRUE(reference.render(source, destination, frame.state, frame.time).has_value());
      EXPECT_EQ(digest(host::read_tile(destination)), frame.digest)
          << "thread " << t << ", frame " << i << " differs from the same state rendered alone";
    }
  }
}

}  // namespace
}  // namespace morvalen
