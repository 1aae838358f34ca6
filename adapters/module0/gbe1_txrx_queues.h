// What gbe1_txrx_queues.cpp offers the rest of the gigabit module: the transmit
// and receive queues.
#pragma once

#include <cstdint>

#include "gbe1_mac_codes.h"
#include "gbe1_txrx.h"
#include "hwl_internal.h"

// A request of 0 or -1 asks for the default counts; `ignored` is unused.
[[nodiscard]] HWL_STATUS _HwlGbe1AllocateTransmitQueues(HwlAdapter* adapter, std::int32_t descriptors,
                                                        std::uint32_t ignored);
[[nodiscard]] HWL_STATUS HwlGbe1AllocateTransmitResources(HwlAdapter* adapter, std::int32_t descriptors,
                                                          std::uint32_t ignored, Gbe1TxQueue* queue);
[[nodiscard]] HWL_STATUS _HwlGbe1AllocateReceiveQueueZero(HwlAdapter* adapter, std::int32_t descriptors,
                                                          std::uint32_t ignored);
[[nodiscard]] HWL_STATUS HwlGbe1AllocateReceiveResources(HwlAdapter* adapter, std::int32_t descriptors,
                                                         std::uint32_t ignored, std::uint32_t queue);
[[nodiscard]] HWL_STATUS HwlGbe1FreeTransmitResources(HwlAdapter* adapter);
HWL_STATUS _HwlGbe1FreeTransmitQueue(HwlAdapter* adapter, Gbe1TxQueue* queue);
[[nodiscard]] HWL_STATUS HwlGbe1FreeReceiveResources(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1FreeReceiveResourcesPerQueue(HwlAdapter* adapter, std::uint32_t queue);
HWL_STATUS _HwlGbe1SetupTransmitAndReceiveStructures(HwlAdapter* adapter);
void _HwlGbe1SetupReceiveStructuresPerQueue(HwlAdapter* adapter, Gbe1RxQueue* record, std::uint32_t queue);
void _HwlGbe1SetupTransmitStructuresPerQueue(HwlAdapter* adapter, Gbe1TxQueue* record, std::uint32_t queue);
HWL_STATUS _HwlGbe1SetupReceiveControl(HwlAdapter* adapter, std::uint32_t queue);
HWL_STATUS _HwlGbe1SetupReceiveDefaults(HwlAdapter* adapter);
HWL_STATUS _HwlGbe1SetupTransmitDefaults(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetCurrentTxQueue(HwlAdapter* adapter, std::uint32_t queue);
[[nodiscard]] HWL_STATUS HwlGbe1SetCurrentRxQueue(HwlAdapter* adapter, std::uint32_t queue);
std::uint32_t HwlGbe1GetCurrentTxQueue(HwlAdapter* adapter);
std::uint32_t HwlGbe1GetCurrentRxQueue(HwlAdapter* adapter);
std::uint32_t HwlGbe1GetTxQueueCount(HwlAdapter* adapter);
std::uint32_t HwlGbe1GetRxQueueCount(HwlAdapter* adapter);
bool HwlGbe1IsQueueEnabled(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t transmit);
[[nodiscard]] HWL_STATUS HwlGbe1DisableReceiveQueue(HwlAdapter* adapter, std::uint32_t queue);
// `info` receives a whole Gbe1TxQueue or Gbe1RxQueue.
[[nodiscard]] HWL_STATUS HwlGbe1GetTxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS HwlGbe1GetTxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* info);
[[nodiscard]] HWL_STATUS HwlGbe1GetRxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS HwlGbe1GetRxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* info);
[[nodiscard]] HWL_STATUS HwlGbe1GetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlGbe1GetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
// -1 for the current queue; 0 when there is no buffer.
HWL_DEVICE_ADDRESS HwlGbe1GetTxQueueCurrentBuffer(HwlAdapter* adapter, std::int32_t queue);
HWL_DEVICE_ADDRESS HwlGbe1GetRxQueueCurrentBuffer(HwlAdapter* adapter, std::uint32_t queue);
[[nodiscard]] HWL_STATUS HwlGbe1SetRxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
[[nodiscard]] HWL_STATUS HwlGbe1SetTxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
std::uint32_t HwlGbe1GetRxDescriptorType(HwlAdapter* adapter);
std::uint32_t HwlGbe1GetTxDescriptorType(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetResourceCalculationMethod(HwlAdapter* adapter, std::uint8_t transmit,
                                                             std::uint32_t method);
std::uint32_t HwlGbe1GetSupportedResourceCalculationMethods(HwlAdapter* adapter, std::uint8_t transmit);
// Not in the operation table: the current transmit queue's record, and its
// free count by the generic default.
[[nodiscard]] HWL_STATUS _HwlGbe1GetCurrentTxQueueRecord(HwlAdapter* adapter, Gbe1TxQueue** record);
[[nodiscard]] HWL_STATUS _HwlGbe1GetCurrentTxFreeCount(HwlAdapter* adapter, std::uint32_t* count);
// Every pool buffer free again and no slot holding one.
HWL_STATUS _HwlGbe1ResetTransmitBufferIndexes(HwlAdapter* adapter);
// A VF's receive queue defaults (its SRRCTL and VMOLR).
HWL_STATUS _HwlGbe1VirtSetupReceiveQueue(HwlAdapter* adapter, std::uint32_t queue);
