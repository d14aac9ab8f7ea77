// The C library's allocation functions, forwarded to glibc's own (__libc_malloc and the like),
// counting the sizes of the blocks that a thread within an AllocationScope takes and gives back,
// and failing the one an AllocationFailure names. Nothing here allocates, takes a lock or touches
// anything but the thread's own counters, which live in static thread-local storage, and the
// failure's atomic ones.
#include "support/AllocationCounting.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#if !MORVALEN_SANITIZED_ALLOCATOR

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);
}

namespace {

struct ThreadCount {
  bool counting = false;
  std::int64_t live = 0;
  std::int64_t peak = 0;
};

thread_local ThreadCount thread_count;

// While a scope is open on some thread, what the other threads allocate: work handed to another
// thread would escape the scope's count, and shows here.
std::atomic<int> open_scopes{0};
std::atomic<std::uint64_t> elsewhere{0};

void taken(void* block) {
  ThreadCount& count = thread_count;
  if (block == nullptr) return;
  if (!count.counting) {
    if (open_scopes.load(std::memory_order_relaxed) > 0) {
      elsewhere.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
    }
    return;
  }
  count.live += static_cast<std::int64_t>(malloc_usable_size(block));
  count.peak = std::max(count.peak, count.live);
}

void given_back(void* block) {
  ThreadCount& count = thread_count;
  if (block == nullptr || !count.counting) return;
  count.live -= static_cast<std::int64_t>(malloc_usable_size(block));
}

bool power_of_two(std::size_t value) { return value != 0 && (value & (value - 1)) == 0; }

// The failure asked for: while it is armed, every allocation of at least `failure_least` bytes is
// counted, and the one whose count is `failure_nth` fails, with every one after it when
// `failure_persists`.
std::atomic<bool> failure_armed{false};
std::atomic<std::size_t> failure_least{0};
std::atomic<std::uint64_t> failure_nth{0};
std::atomic<bool> failure_persists{false};
std::atomic<std::uint64_t> large_allocations{0};
std::atomic<bool> failure_done{false};

bool fails(std::size_t size) {
  if (!failure_armed.load(std::memory_order_acquire) || size < failure_least.load(std::memory_order_relaxed)) {
    return false;
  }
  const std::uint64_t count = large_allocations.fetch_add(1, std::memory_order_relaxed) + 1;
  const std::uint64_t nth = failure_nth.load(std::memory_order_relaxed);
  if (count < nth || (count > nth && !failure_persists.load(std::memory_order_relaxed))) return false;
  failure_done.store(true, std::memory_order_relaxed);
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
  if (fails(size)) return nullptr;
  void* const block = __libc_malloc(size);
  taken(block);
  return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  std::size_t total = 0;
  if (!__builtin_mul_overflow(count, size, &total) && fails(total)) return nullptr;
  void* const block = __libc_calloc(count, size);
  taken(block);
  return block;
}

void* realloc(void* block, std::size_t size) noexcept {
  // Counted as the old block given back and the new one taken, the old one's size read before it
  // may be freed.
  if (fails(size)) return nullptr;
  ThreadCount& count = thread_count;
  const std::int64_t old_size = block != nullptr && count.counting ? malloc_usable_size(block) : 0;
  void* const moved = __libc_realloc(block, size);
  if (count.counting && (moved != nullptr || size == 0)) {
    count.live -= old_size;
    taken(moved);
  }
  return moved;
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
  std::size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, total);
}

void free(void* block) noexcept {
  given_back(block);
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  if (fails(size)) return nullptr;
  void* const block = __libc_memalign(alignment, size);
  taken(block);
  return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  if (fails(size)) return nullptr;
  void* const block = __libc_memalign(alignment, size);
  taken(block);
  return block;
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
  if (!power_of_two(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  if (fails(size)) return ENOMEM;
  void* const block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  taken(block);
  *result = block;
  return 0;
}

void* valloc(std::size_t size) noexcept {
  if (fails(size)) return nullptr;
  void* const block = __libc_valloc(size);
  taken(block);
  return block;
}

void* pvalloc(std::size_t size) noexcept {
  if (fails(size)) return nullptr;
  void* const block = __libc_pvalloc(size);
  taken(block);
  return block;
}

}  // extern "C"

namespace morvalen::test {

AllocationScope::AllocationScope() : elsewhere_at_start_(elsewhere.load()) {
  thread_count = {.counting = true, .live = 0, .peak = 0};
  open_scopes.fetch_add(1);
}

AllocationScope::~AllocationScope() {
  open_scopes.fetch_sub(1);
  thread_count.counting = false;
}

std::uint64_t AllocationScope::peak_bytes() const { return static_cast<std::uint64_t>(thread_count.peak); }

std::uint64_t AllocationScope::elsewhere_bytes() const { return elsewhere.load() - elsewhere_at_start_; }

AllocationFailure::AllocationFailure(std::uint64_t nth, std::size_t least_bytes, Extent extent) {
  failure_least.store(least_bytes, std::memory_order_relaxed);
  failure_nth.store(nth, std::memory_order_relaxed);
  failure_persists.store(extent == from_then_on, std::memory_order_relaxed);
  large_allocations.store(0, std::memory_order_relaxed);
  failure_done.store(false, std::memory_order_relaxed);
  failure_armed.store(true, std::memory_order_release);
}

AllocationFailure::~AllocationFailure() { failure_armed.store(false, std::memory_order_release); }

bool AllocationFailure::failed() const { return failure_done.load(std::memory_order_relaxed); }

}  // namespace morvalen::test

#else

namespace morvalen::test {

AllocationScope::AllocationScope() = default;
AllocationScope::~AllocationScope() = default;
std::uint64_t AllocationScope::peak_bytes() const { return 0; }
std::uint64_t AllocationScope::elsewhere_bytes() const { return 0; }

AllocationFailure::AllocationFailure(std::uint64_t, std::size_t, Extent) {}
AllocationFailure::~AllocationFailure() = default;
bool AllocationFailure::failed() const { return false; }

}  // namespace morvalen::test

#endif
