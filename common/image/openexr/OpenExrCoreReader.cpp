/*
 * Opens an OpenEXR core-library reading context over bytes held in memory. The library's reads and
 * its size query are served from the Session's span, and its allocations go through the
 * thread-local active_ledger to the reader's AllocationLedger. Its error reports are kept in a
 * string whose room is reserved up front. The constructor pushes its ledger onto the thread's
 * chain and the destructor pops it, so readers on one thread must end innermost first. check() and
 * refusal() turn a library result into a Refusal, looking at the ledger before the kept report.
 */
#include "common/image/openexr/OpenExrCoreReader.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace morvalen::image_codecs::openexr {

namespace {

// The reader whose allocations are being counted on this thread: the library's allocation
// callbacks carry no pointer of the caller's.
thread_local CoreReader::Ledger* active_ledger = nullptr;

// The room kept for the library's report.
constexpr std::size_t report_room = 255;

void* allocate(std::size_t size) {
  CoreReader::Ledger* ledger = active_ledger;
  // With no reader open on this thread, the ledger passed is null.
  return AllocationLedger::allocate(ledger == nullptr ? nullptr : &ledger->counted, size);
}

void release(void* memory) {
  CoreReader::Ledger* ledger = active_ledger;
  AllocationLedger::release(ledger == nullptr ? nullptr : &ledger->counted, memory);
}

// Reads as pread does: what lies at `offset`, short at the end of the bytes.
std::int64_t read_bytes(exr_const_context_t, void* user_data, void* buffer, std::uint64_t size, std::uint64_t offset,
                        exr_stream_error_func_ptr_t) {
  const auto& bytes = static_cast<CoreReader::Session*>(user_data)->source.bytes;
  // An offset at or past the end reads nothing, as pread does at end of file.
  if (offset >= bytes.size()) return 0;
  // Clamped to what remains: with 10 bytes, offset 8 and size 4, 2 bytes are copied.
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - offset));
  std::memcpy(buffer, bytes.data() + offset, count);
  return static_cast<std::int64_t>(count);
}

std::int64_t size_of_bytes(exr_const_context_t, void* user_data) {
  return static_cast<std::int64_t>(static_cast<CoreReader::Session*>(user_data)->source.bytes.size());
}

// Keeps the first report since the last success, within the room reserved for it; the library
// would print it otherwise.
void keep_report(exr_const_context_t context, exr_result_t, const char* message) noexcept {
  void* user_data = nullptr;
  if (context == nullptr || exr_get_user_data(context, &user_data) != EXR_ERR_SUCCESS || user_data == nullptr) return;
  std::string& error = static_cast<CoreReader::Session*>(user_data)->reports.error;
  if (!error.empty() || message == nullptr) return;
  // The cut is at the reserved capacity, at least 255, so this never reallocates; the first report
  // already kept blocks any later one.
  error.assign(message, std::min(std::strlen(message), error.capacity()));
}

}  // namespace

CoreReader::CoreReader(std::span<const std::uint8_t> bytes, MemoryHeld held)
    : session_{{bytes}, {}}, ledger_{AllocationLedger(held.bytes), nullptr}, held_(held) {
  session_.reports.error.reserve(report_room);
  // The outer ledger is saved so the destructor can restore it.
  ledger_.outer = active_ledger;
  active_ledger = &ledger_;
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.error_handler_fn = keep_report;
  init.alloc_fn = allocate;
  init.free_fn = release;
  init.user_data = &session_;
  init.read_fn = read_bytes;
  init.size_fn = size_of_bytes;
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
  if (result != EXR_ERR_SUCCESS) return refusal_for(result);
  // Emptying the report lets keep_report take the next failure's first message.
  session_.reports.error.clear();
  return std::nullopt;
}

Refusal CoreReader::refusal() const { return refusal_for(opening_result_); }

Refusal CoreReader::refusal_for(exr_result_t result) const {
  // The limit is checked first, so a failure at the limit reads as beyond and not as the machine's
  // shortage.
  if (ledger_.counted.exceeded()) return beyond(ImageFormat::openexr, held_);
  if (ledger_.counted.out_of_memory()) return out_of_memory(ImageFormat::openexr, held_);
  const std::string& error = session_.reports.error;
  // With no kept report, the library's stock message for the code is used.
  const char* reason = error.empty() ? exr_get_default_error_message(result) : error.c_str();
  return damaged(ImageFormat::openexr, "OpenEXR", reason);
}

}  // namespace morvalen::image_codecs::openexr
