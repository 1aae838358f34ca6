// A virtual function's own operations: its registers through its parent,
// its units and queues, descriptor types, link, address, statistics,
// features and mailbox.
#include "lan10g_virt_ops.h"
#include "hwl_status.h"
#include "lan10g_context.h"
#include "lan10g_mbx.h"
#include "lan10g_virt.h"
#include "lan10g_vf.h"

// The one translation of a VF offset: callers (the shared code too) pass
// the VF's own offsets. A number past the last VF has no registers in the
// parent's window, and the map would hand its offsets back unchanged, onto
// the parent's own registers.
namespace {

bool Translate(const HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* parent_offset) {
  const std::uint32_t vf = Lan10gVfNumber(adapter);
  if (vf >= LAN10G_MAX_VFS) return false;
  *parent_offset = lan10g_map_vf_register(offset, vf);
  return true;
}

}  // namespace

HWL_STATUS _HwlLan10gVirtReadRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  std::uint32_t parent_offset = 0;
  if (!Translate(adapter, offset, &parent_offset)) return HwlStatus(kHwlInvalidMacRegister);
  return HwlReadMacRegister32(adapter->ParentAdapter, parent_offset, value);
}

HWL_STATUS _HwlLan10gVirtWriteRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  std::uint32_t parent_offset = 0;
  if (!Translate(adapter, offset, &parent_offset)) return HwlStatus(kHwlInvalidMacRegister);
  return HwlWriteMacRegister32(adapter->ParentAdapter, parent_offset, value);
}

HWL_STATUS _HwlLan10gVirtSetTransmitUnit(HwlAdapter*, std::uint8_t) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtSetReceiveUnit(HwlAdapter*, std::uint8_t) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtSetInterrupts(HwlAdapter*, std::uint8_t) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtSetRxDescriptorType(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtSetTxDescriptorType(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtSetCurrentTxQueue(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtSetCurrentRxQueue(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }

bool _HwlLan10gVirtIsQueueEnabled(HwlAdapter*, std::uint32_t, std::uint8_t) { return false; }

HWL_STATUS _HwlLan10gVirtResetLink(HwlAdapter*, HwlLinkSettings*, HwlLinkState*) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtGetLinkState(HwlAdapter*, HwlLinkState*) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtGetSupportedSpeedDuplex(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }

bool _HwlLan10gVirtHasLinkStateChanged(HwlAdapter*) { return false; }

HWL_STATUS _HwlLan10gVirtReadAdapterMacAddress(HwlAdapter*, std::uint8_t*) { return HwlStatus(kHwlNotImplemented); }

std::uint32_t _HwlLan10gVirtGetMediaType(HwlAdapter*) { return 0; }

HWL_STATUS _HwlLan10gVirtGetStatistics(HwlAdapter*, void*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtUpdateTotalPacketCounts(HwlAdapter*, std::uint8_t, std::uint8_t) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtUpdateSupportedFeatures(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }

std::int32_t _HwlLan10gVirtGetModuleNumber(HwlAdapter*) { return 3; }

HWL_STATUS _HwlLan10gVirtSendMailboxMessage(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtReceiveMailboxMessage(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtWriteIndirect(HwlAdapter*, std::uint32_t, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtReadIndirect(HwlAdapter*, std::uint32_t, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }
