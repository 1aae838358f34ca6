// What gbe1_i_registers.cpp offers the rest of the gigabit module: register
// windows, PHY and SFP access.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// The memory resource `which` (0 first) of a device record, or 0.
std::uint64_t _HwlGbe1MemoryResource(const HWL_DEVICE* device, std::uint32_t which);
std::uint32_t _HwlGbe1TranslateRegister(std::uint32_t offset);
HWL_DEVICE_ADDRESS HwlGbe1GetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical);
std::uint32_t HwlGbe1GetIoBaseAddress(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1ReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
// The MAC registers through the I/O-port window; the shared code reaches
// them through the pair the open puts in its context.
[[nodiscard]] HWL_STATUS _HwlGbe1ReadMacRegisterIo(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteMacRegisterIo(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
// Asks the shared code for the PHY's parameters while it knows no PHY.
void _HwlGbe1EnsurePhyDetected(HwlAdapter* adapter);
std::int32_t HwlGbe1GetPhyAddress(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetPhyAddress(HwlAdapter* adapter, std::uint32_t address);
[[nodiscard]] HWL_STATUS HwlGbe1GetPhyId(HwlAdapter* adapter, std::uint32_t* id);
[[nodiscard]] HWL_STATUS HwlGbe1ReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value);
bool HwlGbe1MaskPhyRegisterValue(HwlAdapter* adapter, std::uint16_t reg, std::uint16_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1ReadSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WriteSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadRegisterIndirect(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteRegisterIndirect(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
void _HwlGbe1SetupQuarnExternalLoopback(HwlAdapter* adapter);
void _HwlGbe1SetupQuarn2ExternalLoopback(HwlAdapter* adapter);
