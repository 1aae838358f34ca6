// How the adapter is reached: its PCI bus information, the module number the
// registry knows it by, and the register window in PCI configuration space.
#include "gbe1_i_bus.h"
#include "gbe1_context.h"
#include "hwl_status.h"
#include "lan1g_api.h"

namespace {

constexpr std::uint32_t kStatus = 0x0008;

}  // namespace

HWL_STATUS _HwlGbe1GetBusInfo(HwlAdapter* adapter) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  (void)lan1g_get_bus_info(hw);  // what it cannot learn stays unknown
  if (Gbe1Generation(Gbe1MacCode(adapter)) < 3) {
    hw->bus.func = static_cast<std::uint16_t>((adapter->Location.packed >> 13) & 0x7);
  }
  return HWL_SUCCESS;
}

std::int32_t HwlGbe1GetModuleNumber(HwlAdapter*) { return 0; }


HWL_STATUS _HwlGbe1SetupCsrAccessThroughPciIo(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (!Gbe1HasCsrWindow(code)) return HwlStatus(kHwlResourceIsUnavailable);
  HwlDebugPrint(GBE1_TRACE_INIT, "Registers for access to the CSR via PCI I/O Configuration Space - configured\n");
  adapter->PciIoAddressRegister = 0x26;
  adapter->PciIoDataRegister = 0x27;
  adapter->PciIoEnableBit = 0x80000000;
  adapter->PciIoWindowBytes = GBE1_REGISTER_WINDOW_BYTES;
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
