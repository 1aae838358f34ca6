// What lan10g_i_registers.cpp offers the rest of the module and its tests: register access
// through the memory window, the I/O-port pair and the configuration window with its test,
// the switch between the first two, the windows' addresses, the MSI-X table and whether
// firmware manages the port.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

HWL_STATUS _HwlLan10gReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
HWL_STATUS _HwlLan10gWriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
HWL_STATUS _HwlLan10gReadMacRegister32Io(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
HWL_STATUS _HwlLan10gWriteMacRegister32Io(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
// Method 1: the I/O ports, else the memory window; kind 1 answers "Not
// Implemented" after the switch.
HWL_STATUS _HwlLan10gSetRegisterAccessMethod(HwlAdapter* adapter, std::uint32_t method, std::uint32_t kind);
// Sets up the configuration window's dwords, enable bit and lock (tessal on).
[[nodiscard]] HWL_STATUS _HwlLan10gConfigureCsrThroughPciIo(HwlAdapter* adapter);
// Whether the registers answer through the configuration-space window.
bool _HwlLan10gIsCsrAccessThroughPciIoAllowed(HwlAdapter* adapter);
HWL_DEVICE_ADDRESS _HwlLan10gGetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical);
std::uint32_t _HwlLan10gGetIoBaseAddress(HwlAdapter* adapter);
std::uint32_t _HwlLan10gGetMsixBarSize(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gReadMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t* value);
HWL_STATUS _HwlLan10gWriteMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t value);
// InitFlags bit 4 and 0x42D0 bit 0; no register is read without the bit.
bool _HwlLan10gIsManageabilityEnabled(HwlAdapter* adapter);
