// Mapped device memory. On the real system these are volatile accesses; in
// the simulated machine the address belongs to a mapping that reaches the
// device model, and a plain dereference of it faults at once.
#pragma once

#include <cstdint>

namespace os {

std::uint8_t MmioRead8(const volatile void* address);
std::uint16_t MmioRead16(const volatile void* address);
std::uint32_t MmioRead32(const volatile void* address);
void MmioWrite8(volatile void* address, std::uint8_t value);
void MmioWrite16(volatile void* address, std::uint16_t value);
void MmioWrite32(volatile void* address, std::uint32_t value);

}  // namespace os
