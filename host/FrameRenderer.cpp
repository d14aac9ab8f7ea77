#include "host/FrameRenderer.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "common/Expected.h"
#include "host/TestFrame.h"
#include "host/Tiles.h"

namespace morvalen::host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t frames_per_second = 24;

const Image& test_frame() {
  static const Image frame{make_test_frame(test_frame_width, test_frame_height), test_frame_width, test_frame_height,
                           SampleDepth::float32};
  return frame;
}

// The progress line of a run: frames written, frames per second and time left.
class Progress {
public:
  Progress(std::FILE* out, std::size_t total)
      : out_(out), total_(total), terminal_(out != nullptr && ::isatty(::fileno(out)) != 0), start_(Clock::now()) {}

  void written(std::size_t count) {
    if (out_ == nullptr || total_ < 2) return;
    const auto now = Clock::now();
    const bool last = count == total_;
    if (!terminal_ && !last && now - last_line_ < std::chrono::seconds(1)) return;
    last_line_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double fps = seconds > 0.0 ? static_cast<double>(count) / seconds : 0.0;
    const auto left = fps > 0.0 ? static_cast<long long>(static_cast<double>(total_ - count) / fps + 0.5) : 0LL;
    std::fprintf(out_, "%sframe %zu of %zu, %.1f fps, %lld:%02lld left%s", terminal_ ? "\r" : "", count, total_, fps,
                 left / 60, left % 60, terminal_ && !last ? "" : "\n");
    std::fflush(out_);
  }

private:
  std::FILE* out_;
  std::size_t total_;
  bool terminal_;
  Clock::time_point start_;
  Clock::time_point last_line_{};
};

// The source and destination tiles of one render thread, kept from frame to frame while the
// frame size stays: a frame then costs no fresh texture memory.
struct ThreadTiles {
  std::optional<sdk::FxImageTile> source;
  std::optional<sdk::FxImageTile> destination;

  void fit(std::size_t width, std::size_t height) {
    const auto& bounds = source ? source->image_pixel_bounds() : sdk::FxRect{};
    if (source && static_cast<std::size_t>(bounds.right) == width && static_cast<std::size_t>(bounds.top) == height) {
      return;
    }
    source.reset();
    destination.reset();
    source = make_tile(width, height);
    destination = make_tile(width, height);
  }
};

// The encoded output of one frame, or why there is none.
expected<std::vector<std::uint8_t>> render_one(Driver& driver, const FrameJob& job, const sdk::DataRef& state,
                                               sdk::CMTime time, OutputFormat format, ThreadTiles& tiles) {
  const auto failure = [](std::string reason) {
    return unexpected_error(Error(CommonError::exception_caught, std::move(reason)));
  };
  std::optional<Image> loaded;
  if (!job.input.empty()) {
    auto image = read_image(job.input);
    if (!image) return unexpected_error(image.error());
    loaded = std::move(*image);
  }
  const Image& source = loaded ? *loaded : test_frame();
  try {
    tiles.fit(source.width, source.height);
    write_tile(*tiles.source, source.texels);
    if (auto rendered = driver.render(*tiles.source, *tiles.destination, state, time); !rendered) {
      return failure(describe(rendered.error()));
    }
    Image result{read_tile(*tiles.destination), source.width, source.height, source.depth};
    return encode_image(result, format);
  } catch (const std::exception& error) {
    return failure(error.what());
  }
}

// The shared bookkeeping of the render threads.
class Run {
public:
  Run(Driver& driver, const std::vector<FrameJob>& jobs, const RenderSettings& settings)
      : driver_(driver),
        jobs_(jobs),
        settings_(settings),
        window_(2 * std::size_t{settings.threads}),
        limit_(jobs.size()),
        progress_(settings.progress, jobs.size()) {}

  void work() {
    ThreadTiles tiles;
    for (;;) {
      std::size_t index = 0;
      sdk::DataRef state;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return next_ >= limit_ || next_ < written_ + window_; });
        if (next_ >= limit_) return;
        index = next_++;
        state = settings_.fixed_state;
        if (!state) {
          auto asked = driver_.plugin_state(time_of(index));
          if (!asked) {
            fail(index, describe(asked.error()));
            continue;
          }
          state = std::move(*asked);
        }
      }
      auto encoded = render_one(driver_, jobs_[index], state, time_of(index), settings_.format, tiles);
      std::unique_lock lock(mutex_);
      if (encoded) {
        ready_.emplace(index, std::move(*encoded));
      } else {
        fail(index, encoded.error().message());
      }
      write_ready(lock);
    }
  }

  std::optional<FrameFailure> failure() const { return failure_; }

private:
  static sdk::CMTime time_of(std::size_t index) {
    return sdk::make_time(static_cast<std::int64_t>(index), frames_per_second);
  }

  // Records a failure at `index`: no frame from there on is taken or written. Called locked.
  void fail(std::size_t index, std::string reason) {
    if (index < limit_) {
      limit_ = index;
      failure_ = FrameFailure{jobs_[index], std::move(reason)};
    }
    changed_.notify_all();
  }

  // Writes the frames that are ready in frame order; one thread writes at a time, the others
  // leave their frames to it.
  void write_ready(std::unique_lock<std::mutex>& lock) {
    while (!writing_ && written_ < limit_ && ready_.contains(written_)) {
      const std::size_t index = written_;
      auto bytes = std::move(ready_.at(index));
      ready_.erase(index);
      writing_ = true;
      lock.unlock();
      const Error error = replace_file(jobs_[index].output, bytes);
      lock.lock();
      writing_ = false;
      if (error) {
        fail(index, error.message());
        break;
      }
      ++written_;
      progress_.written(written_);
      changed_.notify_all();
    }
  }

  Driver& driver_;
  const std::vector<FrameJob>& jobs_;
  const RenderSettings& settings_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;     // the next frame to take
  std::size_t written_ = 0;  // frames written, all before this index
  std::size_t limit_;        // frames from here on are neither taken nor written
  bool writing_ = false;
  std::map<std::size_t, std::vector<std::uint8_t>> ready_;
  std::optional<FrameFailure> failure_;
  Progress progress_;
};

}  // namespace

std::optional<FrameFailure> render_frames(Driver& driver, const std::vector<FrameJob>& jobs,
                                          const RenderSettings& settings) {
  Run run(driver, jobs, settings);
  std::vector<std::jthread> threads;
  for (unsigned i = 1; i < settings.threads; ++i) threads.emplace_back([&run] { run.work(); });
  run.work();
  threads.clear();
  return run.failure();
}

}  // namespace morvalen::host
