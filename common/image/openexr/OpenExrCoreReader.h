#pragma once

#include <OpenEXR/openexr.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/image/base/AllocationLedger.h"
#include "common/image/base/ImageInfo.h"

namespace morvalen::image_codecs::openexr {

// A reading of OpenEXR bytes in memory through OpenEXR's core library, with everything the
// library does in this code's hands: it reads only `bytes` and knows their size (so that it checks
// the header and the chunk table against it), its error reports are kept here instead of printed,
// it reads the header strictly (an attribute of a fixed-size type declared with another size, or
// a second copy of a required attribute, refuses the file rather than being read past) and its
// size limits are left to the callers. Every allocation the library makes while the reader is open
// is counted, and one that would take the total beyond what it is held to fails.
//
// The reader must be used on the thread that made it, and readers on one thread must end in the
// reverse order of their making (the count follows the innermost).
class CoreReader {
public:
  CoreReader(std::span<const std::uint8_t> bytes, MemoryHeld held);
  ~CoreReader();
  CoreReader(const CoreReader&) = delete;
  CoreReader& operator=(const CoreReader&) = delete;

  // Whether the header was read; if not, refusal() tells why.
  bool opened() const { return context_ != nullptr; }
  exr_const_context_t context() const { return context_; }

  // Nothing when a call of the library gave `result` success (its reports so far are then
  // forgotten); else the refusal: beyond() when an allocation failed at the limit, out_of_memory()
  // when the machine refused one within it, else the library's first report since the
  // last success.
  std::optional<Refusal> check(exr_result_t result);
  // Why the header could not be read.
  Refusal refusal() const;

  // The most the library may hold at once, in bytes.
  std::uint64_t memory_limit() const { return ledger_.counted.limit(); }
  // The most the library held at once so far, in bytes, with the bookkeeping of each block.
  std::uint64_t peak_bytes() const { return ledger_.counted.peak(); }

  // Thread-local bookkeeping of the library's allocations; public for the allocation callbacks.
  struct Ledger {
    AllocationLedger counted;
    Ledger* outer = nullptr;
  };

  // The bytes the library reads; public for the reading callbacks.
  struct Source {
    std::span<const std::uint8_t> bytes;
  };
  // What the library said: its first error since the last success. Its room is reserved when the
  // reader is made, so that keeping a report from within the library allocates nothing (and
  // throws nothing through its C frames); a longer report is cut to that room.
  struct Reports {
    std::string error;
  };
  // The library's user data: what it reads and what it said.
  struct Session {
    Source source;
    Reports reports;
  };

  // The bytes the reader reads.
  std::span<const std::uint8_t> bytes() const { return session_.source.bytes; }

private:
  Refusal refusal_for(exr_result_t result) const;

  Session session_;
  Ledger ledger_;
  MemoryHeld held_;
  exr_context_t context_ = nullptr;
  exr_result_t opening_result_ = EXR_ERR_SUCCESS;
};

}  // namespace morvalen::image_codecs::openexr
