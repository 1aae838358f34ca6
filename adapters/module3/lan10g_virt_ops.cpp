// A virtual function's own operations: its registers through its parent,
// its units and queues, descriptor types, link, address, statistics,
// features and mailbox.
#include "lan10g_virt_ops.h"
#include "hwl_status.h"
#include "lan10g_context.h"
#include "lan10g_virt.h"

std::uint32_t Lan10gVfNumber(const HwlAdapter* adapter) {
  return adapter->VirtualFunctionNumber - LAN10G_VF_SLOT_CODE_BASE;
}

HWL_STATUS _HwlLan10gVirtReadRegister32(HwlAdapter*, std::uint32_t, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan10gVirtWriteRegister32(HwlAdapter*, std::uint32_t, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }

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
