#pragma once

#include <cstddef>
#include <cstdint>

namespace morvalen::image_codecs {

// The bookkeeping of what one decoding library allocates while it reads one image, for the
// libraries that let their allocations be made by the caller (libpng, OpenEXR's core library):
// every block is counted, and one that would take the blocks held at once beyond the limit is
// refused, so that the library reports that it ran out of memory instead of taking more.
//
// Each block carries its size in front of it, so that its release knows how much to give back;
// the prefix keeps the block as aligned as malloc's, and counts towards the limit.
//
// A released block of at least `returned_block_size` bytes gives its pages back to the system at
// once, whatever the process's allocator keeps of the block itself (the command-line host has it
// keep blocks below 32 MB for reuse). A header read once to inspect an image and again to decode
// it would otherwise be held twice where the second copy cannot take the first one's place; what
// smaller blocks leave behind fits in the fixed allowance of every working memory declared.
class AllocationLedger {
public:
  static constexpr std::size_t block_prefix = 16;
  static constexpr std::size_t returned_block_size = std::size_t{4} << 20;

  explicit AllocationLedger(std::uint64_t limit) : limit_(limit) {}
  AllocationLedger(const AllocationLedger&) = delete;
  AllocationLedger& operator=(const AllocationLedger&) = delete;

  // A block of `size` bytes counted against `ledger` (none: counted nowhere), or nullptr when it
  // would exceed the ledger's limit (the ledger then remembers that) or malloc has no memory.
  static void* allocate(AllocationLedger* ledger, std::size_t size);
  // Gives back a block of allocate() made with the same ledger (or none); nullptr is ignored.
  static void release(AllocationLedger* ledger, void* block);

  std::uint64_t limit() const { return limit_; }
  // The bytes held now and the most held at once, each block with its prefix.
  std::uint64_t live() const { return live_; }
  std::uint64_t peak() const { return peak_; }
  // Whether an allocation was refused at the limit; malloc's own failures are told apart by
  // out_of_memory().
  bool exceeded() const { return exceeded_; }
  bool out_of_memory() const { return out_of_memory_; }

private:
  std::uint64_t limit_;
  std::uint64_t live_ = 0;
  std::uint64_t peak_ = 0;
  bool exceeded_ = false;
  bool out_of_memory_ = false;
};

}  // namespace morvalen::image_codecs
