#include "mtl/Storage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "shaders/runtime/ParallelRanges.h"

namespace morvalen::mtl {

namespace {

// Under AddressSanitizer no block is reused, so that a stale access still shows up as one.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t default_capacity = 0;
#else
constexpr std::size_t default_capacity = std::size_t{512} << 20;
#endif

void clear(std::byte* block, std::size_t length) {
  constexpr std::size_t piece = 256 * 1024;
  if (length <= 4 * piece) {
    std::memset(block, 0, length);
    return;
  }
  shaders::parallel_ranges((length + piece - 1) / piece, 1, [&](std::size_t first, std::size_t last) {
    const std::size_t begin = first * piece;
    const std::size_t end = std::min(length, last * piece);
    std::memset(block + begin, 0, end - begin);
  });
}

}  // namespace

StoragePool::StoragePool() : capacity_(default_capacity) {}

StoragePool& StoragePool::instance() {
  // Never destroyed: textures released by other static objects at exit still find it.
  static StoragePool* pool = new StoragePool;
  return *pool;
}

StoragePool::Block StoragePool::acquire(std::size_t length) {
  if (length >= minimum_pooled_length) {
    std::lock_guard lock(mutex_);
    // The newest block of that length: the likeliest to be still in the cache.
    const auto newest =
        std::find_if(blocks_.rbegin(), blocks_.rend(), [length](const Pooled& b) { return b.length == length; });
    if (newest != blocks_.rend()) {
      std::byte* reused = newest->data;
      blocks_.erase(std::next(newest).base());
      pooled_ -= length;
      return {reused, true};
    }
  }
  // calloc hands large blocks out as untouched zero pages.
  return {static_cast<std::byte*>(std::calloc(length == 0 ? 1 : length, 1)), false};
}

void StoragePool::release(std::byte* block, std::size_t length) {
  if (!block) return;
  if (length >= minimum_pooled_length) {
    std::lock_guard lock(mutex_);
    if (length <= capacity_) {
      trim_to(capacity_ - length);
      blocks_.push_back(Pooled{length, block});
      pooled_ += length;
      return;
    }
  }
  std::free(block);
}

void StoragePool::trim_to(std::size_t bytes) {
  while (pooled_ > bytes && !blocks_.empty()) {
    const Pooled oldest = blocks_.front();
    blocks_.pop_front();
    pooled_ -= oldest.length;
    std::free(oldest.data);
  }
}

void StoragePool::set_capacity(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  capacity_ = bytes;
  trim_to(bytes);
}

std::size_t StoragePool::capacity() const {
  std::lock_guard lock(mutex_);
  return capacity_;
}

std::size_t StoragePool::pooled_bytes() const {
  std::lock_guard lock(mutex_);
  return pooled_;
}

Storage::Storage(std::size_t length) {
  const StoragePool::Block block = StoragePool::instance().acquire(length);
  data_ = block.data;
  length_ = data_ ? length : 0;
  state_.store(data_ && block.dirty ? pending : clean, std::memory_order_relaxed);
}

Storage::~Storage() { StoragePool::instance().release(data_, length_); }

Storage::Storage(Storage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      state_(other.state_.exchange(clean, std::memory_order_acq_rel)) {}

Storage& Storage::operator=(Storage&& other) noexcept {
  if (this != &other) {
    StoragePool::instance().release(data_, length_);
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
    state_.store(other.state_.exchange(clean, std::memory_order_acq_rel), std::memory_order_release);
  }
  return *this;
}

std::byte* Storage::data() const {
  if (state_.load(std::memory_order_acquire) != clean) clear_now();
  return data_;
}

void Storage::clear_now() const {
  std::uint8_t seen = state_.load(std::memory_order_acquire);
  while (seen != clean) {
    if (seen == pending && state_.compare_exchange_weak(seen, clearing, std::memory_order_acquire)) {
      clear(data_, length_);
      state_.store(clean, std::memory_order_release);
      state_.notify_all();
      return;
    }
    if (seen == clearing) {
      // Another thread clears: wait until it is done.
      state_.wait(clearing, std::memory_order_acquire);
      seen = state_.load(std::memory_order_acquire);
    }
  }
}

}  // namespace morvalen::mtl
