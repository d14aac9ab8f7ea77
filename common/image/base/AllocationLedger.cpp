/*
 * Implements the ledger's two static calls: allocate() checks a request against the ledger's limit
 * before calling malloc, writes the requested size into the block's prefix and returns the memory
 * just past it. release() reads that size back to subtract the same cost that allocate() added,
 * then frees the block. With a null ledger the prefix is still written and read, but nothing is
 * counted.
 */
#include "common/image/base/AllocationLedger.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace morvalen::image_codecs {

namespace {

// Drops the whole pages within `bytes` bytes at `block`, which the caller still owns and whose
// contents it no longer needs: they cost nothing until touched again, and are zero then.
void return_pages(unsigned char* block, std::size_t bytes) {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  // Only whole pages inside the block are dropped; for page 4096, start 5000 and 10000 bytes,
  // first is 8192 and end 12288, so one page goes and the partial pages at either end stay.
  const std::uintptr_t first = (start + page - 1) / page * page, end = (start + bytes) / page * page;
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace

void* AllocationLedger::allocate(AllocationLedger* ledger, std::size_t size) {
  // Keeps size + block_prefix from wrapping around in size_t before it reaches malloc.
  if (size > SIZE_MAX - block_prefix) {
    if (ledger != nullptr) ledger->exceeded_ = true;
    return nullptr;
  }
  const std::uint64_t cost = std::uint64_t{size} + block_prefix;
  // Testing live_ > limit_ first keeps limit_ - live_ from wrapping; with limit 100, live 90 and
  // cost 16, 16 > 10 refuses the block.
  if (ledger != nullptr && (ledger->live_ > ledger->limit_ || cost > ledger->limit_ - ledger->live_)) {
    ledger->exceeded_ = true;
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + block_prefix));
  if (block == nullptr) {
    if (ledger != nullptr) ledger->out_of_memory_ = true;
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  if (ledger != nullptr) {
    ledger->live_ += cost;
    ledger->peak_ = std::max(ledger->peak_, ledger->live_);
  }
  return block + block_prefix;
}

void AllocationLedger::release(AllocationLedger* ledger, void* memory) {
  if (memory == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(memory) - block_prefix;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  // The min keeps live_ from wrapping below zero.
  if (ledger != nullptr) ledger->live_ -= std::min(ledger->live_, std::uint64_t{size} + block_prefix);
  // The threshold is compared with the whole block, prefix included.
  if (size + block_prefix >= returned_block_size) return_pages(block, size + block_prefix);
  std::free(block);
}

}  // namespace morvalen::image_codecs
