// Virtual-function handles and their admin queues.
#include "lan40g_vf.h"

#include "hwl_status.h"

HWL_STATUS _HwlLan40g_VfInitializeAdapter(HwlAdapter*, std::uint32_t, Lan40gVfAdapter**, std::uint8_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40g_VfReleaseAdapter(Lan40gVfAdapter*) { return HWL_SUCCESS; }
HWL_STATUS _HwlLan40gVfInitializeAdminQ(Lan40gVfAdapter*, std::uint16_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gVfShutdownAdminQ(Lan40gVfAdapter*) { return HWL_SUCCESS; }
HWL_STATUS _HwlLan40gVfInitSendQueue(Lan40gVfAdapter*) { return HwlStatus(kHwlInitializationFailed); }
HWL_STATUS _HwlLan40gVfInitReceiveQueue(Lan40gVfAdapter*) { return HwlStatus(kHwlInitializationFailed); }
HWL_STATUS _HwlLan40gVfNotImplemented() { return HwlStatus(kHwlNotImplemented); }

void _HwlLan40gStoreVfOperations(HwlAdapter* adapter) {
  if (adapter->ExtensionTable == nullptr) return;
  void** table = adapter->ExtensionTable;
  table[LAN40G_VF_INITIALIZE_ADAPTER] = reinterpret_cast<void*>(_HwlLan40g_VfInitializeAdapter);
  table[LAN40G_VF_RELEASE_ADAPTER] = reinterpret_cast<void*>(_HwlLan40g_VfReleaseAdapter);
  table[LAN40G_VF_INITIALIZE_ADMIN_QUEUE] = reinterpret_cast<void*>(_HwlLan40gVfInitializeAdminQ);
  table[LAN40G_VF_SHUTDOWN_ADMIN_QUEUE] = reinterpret_cast<void*>(_HwlLan40gVfShutdownAdminQ);
  for (std::uint32_t entry = LAN40G_VF_SHUTDOWN_ADMIN_QUEUE + 1; entry < LAN40G_VF_OPERATIONS; ++entry) {
    table[entry] = reinterpret_cast<void*>(_HwlLan40gVfNotImplemented);
  }
}
