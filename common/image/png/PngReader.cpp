/*
 * Connects libpng to this code. The constructor registers callbacks that send every allocation and
 * free through the ledger, take input from the in-memory source, keep the error message in Reports
 * and jump back, and drop warnings. prepare() must run before the first reading call, and
 * refusal() turns what the ledger and Reports recorded into a Refusal.
 */
#include "common/image/png/PngReader.h"

#include <cstring>

namespace morvalen::image_codecs::png {

namespace {

void* allocate(png_structp png, png_alloc_size_t size) {
  return AllocationLedger::allocate(static_cast<AllocationLedger*>(png_get_mem_ptr(png)), size);
}

void release(png_structp png, png_voidp block) {
  AllocationLedger::release(static_cast<AllocationLedger*>(png_get_mem_ptr(png)), block);
}

void read_bytes(png_structp png, png_bytep destination, std::size_t count) {
  // A short take means the bytes ran out; png_error does not return but jumps to the armed setjmp.
  if (static_cast<Source*>(png_get_io_ptr(png))->take(destination, count) != count) {
    png_error(png, "the data ends early");
  }
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto& reports = *static_cast<Reports*>(png_get_error_ptr(png));
  // Copying at most one byte less than the array into a zero-filled array keeps its terminating
  // zero.
  std::strncpy(reports.error, message, sizeof reports.error - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

Reader::Reader(std::span<const std::uint8_t> bytes, std::uint64_t memory_limit)
    : source_{bytes, 0}, ledger_(memory_limit) {
  png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &reports_, on_error, on_warning, &ledger_, allocate, release);
  // On failure info_ and end_ stay null, so ready() is false.
  if (png_ == nullptr) return;
  info_ = png_create_info_struct(png_);
  end_ = png_create_info_struct(png_);
}

Reader::~Reader() { png_destroy_read_struct(&png_, &info_, &end_); }

void Reader::prepare(png_uint_32 max_width, png_uint_32 max_height) {
  png_set_read_fn(png_, &source_, read_bytes);
  // Every chunk but IHDR, PLTE, tRNS, IDAT and IEND is skipped as it is read, unallocated.
  png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_user_limits(png_, max_width, max_height);
}

Refusal Reader::refusal(MemoryHeld held) const {
  // A failure at the limit is reported before a failed malloc.
  if (ledger_.exceeded()) return beyond(ImageFormat::png, held);
  if (ledger_.out_of_memory() || !ready()) return out_of_memory(ImageFormat::png, held);
  return damaged(ImageFormat::png, "libpng", reports_.error);
}

}  // namespace morvalen::image_codecs::png
