// Small operations: bus information, module number, receive-address count,
// the configuration-space register window and the jumbo-frame workaround.
#include "gbe1_i.h"
#include "lan1g_baltreelan.h"

namespace {

constexpr HWL_DEBUG_MASK kWorkaroundTrace = 0x100000;
constexpr std::uint32_t kStatus = 0x0008;
constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kAddressValid = 0x80000000;

// Receive-address entry n: 0x5400 + 8n up to entry 15, 0x5460 + 8n from 16.
std::uint32_t ReceiveAddressLow(std::uint32_t n) { return n < 16 ? 0x5400 + 8 * n : 0x5460 + 8 * n; }

}  // namespace

HWL_STATUS _HwlGbe1GetBusInfo(HwlAdapter* adapter) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  (void)lan1g_get_bus_info(hw);  // what it cannot learn stays unknown
  if (Gbe1MacCode(adapter) < 60) hw->bus.func = static_cast<std::uint16_t>((adapter->Location.packed >> 13) & 0x7);
  return HWL_SUCCESS;
}

std::int32_t HwlGbe1GetModuleNumber(HwlAdapter*) { return 0; }

std::uint32_t HwlGbe1GetReceiveAddressCount(HwlAdapter* adapter) { return Gbe1Hw(adapter)->mac.rar_entry_count; }

HWL_STATUS _HwlGbe1SetupCsrAccessThroughPciIo(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code != 54 && code != 55 && code != 56 && code < 64) return HwlStatus(kHwlResourceIsUnavailable);
  HwlDebugPrint(GBE1_TRACE_INIT, "Registers for access to the CSR via PCI I/O Configuration Space - configured\n");
  adapter->PciIoAddressRegister = 0x26;
  adapter->PciIoDataRegister = 0x27;
  adapter->PciIoEnableBit = 0x80000000;
  HwlInitializeSpinLock(&adapter->PciIoLock);
  return HWL_SUCCESS;
}

bool HwlGbe1IsCsrAccessThroughPciIoAllowed(HwlAdapter* adapter) {
  HwlDebugPrint(GBE1_TRACE_INIT, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
  if (_HwlGbe1SetupCsrAccessThroughPciIo(adapter) != HWL_SUCCESS) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Access to CSR via I/O PCI is not supported for this device\n");
    return false;
  }
  std::uint32_t value = 0;
  const HWL_STATUS status = HwlReadMacRegister32(adapter, kStatus, &value);
  HwlDebugPrint(GBE1_TRACE_INIT, "CSR via PCI I/O: STATUS #%08X\n", value);
  if (status == HWL_SUCCESS && value != 0 && value != 0xFFFFFFFF) return true;
  HwlDebugPrint(GBE1_TRACE_INIT, "CSR via PCI I/O: STATUS RD error (#%08x)\n", status);
  return false;
}

HWL_STATUS HwlGbe1SetJumboFrameWorkaround(HwlAdapter* adapter, std::uint8_t enable) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  HwlDebugPrint(kWorkaroundTrace, "Jumbo Frames workaround %s\n", enable != 0 ? "enabled" : "disabled");
  std::uint32_t value = 0;
  if (enable != 0) {
    const std::uint32_t n = HwlGetReceiveAddressCount(adapter);
    // The broadcast address, valid once the loop below marks it so.
    (void)HwlWriteMacRegister32(adapter, ReceiveAddressLow(n), 0xFFFFFFFF);
    (void)HwlWriteMacRegister32(adapter, ReceiveAddressLow(n) + 4, 0x0000FFFF);
    for (std::uint32_t i = 0; i <= n; ++i) {
      if (HwlReadMacRegister32(adapter, ReceiveAddressLow(i) + 4, &value) != HWL_SUCCESS) continue;
      (void)HwlWriteMacRegister32(adapter, ReceiveAddressLow(i) + 4, value | kAddressValid);
    }
  }
  if (lan1g_tunsel_jumbo_workaround_baltreelan(hw, enable != 0) != LAN1G_SUCCESS) {
    return HwlStatus(kHwlConfigurationFailed);
  }
  if (HwlReadMacRegister32(adapter, kExtendedControl, &value) == HWL_SUCCESS) {
    value = enable != 0 ? value | 0x1000 : value & ~0x1000u;
    (void)HwlWriteMacRegister32(adapter, kExtendedControl, value);
  }
  return HWL_SUCCESS;
}
