#include "host/FrameRenderer.h"

#include <malloc.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>

#include "common/Expected.h"
#include "common/OutOfMemory.h"
#include "common/ThreadNotStarted.h"
#include "gpu/MemoryException.h"
#include "host/MemoryBudget.h"
#include "host/OutputFile.h"
#include "host/Progress.h"
#include "host/SharedWork.h"
#include "host/TestFrame.h"
#include "host/Tiles.h"
#include "host/UsableCpus.h"
#include "mtl/Storage.h"

namespace morvalen::host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t frames_per_second = 24;
// How often a render thread that waits on the writer looks whether a frame waits for memory.
constexpr std::chrono::milliseconds budget_look{5};
// How many frames are in the effect at once: one for every two of the run's threads, rounded up.
// A frame spends most of its time outside the effect (decoding, encoding), so the other threads
// stay busy there, and the working textures of fewer frames at once come from the device's pool:
// fewer fresh pages, which a first frame on every thread at once would otherwise all touch at the
// same time.
unsigned renders_at_once(unsigned threads) { return (std::max(1u, threads) + 1) / 2; }

// How many of the run's threads take frames: one more than may be in the effect at once, so that
// while those render, one is being encoded. The other threads compress bands of the frames being
// encoded. Every frame in flight holds a destination tile (33 MB for a 1080p frame) and its
// encoder's buffers, all fresh pages at first, and a fresh page costs more than the work done
// in it (it is zeroed and, on a virtual machine, often backed by the host first): with fewer
// frames in flight the cores stay as busy, on less fresh memory.
unsigned frame_threads(unsigned threads) { return std::min(std::max(1u, threads), renders_at_once(threads) + 1); }

// The share of a frame's cost that a thread keeps between frames: its two tiles, two RGBA 32-bit
// float images.
constexpr std::uint64_t tile_bytes_per_pixel = 2 * 4 * sizeof(float);

std::unexpected<Error> failure(std::string reason) {
  return unexpected_error(Error(CommonError::exception_caught, std::move(reason)));
}

// The failure of a frame that an exception ended, in its words; one that the machine ran out of
// memory for says so, whatever step allocated (std::bad_alloc carries no words of its own), and
// so does one that a thread could not be started for.
std::unexpected<Error> frame_failure(const std::exception& error) {
  if (tells_of_thread_not_started(error)) return failure(std::string(thread_not_started));
  if (!texture::ran_out_of_memory(error)) return failure(error.what());
  if (dynamic_cast<const texture::out_of_memory*>(&error) != nullptr) return failure(error.what());
  return failure(for_want_of_memory("The frame could not be rendered"));
}

// The built-in frame, drawn once per run into a tile that every render thread reads: the effect
// only reads its source, so one copy serves all threads and frames.
class TestFrameTile {
public:
  const sdk::FxImageTile& get() {
    std::call_once(drawn_, [this] {
      sdk::FxImageTile tile = make_tile(test_frame_width, test_frame_height);
      draw_test_frame(tile_texels(tile).data(), test_frame_width, test_frame_height);
      tile_.emplace(std::move(tile));
    });
    return *tile_;
  }

private:
  std::once_flag drawn_;
  std::optional<sdk::FxImageTile> tile_;
};

// The tiles of one render thread, kept from frame to frame while the frame size stays (a frame
// then costs no fresh memory), with the share of the memory budget they hold: the destination,
// and the source that input frames are decoded into (made at the first input frame; the
// built-in frame is read from the run's shared tile). Frames are encoded straight from the
// destination.
class ThreadTiles {
public:
  explicit ThreadTiles(MemoryBudget& budget) : budget_(budget) {}
  ~ThreadTiles() { drop(); }
  ThreadTiles(const ThreadTiles&) = delete;
  ThreadTiles& operator=(const ThreadTiles&) = delete;

  bool fit(std::size_t width, std::size_t height) const { return destination_ && width_ == width && height_ == height; }
  std::uint64_t held() const { return held_; }

  // Tiles of that size holding `held` bytes of the budget.
  void make(std::size_t width, std::size_t height, std::uint64_t held) {
    drop();
    destination_ = make_tile(width, height);
    width_ = width;
    height_ = height;
    held_ = held;
  }

