// What gbe1_virt_ops.cpp offers the rest of the gigabit module: a virtual
// function's registers and operations.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// The VF's register and MSI-X windows.
constexpr std::uint32_t GBE1_VF_WINDOW_BYTES = 0x4000;
[[nodiscard]] HWL_STATUS _HwlGbe1VirtReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtWriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
bool _HwlGbe1VirtIsRegisterAllowed(HwlAdapter* adapter, std::uint32_t offset);
std::uint32_t _HwlGbe1VirtGetMsixBarSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable);
bool _HwlGbe1VirtIsQueueEnabled(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t transmit);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSetInterrupts(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSetTxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSetRxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtGetLinkState(HwlAdapter* adapter, HwlLinkState* state);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtGetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask);
std::uint32_t _HwlGbe1VirtGetMediaType(HwlAdapter* adapter);
bool _HwlGbe1VirtHasLinkStateChanged(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtUpdatePacketCounts(HwlAdapter* adapter, std::uint8_t transmit,
                                                        std::uint8_t receive);
// Starts the reported totals from zero again (the registers themselves run on).
void _HwlGbe1VirtTakeStatisticsBaseline(HwlAdapter* adapter);
void _HwlGbe1AccumulateCounter32(std::uint64_t* total, std::uint32_t value, std::uint32_t* wraps);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtUpdateSupportedFeatures(HwlAdapter* adapter);
std::uint32_t _HwlGbe1VirtGetVmdqPoolMask(HwlAdapter* adapter);
std::int32_t _HwlGbe1VirtGetModuleNumber(HwlAdapter* adapter);
// The record: 16-bit mailbox number, 16-bit word count, then the words.
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSendMailboxMessage(HwlAdapter* adapter, std::uint32_t* message);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtReceiveMailboxMessage(HwlAdapter* adapter, std::uint32_t* message);
HWL_STATUS _HwlGbe1VirtWriteIndirect(HwlAdapter* adapter, std::uint32_t index, std::uint32_t value);
HWL_STATUS _HwlGbe1VirtReadIndirect(HwlAdapter* adapter, std::uint32_t index, std::uint32_t* value);
