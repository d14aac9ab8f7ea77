#pragma once

// Whether this build's allocator is a sanitizer's (AddressSanitizer, ThreadSanitizer or
// MemorySanitizer), which owns malloc and its kin: a program cannot put its own in their place,
// and glibc's settings (MALLOC_PERTURB_ and the like) do nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVALEN_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MORVALEN_SANITIZED_ALLOCATOR 1
#endif
#endif
#ifndef MORVALEN_SANITIZED_ALLOCATOR
#define MORVALEN_SANITIZED_ALLOCATOR 0
#endif

namespace morvalen::test {

inline constexpr bool sanitized_allocator = MORVALEN_SANITIZED_ALLOCATOR != 0;

}  // namespace morvalen::test
