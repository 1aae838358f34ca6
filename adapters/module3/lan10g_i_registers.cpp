// How the module reaches the controller's registers: the memory window, the
// I/O-port pair and the configuration-space window with its test, the
// switch between the first two, and the windows' addresses (registers,
// I/O base, MSI-X table).
#include "hwl_status.h"
#include "lan10g_device_ids.h"
#include "lan10g_i_registers.h"

namespace {

constexpr std::uint32_t kIoAddressPort = 0;  // the I/O base plus these
constexpr std::uint32_t kIoDataPort = 4;
constexpr std::uint32_t kMethodIoPorts = 1;
constexpr std::uint32_t kKindNotSwitched = 1;  // a kind the switch answers "Not Implemented" for

// The configuration window: address and data dwords 38 and 39 (0x98, 0x9C).
constexpr std::uint32_t kPciIoAddressDword = 38;
constexpr std::uint32_t kPciIoDataDword = 39;
constexpr std::uint32_t kPciIoEnable = 0x80000000;

// The window test reads NVM words through the word read register: 0x19
// starts a read of word 6, whose value names the word read next.
constexpr std::uint32_t kWordRead = 0x10014;
constexpr std::uint32_t kFirstWordRead = 0x19;
constexpr std::uint32_t kWordStart = 0x1;
constexpr std::uint32_t kWordDone = 0x2;

constexpr std::uint32_t kManageability = 0x42D0;  // bit 0: firmware manages the port

// The window's bytes by the MAC type word; an offset whose dword leaves it
// is refused.
bool InsideWindow(const HwlAdapter* adapter, std::uint32_t offset) {
  return offset <= Lan10gWindowBytes(adapter->MacType) - 4;
}

// A read of the word read register that shows a finished read.
bool WordReadDone(HWL_STATUS status, std::uint32_t value) {
  return status == HWL_SUCCESS && (value & kWordDone) != 0 && (value & kWordStart) == 0;
}

// A write of the word read register through the window, traced first.
HWL_STATUS StartWordRead(HwlAdapter* adapter, std::uint32_t value) {
  HwlDebugPrint(LAN10G_TRACE_INIT, "Set #%08x in #%08x CSR reg\n", value, kWordRead);
  return HwlWriteMacRegister32(adapter, kWordRead, value);
}

}  // namespace

