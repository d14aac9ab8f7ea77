/*
 * Sums frame render times, keeping each thread's first frame apart, and prints a progress line of
 * frames written, frames per second since construction and time left from seconds_left. On a
 * terminal the line is redrawn after a carriage return, with a newline only at the last frame;
 * elsewhere lines come at most once a second, plus the last.
 */
#include "host/Progress.h"

#include <unistd.h>

#include <algorithm>

namespace morvalen::host {

// Held to at least 1, so seconds_left never divides by zero.
Progress::Progress(std::FILE* out, std::size_t total, unsigned threads)
    : out_(out),
      total_(total),
      threads_(std::max(1u, threads)),
      terminal_(out != nullptr && ::isatty(::fileno(out)) != 0),
      start_(Clock::now()) {}

void Progress::rendered(double seconds, bool first_of_its_thread) {
  (first_of_its_thread ? cold_seconds_ : warm_seconds_) += seconds;
  ++(first_of_its_thread ? cold_frames_ : warm_frames_);
}

double Progress::seconds_left(std::size_t remaining) const {
  const std::size_t frames = warm_frames_ > 0 ? warm_frames_ : cold_frames_;
  if (frames == 0 || remaining == 0) return 0.0;
  const double per_frame = (warm_frames_ > 0 ? warm_seconds_ : cold_seconds_) / static_cast<double>(frames);
  // No more threads work at once than frames are left: 4 threads and 10 frames left at 2 s each
  // give 10 × 2 / 4 = 5 s; with 3 frames left, 3 × 2 / 3 = 2 s.
  const auto parallel = static_cast<double>(std::min<std::size_t>(threads_, remaining));
  return per_frame * static_cast<double>(remaining) / parallel;
}

void Progress::written(std::size_t count) {
  if (out_ == nullptr || total_ < 2) return;
  const auto now = Clock::now();
  const bool last = count == total_;
  if (!terminal_ && !last && now - last_line_ < std::chrono::seconds(1)) return;
  last_line_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double fps = seconds > 0.0 ? static_cast<double>(count) / seconds : 0.0;
  const auto left = static_cast<long long>(seconds_left(total_ - count) + 0.5);
  std::fprintf(out_, "%sframe %zu of %zu, %.1f fps, %lld:%02lld left%s", terminal_ ? "\r" : "", count, total_, fps,
               left / 60, left % 60, terminal_ && !last ? "" : "\n");
  std::fflush(out_);
}

}  // namespace morvalen::host
