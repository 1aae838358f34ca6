// Register access in memory and port forms (32-bit only).
#pragma once

#include <cstdint>

#include "xge10_context.h"

[[nodiscard]] HWL_STATUS _HwlXge10ReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlXge10WriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlXge10ReadIoRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlXge10WriteIoRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);

// Mapped access for the module's own use (the offset is the module's constant).
std::uint32_t _HwlXge10Read32(HwlAdapter* adapter, std::uint32_t offset);
void _HwlXge10Write32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
