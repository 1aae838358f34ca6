// Mapped device memory. On the real system these are volatile accesses; in
// the simulated machine the address belongs to a mapping that reaches the
// device model, a plain dereference of it faults at once, and an access
// outside every mapping ends the run with the address named. DMA memory,
// which the program and devices share, may be reached through them too (a
// volatile access works on it just as well), so code that holds either kind
// of address need not tell them apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

std::uint8_t MmioRead8(const volatile void* address);
std::uint16_t MmioRead16(const volatile void* address);
std::uint32_t MmioRead32(const volatile void* address);
std::uint64_t MmioRead64(const volatile void* address);
void MmioWrite8(volatile void* address, std::uint8_t value);
void MmioWrite16(volatile void* address, std::uint16_t value);
void MmioWrite32(volatile void* address, std::uint32_t value);
void MmioWrite64(volatile void* address, std::uint64_t value);

// Copies between mapped device memory and the process's own memory; the
// whole range lies in one mapping.
void MmioReadBlock(void* destination, const volatile void* source, std::size_t bytes);
void MmioWriteBlock(volatile void* destination, const void* source, std::size_t bytes);

}  // namespace os
