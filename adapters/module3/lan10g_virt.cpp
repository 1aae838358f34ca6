// Virtual functions seen from the physical function: switching them on and
// off, listing their locations, turning a location into a device record,
// and the mailbox and the VF count the physical function answers for them.
#include "lan10g_virt.h"
#include "hwl_status.h"
#include "lan10g_context.h"

std::uint32_t Lan10gVfSlotCode(std::uint32_t location_word) {
  const std::uint32_t routing = (location_word >> 8) & 0x7F;
  return routing < LAN10G_VF_SLOT_CODE_BASE ? 0 : (routing - LAN10G_VF_SLOT_CODE_BASE) / 2;
}

bool _HwlLan10gIsVirtualFunction(const HWL_DEVICE_LOCATION*) { return false; }

HWL_STATUS _HwlLan10gVirtGetDeviceInfoFromSlot(HWL_DEVICE_LOCATION, HWL_DEVICE*) { return HWL_INVALID_PARAMETER; }

HWL_STATUS _HwlLan10gEnableVirtualDevices(HwlAdapter*, std::uint32_t, std::uint8_t) {
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlLan10gGetVirtualDeviceLocations(HwlAdapter*, HWL_DEVICE_LOCATION*, std::uint32_t*) {
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlLan10gSendMailboxMessage(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gReceiveMailboxMessage(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }

std::uint32_t _HwlLan10gGetNumOfSupportedVfs(HwlAdapter*) { return 0; }