// ---- the memory window ----
HWL_STATUS _HwlLan10gReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (Lan10gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  if (adapter->RegisterWindow == 0 || !InsideWindow(adapter, offset)) return HwlStatus(kHwlInvalidMacRegister);
  *value = HwlReadMmio32(adapter->RegisterWindow + offset);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gWriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (Lan10gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (adapter->RegisterWindow == 0 || !InsideWindow(adapter, offset)) return HwlStatus(kHwlInvalidMacRegister);
  (void)HwlWriteMmio32(adapter->RegisterWindow + offset, value);  // answers the byte count
  // The velnik validation platform (0x52FF, an emulation of the silicon)
  // may hold posted writes back: a read of CTRL pushes each one through
  // before the next access.
  if (lan10g_device_id_has(adapter->DeviceId, LAN10G_ID_WRITE_FLUSH)) (void)HwlReadMmio32(adapter->RegisterWindow);
  return HWL_SUCCESS;
}

// ---- the I/O-port pair ----
HWL_STATUS _HwlLan10gReadMacRegister32Io(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (Lan10gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  if (adapter->IoBase == 0) return HwlStatus(kHwlIoFailure);
  if (!InsideWindow(adapter, offset)) return HwlStatus(kHwlInvalidMacRegister);
  (void)HwlWritePort32(adapter->IoBase + kIoAddressPort, offset);  // a port write has no failure to report
  *value = HwlReadPort32(adapter->IoBase + kIoDataPort);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gWriteMacRegister32Io(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (Lan10gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (adapter->IoBase == 0) return HwlStatus(kHwlIoFailure);
  if (!InsideWindow(adapter, offset)) return HwlStatus(kHwlInvalidMacRegister);
  (void)HwlWritePort32(adapter->IoBase + kIoAddressPort, offset);  // a port write has no failure to report
  (void)HwlWritePort32(adapter->IoBase + kIoDataPort, value);      // nor has this one
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetRegisterAccessMethod(HwlAdapter* adapter, std::uint32_t method, std::uint32_t kind) {
  if (adapter == nullptr) return HwlStatus(kHwlNotImplemented);
  HwlAdapterOperations& ops = adapter->Operations;
  if (method == kMethodIoPorts) {
    ops.ReadMacRegister32 = _HwlLan10gReadMacRegister32Io;
    ops.WriteMacRegister32 = _HwlLan10gWriteMacRegister32Io;
  } else {
    ops.ReadMacRegister32 = _HwlLan10gReadMacRegister32;
    ops.WriteMacRegister32 = _HwlLan10gWriteMacRegister32;
  }
  // The switch above stands whatever the kind.
  return kind == kKindNotSwitched ? HwlStatus(kHwlNotImplemented) : HWL_SUCCESS;
}

// ---- the configuration window ----
HWL_STATUS _HwlLan10gConfigureCsrThroughPciIo(HwlAdapter* adapter) {
  if (!Lan10gIsTessalOrLater(adapter->MacType)) return HwlStatus(kHwlResourceIsUnavailable);
  HwlDebugPrint(LAN10G_TRACE_INIT, "Configure registers for Access to the CSR via PCI I/O Configuration Space\n");
  adapter->PciIoAddressRegister = kPciIoAddressDword;
  adapter->PciIoDataRegister = kPciIoDataDword;
  adapter->PciIoEnableBit = kPciIoEnable;
  adapter->PciIoWindowBytes = Lan10gWindowBytes(adapter->MacType);
  HwlInitializeSpinLock(&adapter->PciIoLock);
  return HWL_SUCCESS;
}

// Two reads of NVM words through the window: each must come back done,
// the second at the word the first one names.
bool _HwlLan10gIsCsrAccessThroughPciIoAllowed(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10G_TRACE_INIT, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
  if (adapter == nullptr || _HwlLan10gConfigureCsrThroughPciIo(adapter) != HWL_SUCCESS) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "Access to CSR vis I/O PCI is not supported for this device\n");
    return false;
  }

  HWL_STATUS status = StartWordRead(adapter, kFirstWordRead);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "CSR via PCI I/O: PCIe Gen Config WR error #%08x\n", status);
    return false;
  }

  std::uint32_t value = 0;
  status = HwlReadMacRegister32(adapter, kWordRead, &value);
  HwlDebugPrint(LAN10G_TRACE_INIT, "CSR via PCI I/O: PCIe Gen Config #%08X\n", value);
  if (!WordReadDone(status, value)) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "CSR via PCI I/O: PCIe Gen Config RD error #%08x\n", status);
    return false;
  }

  status = StartWordRead(adapter, ((value >> 16) + 2) * 4 + 1);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(LAN10G_TRACE_INIT, "CSR via PCI I/O: PCIe Config Word 2 WR error #%08x\n", status);
    return false;
  }

  value = 0;
  status = HwlReadMacRegister32(adapter, kWordRead, &value);
  HwlDebugPrint(LAN10G_TRACE_INIT, "CSR via PCI I/O: PCIe Gen Config #%08X\n", value);
  if (WordReadDone(status, value)) return true;
  HwlDebugPrint(LAN10G_TRACE_INIT, "CSR via PCI I/O: PCIe Config Word 2 RD error (#%08x)\n", status);
  return false;
}

// ---- the windows' addresses and the MSI-X table ----
HWL_DEVICE_ADDRESS _HwlLan10gGetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical) {
  if (physical != nullptr) *physical = adapter->RegisterWindowPhysical;
  return adapter->RegisterWindow;
}

std::uint32_t _HwlLan10gGetIoBaseAddress(HwlAdapter* adapter) { return adapter->IoBase; }

std::uint32_t _HwlLan10gGetMsixBarSize(HwlAdapter*) { return LAN10G_MSIX_WINDOW_BYTES; }

// The index is bounded here too, so a caller of the slot itself cannot
// reach past the table.
HWL_STATUS _HwlLan10gReadMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t* value) {
  if (value == nullptr || index >= LAN10G_MSIX_WINDOW_BYTES / 4) return HWL_INVALID_PARAMETER;
  if (adapter->MsixWindow != 0) *value = HwlReadMmio32(adapter->MsixWindow + 4 * index);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gWriteMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t value) {
  if (index >= LAN10G_MSIX_WINDOW_BYTES / 4) return HWL_INVALID_PARAMETER;
  if (adapter->MsixWindow != 0) {
    (void)HwlWriteMmio32(adapter->MsixWindow + 4 * index, value);  // answers the byte count
  }
  return HWL_SUCCESS;
}

// ---- manageability ----
bool _HwlLan10gIsManageabilityEnabled(HwlAdapter* adapter) {
  if ((adapter->InitFlags & LAN10G_INIT_MANAGEABILITY) == 0) return false;
  std::uint32_t value = 0;
  return HwlReadMacRegister32(adapter, kManageability, &value) == HWL_SUCCESS && (value & 1) != 0;
}
