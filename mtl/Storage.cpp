#include "mtl/Storage.h"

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

std::byte* StoragePool::acquire(std::size_t length) {
  if (length >= minimum_pooled_length) {
    std::byte* reused = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (const auto found = by_length_.find(length); found != by_length_.end()) {
        reused = found->second->data;
        blocks_.erase(found->second);
        by_length_.erase(found);
        pooled_ -= length;
      }
    }
    if (reused) {
      clear(reused, length);
      return reused;
    }
  }
  // calloc hands large blocks out as untouched zero pages.
  return static_cast<std::byte*>(std::calloc(length == 0 ? 1 : length, 1));
}

void StoragePool::release(std::byte* block, std::size_t length) {
  if (!block) return;
  if (length >= minimum_pooled_length) {
    std::lock_guard lock(mutex_);
    if (length <= capacity_) {
      trim_to(capacity_ - length);
      blocks_.push_back(Block{length, block});
      by_length_.emplace(length, std::prev(blocks_.end()));
      pooled_ += length;
      return;
    }
  }
  std::free(block);
}

void StoragePool::trim_to(std::size_t bytes) {
  while (pooled_ > bytes && !blocks_.empty()) {
    const Block oldest = blocks_.front();
    const auto [first, last] = by_length_.equal_range(oldest.length);
    for (auto it = first; it != last; ++it) {
      if (it->second == blocks_.begin()) {
        by_length_.erase(it);
        break;
      }
    }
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

Storage::Storage(std::size_t length) : data_(StoragePool::instance().acquire(length)), length_(data_ ? length : 0) {}

Storage::~Storage() { StoragePool::instance().release(data_, length_); }

Storage::Storage(Storage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}

Storage& Storage::operator=(Storage&& other) noexcept {
  if (this != &other) {
    StoragePool::instance().release(data_, length_);
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

}  // namespace morvalen::mtl
