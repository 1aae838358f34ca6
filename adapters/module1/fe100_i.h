// The 100-megabit module's open, its operation table and the small slots of the
// adapter record: register road, register set and I/O base, interrupts,
// the MAC address, the module number and flash writes.
#pragma once

#include <cstdint>

#include "fe100_context.h"

[[nodiscard]] HWL_STATUS HwlFe100InitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device,
                                                   HwlAdapter** handle, std::uint32_t init_flags);
// Stores the module's operations; InitFlags bit 1 picks the port forms of the register slots.
[[nodiscard]] HWL_STATUS _HwlFe100FillAdapterOperations(HwlAdapter* adapter, std::uint32_t init_flags);
[[nodiscard]] HWL_STATUS _HwlFe100SetRegisterAccessMethod(HwlAdapter* adapter, std::uint32_t type, std::uint32_t kind);
HWL_DEVICE_ADDRESS HwlFe100GetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical);
std::uint32_t _HwlFe100GetIoBaseAddress(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100SetInterrupts(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlFe100ReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address);
std::int32_t _HwlFe100GetModuleNumber(HwlAdapter* adapter);
