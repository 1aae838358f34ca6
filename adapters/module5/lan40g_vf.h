// What lan40g_vf.cpp offers: virtual-function handles, each with its own
// shared-code context, and the VF admin queue the physical function
// programs into the per-VF admin-queue registers. The filler stores the
// operations in entries 0-17 of the adapter's extension table; the library
// never calls them.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

// The VF's shared-code context: a lan40g_hw and what follows it.
struct Lan40gVfHw {
  lan40g_hw Hw;
  std::uint32_t VfIndex;
  std::uint8_t AdminQueueUp;
};

struct Lan40gVfAdapter {
  Lan40gVfHw* VfHw;
  HwlAdapter* Adapter;  // the physical function
};

// Entries of the extension table.
constexpr std::uint32_t LAN40G_VF_INITIALIZE_ADAPTER = 0;
constexpr std::uint32_t LAN40G_VF_RELEASE_ADAPTER = 1;
constexpr std::uint32_t LAN40G_VF_INITIALIZE_ADMIN_QUEUE = 2;
constexpr std::uint32_t LAN40G_VF_SHUTDOWN_ADMIN_QUEUE = 3;
constexpr std::uint32_t LAN40G_VF_OPERATIONS = 18;
constexpr std::uint16_t LAN40G_VF_ADMIN_QUEUE_ENTRIES = 100;

using Lan40gVfInitializeAdapterOperation = HWL_STATUS (*)(HwlAdapter* adapter, std::uint32_t vf_index,
                                                          Lan40gVfAdapter** vf, std::uint8_t admin_queue);
using Lan40gVfReleaseAdapterOperation = HWL_STATUS (*)(Lan40gVfAdapter* vf);
using Lan40gVfInitializeAdminQueueOperation = HWL_STATUS (*)(Lan40gVfAdapter* vf, std::uint16_t entries);
using Lan40gVfShutdownAdminQueueOperation = HWL_STATUS (*)(Lan40gVfAdapter* vf);
using Lan40gVfNotImplementedOperation = HWL_STATUS (*)();

[[nodiscard]] HWL_STATUS _HwlLan40g_VfInitializeAdapter(HwlAdapter* adapter, std::uint32_t vf_index,
                                                        Lan40gVfAdapter** vf, std::uint8_t admin_queue);
HWL_STATUS _HwlLan40g_VfReleaseAdapter(Lan40gVfAdapter* vf);
[[nodiscard]] HWL_STATUS _HwlLan40gVfInitializeAdminQ(Lan40gVfAdapter* vf, std::uint16_t entries);
HWL_STATUS _HwlLan40gVfShutdownAdminQ(Lan40gVfAdapter* vf);
[[nodiscard]] HWL_STATUS _HwlLan40gVfInitSendQueue(Lan40gVfAdapter* vf);
[[nodiscard]] HWL_STATUS _HwlLan40gVfInitReceiveQueue(Lan40gVfAdapter* vf);
HWL_STATUS _HwlLan40gVfNotImplemented();
// Entries 0-17 of the adapter's extension table (none without the table).
void _HwlLan40gStoreVfOperations(HwlAdapter* adapter);
