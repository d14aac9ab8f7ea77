#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

// Memory for textures and buffers that reads as zeros until written. Frames make and drop large
// work textures all the time; their blocks are kept in a pool keyed by length, so a new texture
// of a size seen before takes an old block (pages already mapped, bytes likely still in the
// cache) instead of fresh pages. A reused block is cleared lazily: the first access to its
// bytes clears it, unless its owner has said first that every byte will be written before any
// is read, in which case it is never cleared at all.
namespace morvalen::mtl {

class StoragePool {
public:
  static StoragePool& instance();

  struct Block {
    std::byte* data;
    // Whether the block holds bytes of an earlier owner (a reused block), else it is all zeros.
    bool dirty;
  };

  // A block of `length` bytes (data null when memory is exhausted).
  Block acquire(std::size_t length);
  // Keeps the block for reuse, or frees it (also when there is no memory to keep a note of it):
  // owners release while exceptions pass, so this never throws.
  void release(std::byte* block, std::size_t length) noexcept;

  // The most bytes kept for reuse; the oldest blocks are freed first. Lowering it frees blocks.
  void set_capacity(std::size_t bytes);
  std::size_t capacity() const;
  std::size_t pooled_bytes() const;

  // Blocks below this length are not pooled: the allocator serves them well.
  static constexpr std::size_t minimum_pooled_length = 64 * 1024;

private:
  StoragePool();
  void trim_to(std::size_t bytes);

  struct Pooled {
    std::size_t length;
    std::byte* data;
  };

  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::size_t pooled_ = 0;
  std::list<Pooled> blocks_;  // oldest first
};

// One block of the pool, handed back when the owner is destroyed.
class Storage {
public:
  Storage() = default;
  // A block that reads as zeros; empty (data() null) when memory is exhausted.
  explicit Storage(std::size_t length);
  ~Storage();
  Storage(Storage&& other) noexcept;
  Storage& operator=(Storage&& other) noexcept;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // The bytes, cleared first if they still hold an earlier owner's. Safe to call from several
  // threads at once: one clears, the others wait for it.
  std::byte* data() const;
  std::size_t length() const { return length_; }
  // Whether no block was had (memory exhausted); leaves a pending clear pending.
  bool empty() const { return data_ == nullptr; }

  // Whether the bytes still wait to be cleared.
  bool clear_pending() const { return state_.load(std::memory_order_acquire) != clean; }
  // The caller writes every byte before anything reads one: the pending clear is dropped.
  void skip_pending_clear() { state_.store(clean, std::memory_order_release); }
  // Undoes skip_pending_clear when the promised writes did not happen (a failed dispatch): the
  // bytes are cleared again before anyone reads them.
  void restore_pending_clear() { state_.store(pending, std::memory_order_release); }

private:
  static constexpr std::uint8_t clean = 0;
  static constexpr std::uint8_t pending = 1;
  static constexpr std::uint8_t clearing = 2;

  void clear_now() const;

  std::byte* data_ = nullptr;
  std::size_t length_ = 0;
  mutable std::atomic<std::uint8_t> state_{clean};
};

}  // namespace morvalen::mtl
