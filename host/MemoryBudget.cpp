/*
 * Prices frames in bytes and keeps a mutex-guarded count of bytes taken from a fixed total, so a
 * caller reserves a frame's cost before decoding and gives it back afterwards. Blocked takers
 * sleep on a condition variable that each give-back wakes.
 */
#include "host/MemoryBudget.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace morvalen::host {

std::uint64_t frame_cost(std::size_t width, std::size_t height, std::uint64_t file_bytes,
                         std::uint64_t decoder_bytes) {
  return static_cast<std::uint64_t>(width) * height * frame_bytes_per_pixel + file_bytes + decoder_bytes;
}

std::uint64_t default_memory_budget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return std::uint64_t{4} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 2;
}

bool MemoryBudget::try_take(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  // Written as total_ - taken_ rather than taken_ + bytes so that a huge request cannot overflow
  // the sum.
  if (bytes > total_ - taken_) return false;
  taken_ += bytes;
  return true;
}

bool MemoryBudget::take(std::uint64_t bytes) {
  // Checked before waiting: a request above the whole budget could never fit and would block
  // forever.
  if (bytes > total_) return false;
  std::unique_lock lock(mutex_);
  ++waiting_;
  freed_.wait(lock, [&] { return bytes <= total_ - taken_; });
  --waiting_;
  taken_ += bytes;
  return true;
}

void MemoryBudget::give_back(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    taken_ -= bytes;
  }
  freed_.notify_all();
}

bool MemoryBudget::someone_waits() {
  std::lock_guard lock(mutex_);
  return waiting_ > 0;
}

std::string describe_bytes(std::uint64_t bytes) {
  constexpr std::uint64_t megabyte = std::uint64_t{1} << 20, gigabyte = std::uint64_t{1} << 30;
  char text[32];
  if (bytes >= 10 * gigabyte) {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / static_cast<double>(gigabyte));
  } else {
    // Rounds up, so 1 byte shows as "1 MB" and 1.5 MB as "2 MB".
    std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>((bytes + megabyte - 1) / megabyte));
  }
  return text;
}

}  // namespace morvalen::host
