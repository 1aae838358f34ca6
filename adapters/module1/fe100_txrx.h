// The 100-megabit module's rings: the circle of command blocks the command
// unit runs and the list of receive frame descriptors the receive unit
// fills, their allocation, their set-up at every start, the units' switches,
// the free-CB count and the queue records. Internal to the module and its tests.
#pragma once

#include <cstdint>

#include "fe100_context.h"
#include "fe100_txrx_layout.h"
#include "hwl_internal.h"

// Slots 43 and 45 take the count in their first argument; 0 or 0xFFFFFFFF
// asks for the default (64 CBs, 256 RFDs).
[[nodiscard]] HWL_STATUS _HwlFe100AllocateTransmitResources(HwlAdapter* adapter, std::int32_t count,
                                                            std::uint32_t unused);
[[nodiscard]] HWL_STATUS _HwlFe100AllocateReceiveResources(HwlAdapter* adapter, std::int32_t count,
                                                           std::uint32_t unused);
// Slots 46 and 47.
[[nodiscard]] HWL_STATUS HwlFe100FreeTransmitResources(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlFe100FreeReceiveResources(HwlAdapter* adapter);

// At every start: every CB free, every RFD empty. A ring not allocated is skipped.
void _HwlFe100SetupTransmitStructures(HwlAdapter* adapter);
void _HwlFe100SetupReceiveStructures(HwlAdapter* adapter);

// Slots 51 and 52.
[[nodiscard]] HWL_STATUS HwlFe100SetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlFe100SetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable);

// The receive unit's status bits (16 ready, 8 out of resources).
std::uint16_t Fe100ReceiveUnitStatus(HwlAdapter* adapter);

// Slots 145, 147, 161 and 162.
[[nodiscard]] HWL_STATUS _HwlFe100GetRxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS _HwlFe100GetTxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS _HwlFe100GetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlFe100GetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);

// Traces of both rings.
void _HwlFe100DumpTransmitRing(HwlAdapter* adapter);
void _HwlFe100DumpReceiveRing(HwlAdapter* adapter);
