// The early 10-gigabit module's open, its operation table and the small
// slots: register road, addresses, MDIO device, pause time, flash write
// enables, store-bad-packets, packet buffer and the fixed answers.
#pragma once

#include <cstdint>

#include "xge10_context.h"

[[nodiscard]] HWL_STATUS _HwlXge10InitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device,
                                                    HwlAdapter** handle, std::uint32_t init_flags);
// Stores the module's operations; InitFlags bit 1 picks the port forms of the register slots.
[[nodiscard]] HWL_STATUS _HwlXge10FillAdapterOperations(HwlAdapter* adapter, std::uint32_t init_flags);
[[nodiscard]] HWL_STATUS _HwlXge10SetRegisterAccessMethod(HwlAdapter* adapter, std::uint32_t type, std::uint32_t kind);
HWL_DEVICE_ADDRESS HwlXge10GetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical);
std::uint32_t _HwlXge10GetIoBaseAddress(HwlAdapter* adapter);
std::int32_t _HwlXge10GetPhyAddress(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlXge10SetMdioDevice(HwlAdapter* adapter, std::uint32_t type);
[[nodiscard]] HWL_STATUS _HwlXge10GetPhyId(HwlAdapter* adapter, std::uint32_t* id);
[[nodiscard]] HWL_STATUS _HwlXge10GetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask);
bool _HwlXge10HasLinkStateChanged(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlXge10GetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlXge10SetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlXge10GetEepromSize(HwlAdapter* adapter, std::uint32_t* words);
[[nodiscard]] HWL_STATUS _HwlXge10EnableFlashWrites(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlXge10DisableFlashWrites(HwlAdapter* adapter);
std::uint32_t _HwlXge10GetMediaType(HwlAdapter* adapter);
std::uint32_t _HwlXge10GetPacketBufferSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlXge10ReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlXge10GetPacketBufferRange(HwlAdapter* adapter, std::uint32_t transmit,
                                                       std::uint32_t* start, std::uint32_t* end);
std::int32_t _HwlXge10GetModuleNumber(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlXge10SetStoreBadPackets(HwlAdapter* adapter, std::uint8_t enable);
