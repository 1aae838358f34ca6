// Flash writes switched on and off through EEPROM control, and orvik's
// whole-flash erase through FLA.
#include "hwl_status.h"
#include "lan10g_flash_writes.h"
#include "lan10g_i_polls.h"

namespace {

constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;

constexpr std::uint32_t kEepromControl = 0x10010;
constexpr std::uint32_t kWriteControl = 0x30;  // bits 4-5
constexpr std::uint32_t kWritesEnabled = 0x20;
constexpr std::uint32_t kWritesDisabled = 0x10;
constexpr std::uint32_t kFlashAccess = 0x1001C;
constexpr std::uint32_t kErase = 0x80000000;
constexpr std::uint32_t kBusy = 0x40000000;
constexpr std::uint32_t kErasePollMs = 1;

HWL_STATUS SetWriteControl(HwlAdapter* adapter, std::uint32_t bits) {
  const std::uint32_t value = HwlReadRegister32(adapter, kEepromControl);
  return HwlWriteMacRegister32(adapter, kEepromControl, (value & ~kWriteControl) | bits);
}

}  // namespace

HWL_STATUS _HwlLan10gEnableFlashWrites(HwlAdapter* adapter) { return SetWriteControl(adapter, kWritesEnabled); }

HWL_STATUS _HwlLan10gDisableFlashWrites(HwlAdapter* adapter) { return SetWriteControl(adapter, kWritesDisabled); }

HWL_STATUS _HwlOrvikEraseFlashImage(HwlAdapter* adapter) {
  const std::uint32_t saved = HwlReadRegister32(adapter, kEepromControl);
  HWL_STATUS status = HwlWriteMacRegister32(adapter, kEepromControl, saved & ~kWriteControl);
  if (status == HWL_SUCCESS) status = HwlWriteMacRegister32(adapter, kFlashAccess, kErase);
  if (status == HWL_SUCCESS) {
    bool busy = true;
    for (std::uint32_t poll = 0; poll < gLan10gModulePolls.FlashErase && busy; ++poll) {
      busy = (HwlReadRegister32(adapter, kFlashAccess) & kBusy) != 0;
      if (busy) HwlDelayMilliseconds(kErasePollMs);
    }
    if (busy) {
      HwlDebugPrint(kFlashTrace, "FLA bit indicates flash is busy and is not clearing. Erase did not succeed.\n");
      status = HwlStatus(kHwlFlashWriteFailed);
    }
  }
  // Write control as it was, whatever the erase gave.
  const HWL_STATUS restored = HwlWriteMacRegister32(adapter, kEepromControl, saved);
  return status != HWL_SUCCESS ? status : restored;
}
