#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/image/base/AllocationLedger.h"
#include "common/image/base/ByteSource.h"
#include "common/image/base/ImageInfo.h"

// libpng's handle on an image in memory, with its reports and its allocations in this code's hands.
namespace morvalen::image_codecs::png {

// The bytes being read and the read position that libpng's input callback works on.
using Source = ByteSource;

// What libpng said while one image was read. Nothing is printed: the error ends the reading and
// refuses the image; warnings are about chunks that hold no pixel and are dropped. The message
// is kept in a fixed array, so that keeping it cannot throw through libpng's C frames.
struct Reports {
  char error[256] = {};
};

// libpng's structures for one reading of `bytes`, freed on every path. Every allocation libpng
// makes is counted, and one that would take what it holds at once beyond `memory_limit` bytes
// fails (libpng then reports it ran out of memory). Ancillary chunks are skipped unread but for
// tRNS, which the decoded layout needs: no text, profile or unknown chunk is kept.
//
// Each phase that calls libpng arms its own jump (setjmp(png_jmpbuf(png()))) before the first
// call: libpng jumps to the latest one armed when it raises an error.
class Reader {
public:
  Reader(std::span<const std::uint8_t> bytes, std::uint64_t memory_limit);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool ready() const { return png_ != nullptr && info_ != nullptr && end_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }
  png_infop end() const { return end_; }
  const Reports& reports() const { return reports_; }
  const AllocationLedger& ledger() const { return ledger_; }

  // Sets libpng's input, the chunks it skips and the largest size it reads, before its first
  // reading call. It must run under an armed jump: libpng raises an error when it cannot allocate
  // its list of skipped chunks.
  void prepare(png_uint_32 max_width, png_uint_32 max_height);

  // Whether an allocation failed. libpng reads past some of its failures, leaving a chunk out;
  // the image is refused all the same, so that what was read never depends on what fitted.
  bool short_of_memory() const { return ledger_.exceeded() || ledger_.out_of_memory(); }

  // Why the reader is not ready or a phase ended in libpng's error: beyond() when an allocation
  // failed at the limit, out_of_memory() when malloc failed (each naming `held`, what the limit
  // was drawn from), else the data is damaged in libpng's words.
  Refusal refusal(MemoryHeld held) const;

private:
  Source source_;
  Reports reports_;
  AllocationLedger ledger_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  png_infop end_ = nullptr;
};

}  // namespace morvalen::image_codecs::png
