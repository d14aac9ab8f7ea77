#include "mtl/Storage.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "shaders/runtime/ParallelRanges.h"

namespace morvalen::mtl {

namespace {

// Under AddressSanitizer no block is reused, so that a stale access still shows up as one, and
// every block comes from the allocator, which the sanitizer watches.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t default_capacity = 0;
constexpr bool map_large_blocks = false;
#else
constexpr std::size_t default_capacity = std::size_t{512} << 20;
constexpr bool map_large_blocks = true;
#endif

// Blocks of at least `mapped_length` bytes (a quarter of a 1080p float frame and more) are
// mapped on their own, aligned to huge pages and advised as such, so that a fresh frame-sized
// texture faults in a few dozen times instead of thousands of times. Fresh mappings read as zeros.
constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t mapped_length = 4 * huge_page;

bool mapped(std::size_t length) { return map_large_blocks && length >= mapped_length; }

std::size_t mapped_size(std::size_t length) { return (length + huge_page - 1) / huge_page * huge_page; }

// A block of `length` bytes that reads as zeros; null when memory is exhausted.
std::byte* fresh_block(std::size_t length) {
  if (!mapped(length)) return static_cast<std::byte*>(std::calloc(length == 0 ? 1 : length, 1));
  const std::size_t size = mapped_size(length);
  // Mapped a huge page longer, then trimmed to the aligned part.
  void* mapping = ::mmap(nullptr, size + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapping);
  const std::uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
  if (aligned > start) ::munmap(mapping, aligned - start);
  const std::uintptr_t end = aligned + size;
  if (start + size + huge_page > end) ::munmap(reinterpret_cast<void*>(end), start + size + huge_page - end);
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<std::byte*>(aligned);
}

void free_block(std::byte* block, std::size_t length) {
  if (mapped(length)) {
    ::munmap(block, mapped_size(length));
  } else {
    std::free(block);
  }
}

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
  return {fresh_block(length), false};
}

void StoragePool::release(std::byte* block, std::size_t length) noexcept {
  if (!block) return;
  if (length >= minimum_pooled_length) {
    std::lock_guard lock(mutex_);
    if (length <= capacity_) {
      trim_to(capacity_ - length);
      try {
        blocks_.push_back(Pooled{length, block});
        pooled_ += length;
        return;
      } catch (const std::bad_alloc&) {
        // No memory to keep a note of the block (storage is released while an exception passes
        // too): it is freed instead of kept.
      }
    }
  }
  free_block(block, length);
}

void StoragePool::trim_to(std::size_t bytes) {
  while (pooled_ > bytes && !blocks_.empty()) {
    const Pooled oldest = blocks_.front();
    blocks_.pop_front();
    pooled_ -= oldest.length;
    free_block(oldest.data, oldest.length);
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
