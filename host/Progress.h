#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

namespace morvalen::host {

// The progress line of a run: frames written, frames per second and time left. The time left
// comes from the frames' own render times, not from the time since the run began, so the
// start-up (loading the shader library, the first queue, the first caches) does not count as
// frame time; each render thread's first frame, which bears that warm-up, is left out of the
// estimate once later frames have been timed.
class Progress {
public:
  using Clock = std::chrono::steady_clock;

  Progress(std::FILE* out, std::size_t total, unsigned threads);

  // A frame took `seconds` from its start to its encoded file; `first_of_its_thread` marks the
  // first frame a render thread did.
  void rendered(double seconds, bool first_of_its_thread);
  void written(std::size_t count);

  // The seconds left for `remaining` frames on `threads` threads, from the frame times so far.
  double seconds_left(std::size_t remaining) const;

private:
  std::FILE* out_;
  std::size_t total_;
  unsigned threads_;
  bool terminal_;
  Clock::time_point start_;
  Clock::time_point last_line_{};
  double warm_seconds_ = 0.0, cold_seconds_ = 0.0;  // frame times after and at each thread's start
  std::size_t warm_frames_ = 0, cold_frames_ = 0;
};

}  // namespace morvalen::host