  // Frees the tiles and gives their memory back to the budget.
  void drop() {
    source_.reset();
    destination_.reset();
    current_source_ = nullptr;
    budget_.give_back(held_);
    held_ = 0;
  }

  // Renders the next frame from the run's built-in frame.
  void use_test_frame(const sdk::FxImageTile& test_frame) { current_source_ = &test_frame; }

  // Decodes an input frame into this thread's source tile; the depth its samples were stored in.
  expected<SampleDepth> decode_source(const std::vector<std::uint8_t>& bytes, const image_codecs::ImageInfo& info) {
    if (!source_) source_ = make_tile(width_, height_);
    current_source_ = &*source_;
    return decode_image(bytes, info, tile_texels(*source_));
  }

  const sdk::FxImageTile& source() const { return *current_source_; }
  const sdk::FxImageTile& destination() const { return *destination_; }

private:
  MemoryBudget& budget_;
  std::optional<sdk::FxImageTile> source_;
  std::optional<sdk::FxImageTile> destination_;
  const sdk::FxImageTile* current_source_ = nullptr;
  std::size_t width_ = 0, height_ = 0;
  std::uint64_t held_ = 0;
};

// What a frame renders from: the encoded input with what its decoder read of its header, or the
// built-in frame.
struct FrameSource {
  std::vector<std::uint8_t> bytes;  // empty for the built-in frame
  image_codecs::ImageInfo info;

  std::size_t width() const { return info.width; }
  std::size_t height() const { return info.height; }
  // The frame's whole cost to the memory budget.
  std::uint64_t cost() const { return frame_cost(info.width, info.height, bytes.size(), info.working_bytes); }
};

expected<FrameSource> open_source(const FrameJob& job) {
  if (job.input.empty()) {
    image_codecs::ImageInfo built_in;
    built_in.width = test_frame_width;
    built_in.height = test_frame_height;
    return FrameSource{{}, built_in};
  }
  auto bytes = read_file(job.input);
  if (!bytes) return unexpected_error(bytes.error());
  auto info = inspect_image(*bytes);
  if (!info) return unexpected_error(info.error());
  return FrameSource{std::move(*bytes), std::move(*info)};
}

// Takes the frame's cost from the budget, the tiles' share included: tiles of the right size
// already hold theirs, others are dropped (and made anew holding their share). When the rest must be waited for, the
// tiles are given up first, so that a thread never waits while it holds memory another frame needs.
expected<void> take_memory(MemoryBudget& budget, ThreadTiles& tiles, const FrameSource& source) {
  const std::size_t width = source.width(), height = source.height();
  const std::uint64_t cost = source.cost();
  if (cost > budget.total()) {
    return failure("the " + std::to_string(width) + "x" + std::to_string(height) + " image needs " +
                   describe_bytes(cost) + " to render, beyond the memory budget of " + describe_bytes(budget.total()) +
                   " (--memory)");
  }
  if (!tiles.fit(width, height)) tiles.drop();
  if (budget.try_take(cost - tiles.held())) return {};
  tiles.drop();
  budget.take(cost);
  return {};
}

// The encoded output of one frame, or why there is none. The frame's cost, but for the tiles'
// share, is given back when it is done.
expected<std::vector<std::uint8_t>> render_one(Driver& driver, const FrameSource& frame, const sdk::DataRef& state,
                                               sdk::CMTime time, OutputFormat format, MemoryBudget& budget,
                                               ThreadTiles& tiles, TestFrameTile& test_frame,
                                               std::counting_semaphore<>& renders, const StepRunner& encode_run) {
  const std::size_t width = frame.width(), height = frame.height();
  const std::uint64_t tile_share = static_cast<std::uint64_t>(width) * height * tile_bytes_per_pixel;
  if (auto taken = take_memory(budget, tiles, frame); !taken) return unexpected_error(taken.error());
  struct GiveBack {
    MemoryBudget& budget;
    std::uint64_t bytes;
    ~GiveBack() { budget.give_back(bytes); }
  } give_back{budget, frame.cost() - tile_share};
  try {
    if (!tiles.fit(width, height)) tiles.make(width, height, tile_share);
    SampleDepth depth = SampleDepth::float32;
    if (frame.bytes.empty()) {
      tiles.use_test_frame(test_frame.get());
    } else {
      auto decoded = tiles.decode_source(frame.bytes, frame.info);
      if (!decoded) return unexpected_error(decoded.error());
      depth = *decoded;
    }
    renders.acquire();
    struct Leave {
      std::counting_semaphore<>& renders;
      ~Leave() { renders.release(); }
    };
    auto rendered = [&] {
      const Leave leave{renders};
      return driver.render(tiles.source(), tiles.destination(), state, time);
    }();
    if (!rendered) return failure(describe(rendered.error()));
    return encode_image(ImageView{tile_texels(tiles.destination()).data(), width, height, depth}, format, encode_run);
  } catch (const std::exception& error) {
    return frame_failure(error);
  }
}

