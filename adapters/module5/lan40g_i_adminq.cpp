// The admin queue for library callers.
#include "lan40g_i_adminq.h"

#include "hwl_status.h"

HWL_STATUS _HwlLan40gInitializeAdminQueue(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gShutdownAdminQueue(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gSendAdminQueueCommand(HwlAdapter*, void*, std::uint32_t, void*, std::uint32_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlLan40gCleanupAdminQueue(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gReceiveAdminQueueEvent(HwlAdapter*, void*, std::uint32_t, void*, std::uint32_t, std::uint32_t*) {
  return HwlStatus(kHwlNotImplemented);
}
