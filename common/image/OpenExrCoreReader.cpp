/*
 * Opens an OpenEXR image held in memory through the core library's C API, which reads, sizes,
 * allocates and reports errors through the functions here. The constructor makes its ledger the
 * thread's active one and the destructor restores the ledger that was active before, so readers on
 * one thread must end in the reverse order they began. Every allocation on that thread in between
 * is counted against the limit. keep_report keeps the library's first message in the Source, check
 * clears it after a success, and refusal_for turns a failure into a refusal.
 */
#include "common/image/OpenExrCoreReader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace morvalen::image_codecs::openexr {

namespace {

// Each block carries its size in front of it, so that a free knows how much to give back;
// 16 bytes keep the block as aligned as malloc's.
constexpr std::size_t block_prefix = 16;

// The reader whose allocations are being counted on this thread.
thread_local CoreReader::Ledger* active_ledger = nullptr;

void* allocate(std::size_t size) {
  CoreReader::Ledger* ledger = active_ledger;
  // Refuses a size whose prefixed total would overflow size_t before it reaches malloc.
  if (size > SIZE_MAX - block_prefix) return nullptr;
  const std::uint64_t cost = std::uint64_t{size} + block_prefix;
  // Testing live > limit first keeps limit - live from wrapping: with limit 100, live 90 and cost
  // 16, 16 > 10 refuses the block and marks the ledger exceeded.
  if (ledger != nullptr && (ledger->live > ledger->limit || cost > ledger->limit - ledger->live)) {
    ledger->exceeded = true;
    return nullptr;
  }
  // With no active ledger, nothing limits the allocation.
  auto* block = static_cast<unsigned char*>(std::malloc(size + block_prefix));
  if (block == nullptr) return nullptr;
  // The prefix holds the requested size so that release can uncount it.
  std::memcpy(block, &size, sizeof size);
  if (ledger != nullptr) {
    ledger->live += cost;
    ledger->peak = std::max(ledger->peak, ledger->live);
  }
  return block + block_prefix;
}

void release(void* memory) {
  if (memory == nullptr) return;
  // The caller's pointer is block_prefix bytes past the start of the malloc'd block.
  unsigned char* block = static_cast<unsigned char*>(memory) - block_prefix;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  if (CoreReader::Ledger* ledger = active_ledger)
    ledger->live -= std::min(ledger->live, std::uint64_t{size} + block_prefix);
  std::free(block);
}

// Reads as pread does: what lies at `offset`, short at the end of the bytes.
std::int64_t read_bytes(exr_const_context_t, void* user_data, void* buffer, std::uint64_t size, std::uint64_t offset,
                        exr_stream_error_func_ptr_t) {
  const auto& bytes = static_cast<CoreReader::Source*>(user_data)->bytes;
  if (offset >= bytes.size()) return 0;
  // With 10 bytes, offset 8 and size 4, two bytes are copied and 2 is returned.
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - offset));
  std::memcpy(buffer, bytes.data() + offset, count);
  return static_cast<std::int64_t>(count);
}

std::int64_t size_of_bytes(exr_const_context_t, void* user_data) {
  return static_cast<std::int64_t>(static_cast<CoreReader::Source*>(user_data)->bytes.size());
}

// Keeps the first report since the last success; the library would print it otherwise.
void keep_report(exr_const_context_t context, exr_result_t, const char* message) {
  void* user_data = nullptr;
  // The context's user data is the Source the constructor passed in init.user_data.
  if (context == nullptr || exr_get_user_data(context, &user_data) != EXR_ERR_SUCCESS || user_data == nullptr) return;
  auto& source = *static_cast<CoreReader::Source*>(user_data);
  // Only the first message is kept until check clears it.
  if (source.message.empty() && message != nullptr) source.message = message;
}

}  // namespace

CoreReader::CoreReader(std::span<const std::uint8_t> bytes, std::uint64_t memory_limit) : source_{bytes, {}} {
  ledger_.limit = memory_limit;
  ledger_.outer = active_ledger;
  active_ledger = &ledger_;
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.error_handler_fn = keep_report;
  init.alloc_fn = allocate;
  init.free_fn = release;
  init.user_data = &source_;
  init.read_fn = read_bytes;
  init.size_fn = size_of_bytes;
  // Lifts the library's own image and tile size limits so they refuse nothing; the ledger bounds
  // what the reading may allocate.
  init.max_image_width = INT_MAX;
  init.max_image_height = INT_MAX;
  init.max_tile_width = INT_MAX;
  init.max_tile_height = INT_MAX;
  init.flags = EXR_CONTEXT_FLAG_STRICT_HEADER;
  opening_result_ = exr_start_read(&context_, "memory", &init);
  if (opening_result_ != EXR_ERR_SUCCESS) exr_finish(&context_);
}

CoreReader::~CoreReader() {
  exr_finish(&context_);
  active_ledger = ledger_.outer;
}

std::optional<Refusal> CoreReader::check(exr_result_t result) {
  // On success the kept message is cleared, so the next failure reports its own message.
  if (result != EXR_ERR_SUCCESS) return refusal_for(result);
  source_.message.clear();
  return std::nullopt;
}

Refusal CoreReader::refusal() const { return refusal_for(opening_result_); }

Refusal CoreReader::refusal_for(exr_result_t result) const {
  // An allocation refused by the ledger makes the library fail too; it is reported as running out
  // of working memory rather than as damage.
  if (ledger_.exceeded) return beyond_working_memory(ImageFormat::openexr, ledger_.limit);
  const char* reason = source_.message.empty() ? exr_get_default_error_message(result) : source_.message.c_str();
  return damaged(ImageFormat::openexr, "OpenEXR", reason);
}

}  // namespace morvalen::image_codecs::openexr
