// What lan10g_txrx_selection.cpp offers the rest of the 10-gigabit module:
// queue selection, the units and queue enables, descriptor types, the queue
// records as callers see them, the resource methods and the free and filled
// descriptor counts.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan10g_txrx.h"
#include "lan10g_txrx_inverted.h"

[[nodiscard]] HWL_STATUS _HwlLan10gSetCurrentTxQueue(HwlAdapter* adapter, std::uint32_t queue);
[[nodiscard]] HWL_STATUS _HwlLan10gSetCurrentRxQueue(HwlAdapter* adapter, std::uint32_t queue);
std::uint32_t _HwlLan10gGetCurrentTxQueue(HwlAdapter* adapter);
std::uint32_t _HwlLan10gGetCurrentRxQueue(HwlAdapter* adapter);
std::uint32_t _HwlLan10gGetTxQueueCount(HwlAdapter* adapter);
std::uint32_t _HwlLan10gGetRxQueueCount(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gSetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable);
HWL_STATUS _HwlLan10gSetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlLan10gDisableReceiveQueue(HwlAdapter* adapter, std::uint32_t queue);
bool _HwlLan10gIsQueueEnabled(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t transmit);
HWL_STATUS _HwlLan10gResetQueueState(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gResetQueueStateDorran(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gSetRxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
[[nodiscard]] HWL_STATUS _HwlLan10gSetTxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
std::uint32_t _HwlLan10gGetRxDescriptorType(HwlAdapter* adapter);
std::uint32_t _HwlLan10gGetTxDescriptorType(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gGetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlLan10gGetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
// `info` receives a whole Lan10gTxQueue or Lan10gRxQueue.
[[nodiscard]] HWL_STATUS _HwlLan10gGetTxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS _HwlLan10gGetTxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* info);
[[nodiscard]] HWL_STATUS _HwlLan10gGetRxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS _HwlLan10gGetRxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* info);
[[nodiscard]] HWL_STATUS _HwlLan10gGetCurrentTxQueueRecord(HwlAdapter* adapter, Lan10gTxQueue** record);
[[nodiscard]] HWL_STATUS _HwlLan10gSetResourceCalculationMethod(HwlAdapter* adapter, std::uint8_t transmit,
                                                                std::uint32_t method);
std::uint32_t _HwlLan10gGetSupportedResourceCalculationMethods(HwlAdapter* adapter, std::uint8_t transmit);
[[nodiscard]] HWL_STATUS _HwlLan10gGetTransmitDescriptorCountOnQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                                     std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlLan10gGetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t queue,
                                                           std::uint32_t* count);
// The same counts on a ring of the given form: an inverted ring's
// descriptors not written back yet are read complemented back.
[[nodiscard]] HWL_STATUS _HwlLan10gTransmitDescriptorCountInForm(HwlAdapter* adapter, std::uint32_t queue,
                                                                 std::uint32_t* count, Lan10gRingForm form);
[[nodiscard]] HWL_STATUS _HwlLan10gReceiveResourceCountInForm(HwlAdapter* adapter, std::uint32_t queue,
                                                              std::uint32_t* count, Lan10gRingForm form);
