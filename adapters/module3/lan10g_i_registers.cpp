// Register access through the memory window, and the test that tells
// whether the registers answer through the configuration-space window.
#include "hwl_status.h"
#include "lan10g_i_registers.h"

namespace {

// The window's bytes by the MAC type word; an offset whose dword leaves it
// is refused.
bool InsideWindow(const HwlAdapter* adapter, std::uint32_t offset) {
  return offset <= Lan10gWindowBytes(adapter->MacType) - 4;
}

}  // namespace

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
  return HWL_SUCCESS;
}

// The configuration window's set-up and its test (five steps with their
// traces) join with the module's register-access methods; until then no
// adapter is reached through the window, and an open that needs it fails.
bool _HwlLan10gIsCsrAccessThroughPciIoAllowed(HwlAdapter*) { return false; }
