// GCC's coverage callbacks for libFuzzer.
//
// GCC instruments basic blocks with calls to `__sanitizer_cov_trace_pc()`; the libFuzzer this
// project uses expects clang's inline 8-bit counters and refuses that callback. Here each call
// counts its caller's address in a table of counters that libFuzzer is given as one module, with
// a matching table of addresses (filled as blocks are first reached) for its coverage reports.
// Two blocks may share a counter: the table is large enough for that to be rare, and a shared
// counter only hides a block from the fuzzer, it never invents one.
//
// Programs of the fuzzing build that are no fuzzers (the command-line host, for one) link this
// file too: they find no libFuzzer to register with, and the comparison callbacks fall back to
// the empty ones below.
#include <cstddef>
#include <cstdint>

extern "C" {
__attribute__((weak)) void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);
__attribute__((weak)) void __sanitizer_cov_pcs_init(const std::uintptr_t* begin, const std::uintptr_t* end);
}

namespace {

constexpr unsigned slot_bits = 18;
constexpr std::size_t slot_count = std::size_t{1} << slot_bits;

std::uint8_t counters[slot_count];
// Pairs of (address, flags) as libFuzzer reads them; the flags (function entry) stay 0.
std::uintptr_t addresses[2 * slot_count];

__attribute__((constructor)) void register_with_libfuzzer() {
  if (__sanitizer_cov_8bit_counters_init) __sanitizer_cov_8bit_counters_init(counters, counters + slot_count);
  if (__sanitizer_cov_pcs_init) __sanitizer_cov_pcs_init(addresses, addresses + 2 * slot_count);
}

}  // namespace

extern "C" {

void __sanitizer_cov_trace_pc() {
  const auto address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  // Fibonacci hashing: neighbouring blocks land far apart, whatever the code's layout.
  const std::size_t slot = (std::uint64_t{address} * 0x9E3779B97F4A7C15ull) >> (64 - slot_bits);
  addresses[2 * slot] = address;
  ++counters[slot];
}

// Floating-point comparisons, which GCC traces and libFuzzer does not take.
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}

// Integer comparisons and switches: libFuzzer's own replace these in every fuzzer.
__attribute__((weak)) void __sanitizer_cov_trace_cmp1(std::uint8_t, std::uint8_t) {}
__attribute__((weak)) void __sanitizer_cov_trace_cmp2(std::uint16_t, std::uint16_t) {}
__attribute__((weak)) void __sanitizer_cov_trace_cmp4(std::uint32_t, std::uint32_t) {}
__attribute__((weak)) void __sanitizer_cov_trace_cmp8(std::uint64_t, std::uint64_t) {}
__attribute__((weak)) void __sanitizer_cov_trace_const_cmp1(std::uint8_t, std::uint8_t) {}
__attribute__((weak)) void __sanitizer_cov_trace_const_cmp2(std::uint16_t, std::uint16_t) {}
__attribute__((weak)) void __sanitizer_cov_trace_const_cmp4(std::uint32_t, std::uint32_t) {}
__attribute__((weak)) void __sanitizer_cov_trace_const_cmp8(std::uint64_t, std::uint64_t) {}
__attribute__((weak)) void __sanitizer_cov_trace_switch(std::uint64_t, std::uint64_t*) {}

}  // extern "C"
