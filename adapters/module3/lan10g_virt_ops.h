// What lan10g_virt_ops.cpp offers the rest of the 10-gigabit module: a
// virtual function's own operations (registers through its parent, units,
// queues, descriptor types, link, address, statistics, features, mailbox).
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan10g_virt.h"  // Lan10gVfNumber

// A VF offset, translated once with the VF's own number, on the parent.
[[nodiscard]] HWL_STATUS _HwlLan10gVirtReadRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtWriteRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtSetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtSetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtSetInterrupts(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtSetRxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtSetTxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtSetCurrentTxQueue(HwlAdapter* adapter, std::uint32_t queue);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtSetCurrentRxQueue(HwlAdapter* adapter, std::uint32_t queue);
bool _HwlLan10gVirtIsQueueEnabled(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t transmit);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtGetLinkState(HwlAdapter* adapter, HwlLinkState* state);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtGetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask);
bool _HwlLan10gVirtHasLinkStateChanged(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address);
std::uint32_t _HwlLan10gVirtGetMediaType(HwlAdapter* adapter);
// The registers the VF's totals extend, read as they stand when it opens:
// the first wrap after is seen against them.
void _HwlLan10gVirtTakeCounterReadings(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtUpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit,
                                                               std::uint8_t receive);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtUpdateSupportedFeatures(HwlAdapter* adapter);
std::int32_t _HwlLan10gVirtGetModuleNumber(HwlAdapter* adapter);
// The record: 16-bit mailbox number, 16-bit word count, then the words.
[[nodiscard]] HWL_STATUS _HwlLan10gVirtSendMailboxMessage(HwlAdapter* adapter, std::uint32_t* message);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtReceiveMailboxMessage(HwlAdapter* adapter, std::uint32_t* message);
// Per-VF registers through the parent's indirect window (no table slot).
HWL_STATUS _HwlLan10gVirtWriteIndirect(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t value);
HWL_STATUS _HwlLan10gVirtReadIndirect(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t* value);
