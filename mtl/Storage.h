#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <unordered_map>

// Zero-filled memory for textures and buffers. Frames make and drop large work textures all the
// time; their blocks are kept in a pool keyed by length, so a new texture of a size seen before
// takes an old block (cleared to zeros, exactly like fresh memory) instead of fresh pages.
namespace morvalen::mtl {

class StoragePool {
public:
  static StoragePool& instance();

  // A zeroed block of `length` bytes, or null when memory is exhausted.
  std::byte* acquire(std::size_t length);
  void release(std::byte* block, std::size_t length);

  // The most bytes kept for reuse; the oldest blocks are freed first. Lowering it frees blocks.
  void set_capacity(std::size_t bytes);
  std::size_t capacity() const;
  std::size_t pooled_bytes() const;

  // Blocks below this length are not pooled: the allocator serves them well.
  static constexpr std::size_t minimum_pooled_length = 64 * 1024;

private:
  StoragePool();
  void trim_to(std::size_t bytes);

  struct Block {
    std::size_t length;
    std::byte* data;
  };

  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::size_t pooled_ = 0;
  std::list<Block> blocks_;  // oldest first
  std::unordered_multimap<std::size_t, std::list<Block>::iterator> by_length_;
};

// One block of the pool, handed back when the owner is destroyed.
class Storage {
public:
  Storage() = default;
  // A zeroed block; empty (data() null) when memory is exhausted.
  explicit Storage(std::size_t length);
  ~Storage();
  Storage(Storage&& other) noexcept;
  Storage& operator=(Storage&& other) noexcept;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  std::byte* data() const { return data_; }
  std::size_t length() const { return length_; }

private:
  std::byte* data_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace morvalen::mtl
