// The register window and the MSI-X window.
#include "lan40g_i_registers.h"

#include "hwl_status.h"

namespace {

// A dword at `offset` lies wholly inside the window: its last byte too.
bool InsideWindow(std::uint32_t offset) { return offset <= LAN40G_WINDOW_BYTES - 4; }

bool InsideMsixWindow(std::uint32_t index) { return index < LAN40G_MSIX_WINDOW_BYTES / 4; }

}  // namespace

HWL_DEVICE_ADDRESS _HwlLan40gGetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical) {
  if (physical != nullptr) *physical = adapter->RegisterWindowPhysical;
  return adapter->RegisterWindow;
}

HWL_STATUS _HwlLan40gReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (Lan40gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  if (adapter->RegisterWindow == 0 || !InsideWindow(offset)) return HwlStatus(kHwlInvalidMacRegister);
  *value = HwlReadMmio32(adapter->RegisterWindow + offset);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gWriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (Lan40gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (adapter->RegisterWindow == 0 || !InsideWindow(offset)) return HwlStatus(kHwlInvalidMacRegister);
  (void)HwlWriteMmio32(adapter->RegisterWindow + offset, value);  // answers the byte count
  return HWL_SUCCESS;
}

std::uint32_t _HwlLan40gGetMsixBarSize(HwlAdapter*) { return LAN40G_MSIX_WINDOW_BYTES; }

// The index is bounded here too, so a caller of the slot itself cannot
// reach past the window.
HWL_STATUS _HwlLan40gReadMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t* value) {
  if (value == nullptr || !InsideMsixWindow(index)) return HWL_INVALID_PARAMETER;
  if (adapter->MsixWindow == 0) return HwlStatus(kHwlFeatureNotEnabledInHw);
  *value = HwlReadMmio32(adapter->MsixWindow + 4 * index);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gWriteMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t value) {
  if (!InsideMsixWindow(index)) return HWL_INVALID_PARAMETER;
  if (adapter->MsixWindow == 0) return HwlStatus(kHwlFeatureNotEnabledInHw);
  (void)HwlWriteMmio32(adapter->MsixWindow + 4 * index, value);  // answers the byte count
  return HWL_SUCCESS;
}
