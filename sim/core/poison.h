// The address sanitizer's manual poisoning, where it is built in: memory the
// machine keeps for reuse stays out of bounds to the program while it waits,
// so a use after it was given back is still reported.
#pragma once

#include <cstddef>

extern "C" {
void __asan_poison_memory_region(void const volatile* address, std::size_t size) __attribute__((weak));
void __asan_unpoison_memory_region(void const volatile* address, std::size_t size) __attribute__((weak));
}

namespace sim {

inline void Poison(const volatile void* address, std::size_t size) {
  if (__asan_poison_memory_region != nullptr) __asan_poison_memory_region(address, size);
}

inline void Unpoison(const volatile void* address, std::size_t size) {
  if (__asan_unpoison_memory_region != nullptr) __asan_unpoison_memory_region(address, size);
}

}  // namespace sim
