// What lan10g_virt_adapter.cpp offers the rest of the 10-gigabit module: a
// virtual function's start, stop, reset and release, its reset handshake
// with its parent, and the ring programming its queues take.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS _HwlLan10gVirtReleaseAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtStartAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtStopAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtResetAdapter(HwlAdapter* adapter);
// The reset handshake: 0, "Timeout Error" or "Invalid MAC register".
[[nodiscard]] HWL_STATUS _HwlLan10gVirtReset(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtInitHardware(HwlAdapter* adapter);
// Queue `queue`'s split receive control and the parent's pool word for the VF.
void _HwlLan10gVirtSetupRxQueue(HwlAdapter* adapter, std::uint32_t queue);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtSetupRxRing(HwlAdapter* adapter, std::uint32_t queue);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtSetupTxRing(HwlAdapter* adapter, std::uint32_t queue);
[[nodiscard]] HWL_STATUS _HwlLan10gVirtRecycleRxDescriptor(HwlAdapter* adapter, std::uint32_t queue,
                                                           std::uint32_t index);
// Everything a VF open took (queue records, context, the parent); a failed
// open leaves nothing behind.
void _HwlLan10gVirtFreeResources(HwlAdapter* adapter);
