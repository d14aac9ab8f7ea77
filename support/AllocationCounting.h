#pragma once

#include <cstddef>
#include <cstdint>

#include "support/SanitizedAllocator.h"

// Counts what the calling thread allocates through malloc and its kin (operator new goes through
// malloc), and fails an allocation on request, in a program that links AllocationCounting.cpp:
// that file takes the place of the C library's allocation functions and forwards each to it.
// Under AddressSanitizer or ThreadSanitizer, whose allocators own these functions, nothing is
// counted or failed.
namespace morvalen::test {

inline constexpr bool allocations_counted = !sanitized_allocator;

// From its construction to its destruction, the bytes this thread allocated and has not freed
// (as the allocator sizes its blocks, so a block freed here that was allocated before counts
// against those allocated since) and the most of them at any one time. One scope at a time on a
// thread.
class AllocationScope {
public:
  AllocationScope();
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;

  // The most bytes held at once since the scope began.
  std::uint64_t peak_bytes() const;
  // What other threads allocated meanwhile, counted nowhere else.
  std::uint64_t elsewhere_bytes() const;

private:
  std::uint64_t elsewhere_at_start_ = 0;
};

// From its construction to its destruction, the `nth` (from 1) allocation of at least
// `least_bytes` that any thread asks for fails as the machine would fail it: malloc, calloc,
// realloc and the aligned forms give nothing and set errno to ENOMEM (operator new then throws
// std::bad_alloc), and a block given to realloc stays as it was. From `from_then_on`, so does
// every such allocation after it, as on a machine whose memory has run out. One failure at a
// time in the program.
class AllocationFailure {
public:
  enum Extent { only_the_nth, from_then_on };
  AllocationFailure(std::uint64_t nth, std::size_t least_bytes, Extent extent = only_the_nth);
  ~AllocationFailure();
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;

  // Whether the allocation to fail came, and failed.
  bool failed() const;
};

}  // namespace morvalen::test