// The shared bookkeeping of the run's threads and the writing thread.
class Run {
public:
  Run(Driver& driver, const std::vector<FrameJob>& jobs, const RenderSettings& settings, TestFrameTile& test_frame)
      : driver_(driver),
        jobs_(jobs),
        settings_(settings),
        window_(2 * std::size_t{settings.threads}),
        renders_(renders_at_once(settings.threads)),
        limit_(jobs.size()),
        budget_(settings.memory_budget),
        test_frame_(test_frame),
        progress_(settings.progress, jobs.size(), frame_threads(settings.threads)),
        encode_run_([this](std::size_t count, const Step& step) { encodes_.run(count, step); }) {}

  // Renders frames until none is left to take, then helps encode the frames still in flight.
  void render() {
    ThreadTiles tiles(budget_);
    bool first = true;
    for (;;) {
      std::size_t index = 0;
      sdk::DataRef state;
      {
        std::unique_lock lock(mutex_);
        const auto may_take = [&] { return next_ >= limit_ || next_ < written_ + window_; };
        // Waiting on the writer, the tiles are kept for the next frame unless a frame waits for
        // memory meanwhile: theirs may be what it waits for. That is looked at again every
        // few milliseconds, so a frame that begins to wait while this thread does is not held up.
        while (!may_take()) {
          if (tiles.held() > 0 && budget_.someone_waits()) {
            lock.unlock();
            tiles.drop();
            lock.lock();
            continue;
          }
          changed_.wait_for(lock, budget_look);
        }
        if (next_ >= limit_) {
          close_encodes_when_done();
          lock.unlock();
          tiles.drop();
          help_encode();
          return;
        }
        index = next_++;
        ++in_flight_;
        state = settings_.fixed_state;
        if (!state) {
          auto asked = driver_.plugin_state(time_of(index));
          if (!asked) {
            --in_flight_;
            fail(index, describe(asked.error()));
            continue;
          }
          state = std::move(*asked);
        }
      }
      const auto start = Clock::now();
      auto encoded = [&]() -> expected<std::vector<std::uint8_t>> {
        try {
          auto source = open_source(jobs_[index]);
          if (!source) return unexpected_error(source.error());
          return render_one(driver_, *source, state, time_of(index), settings_.format, budget_, tiles, test_frame_,
                            renders_, encode_run_);
        } catch (const std::exception& error) {
          return frame_failure(error);
        }
      }();
      std::lock_guard lock(mutex_);
      --in_flight_;
      if (encoded) {
        progress_.rendered(std::chrono::duration<double>(Clock::now() - start).count(), first);
        first = false;
        ready_.emplace(index, std::move(*encoded));
      } else {
        fail(index, encoded.error().message());
      }
      close_encodes_when_done();
      changed_.notify_all();
    }
  }

  // Compresses bands of the frames being encoded until the run ends.
  void help_encode() { encodes_.help_until_closed(); }

