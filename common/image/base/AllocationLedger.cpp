#include "common/image/base/AllocationLedger.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace morvalen::image_codecs {

void* AllocationLedger::allocate(AllocationLedger* ledger, std::size_t size) {
  if (size > SIZE_MAX - block_prefix) {
    if (ledger != nullptr) ledger->exceeded_ = true;
    return nullptr;
  }
  const std::uint64_t cost = std::uint64_t{size} + block_prefix;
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
  if (ledger != nullptr) ledger->live_ -= std::min(ledger->live_, std::uint64_t{size} + block_prefix);
  std::free(block);
}

}  // namespace morvalen::image_codecs
