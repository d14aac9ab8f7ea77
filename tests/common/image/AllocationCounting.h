#pragma once

#include <cstdint>

// Counts what the calling thread allocates through malloc and its kin (operator new goes through
// malloc), in a program that links AllocationCounting.cpp: that file takes the place of the C
// library's allocation functions and forwards each to it. Under AddressSanitizer or
// ThreadSanitizer, whose allocators own these functions, nothing is counted.
namespace morvalen::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVALEN_ALLOCATIONS_COUNTED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MORVALEN_ALLOCATIONS_COUNTED 0
#endif
#endif
#ifndef MORVALEN_ALLOCATIONS_COUNTED
#define MORVALEN_ALLOCATIONS_COUNTED 1
#endif

inline constexpr bool allocations_counted = MORVALEN_ALLOCATIONS_COUNTED;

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
};

}  // namespace morvalen::test