  // Writes the frames in frame order as they become ready, until the last or a failure.
  void write() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return written_ >= limit_ || ready_.contains(written_); });
      if (written_ >= limit_) return;
      const std::size_t index = written_;
      auto bytes = std::move(ready_.at(index));
      ready_.erase(index);
      lock.unlock();
      const Error error = write_output_file(jobs_[index].output, bytes, settings_.overwrite);
      lock.lock();
      if (error) {
        fail(index, error.message());
        return;
      }
      ++written_;
      progress_.written(written_);
      changed_.notify_all();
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
    close_encodes_when_done();
    changed_.notify_all();
  }

  // Once no frame is left to take and none is in flight, no encode comes any more: the threads
  // helping with encodes return. Called locked.
  void close_encodes_when_done() {
    if (next_ >= limit_ && in_flight_ == 0) encodes_.close();
  }

  Driver& driver_;
  const std::vector<FrameJob>& jobs_;
  const RenderSettings& settings_;
  const std::size_t window_;
  std::counting_semaphore<> renders_;  // frames that may be in the effect now
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;       // the next frame to take
  std::size_t written_ = 0;    // frames written, all before this index
  std::size_t limit_;          // frames from here on are neither taken nor written
  std::size_t in_flight_ = 0;  // frames taken whose encoded bytes or failure are not recorded yet
  std::map<std::size_t, std::vector<std::uint8_t>> ready_;
  std::optional<FrameFailure> failure_;
  MemoryBudget budget_;
  TestFrameTile& test_frame_;
  Progress progress_;
  WorkBoard encodes_;  // the bands of the frames being encoded
  const StepRunner encode_run_;
};

// For the length of a run: the pool that the compute functions split their rows over keeps to the
// cores the frames in the effect leave free (plus the one each of them lends it while it waits
// for its rows), so that frames rendering side by side do not take turns on the same cores; the
// device keeps as many released blocks for reuse as the frames in flight may use, so that a
// frame's working textures take the blocks of an earlier frame instead of fresh pages; and the C
// allocator does the same for the encoders' large buffers (the growing output, an OpenCV
// encoder's three-channel image): they come from the heap rather than from mappings of their own, and the heap keeps
// what they free, so that after a thread's first frame they cost no fresh pages and no unmapping
// (with its TLB shootdowns across the render threads' cores).
class RunResources {
public:
  explicit RunResources(const RenderSettings& settings)
      : pool_(tbb::global_control::max_allowed_parallelism, pool_threads(renders_at_once(settings.threads))),
        kept_(mtl::StoragePool::instance().capacity()) {
    mtl::StoragePool::instance().set_capacity(std::max<std::uint64_t>(kept_, settings.memory_budget));
    ::mallopt(M_MMAP_THRESHOLD, largest_heap_allocation);
    ::mallopt(M_TRIM_THRESHOLD,
              static_cast<int>(std::min<std::uint64_t>(settings.memory_budget, std::numeric_limits<int>::max())));
  }
  ~RunResources() {
    ::mallopt(M_TRIM_THRESHOLD, default_trim_threshold);
    ::malloc_trim(0);
    mtl::StoragePool::instance().set_capacity(kept_);
  }
  RunResources(const RunResources&) = delete;
  RunResources& operator=(const RunResources&) = delete;

  static std::size_t pool_threads(unsigned renders) {
    const unsigned cpus = usable_cpus();
    return renders >= cpus ? 1 : cpus - renders + 1;
  }

private:
  // The largest threshold the allocator accepts, and its default trim threshold.
  static constexpr int largest_heap_allocation = 32 << 20;
  static constexpr int default_trim_threshold = 128 << 10;

  tbb::global_control pool_;
  std::size_t kept_;
};

}  // namespace

std::optional<FrameFailure> render_frames(Driver& driver, const std::vector<FrameJob>& jobs,
                                          const RenderSettings& settings) {
  // The built-in frame is drawn before the run keeps the pool to the cores its render threads
  // leave free: on every core, while the render threads would only wait for it. Should that
  // fail, the first frame that needs it tries again and reports why.
  TestFrameTile test_frame;
  if (std::ranges::any_of(jobs, [](const FrameJob& job) { return job.input.empty(); })) {
    try {
      test_frame.get();
    } catch (const std::exception&) {
    }
  }
  const RunResources resources(settings);
  Run run(driver, jobs, settings, test_frame);
  {
    // The threads that take frames start first; the run goes on with those that started.
    std::vector<std::jthread> threads;
    const unsigned taking_frames = frame_threads(settings.threads);
    try {
      threads.reserve(std::max(1u, settings.threads));
      for (unsigned i = 0; i < std::max(1u, settings.threads); ++i) {
        if (i < taking_frames) {
          threads.emplace_back([&run] { run.render(); });
        } else {
          threads.emplace_back([&run] { run.help_encode(); });
        }
      }
    } catch (const std::exception& error) {
      if (threads.empty() && !jobs.empty()) return FrameFailure{jobs.front(), frame_failure(error).error().message()};
    }
    run.write();
  }
  return run.failure();
}

}  // namespace morvalen::host
