// Flash identification and mapping. The part is identified through a small
// window, then mapped as wide as both the part and the window the EEPROM
// asks for allow.
#include "xge10_i_flash.h"

#include <algorithm>

#include "hwl_flash_i.h"
#include "hwl_status.h"

namespace {

void Forget(HwlFlashInfo& flash) {
  flash.WindowVirtual = 0;
  flash.FlashId = 0;
  flash.FlashSize = 0;
}

// The window word 15 chooses, when the image's checksum holds.
std::uint32_t WindowBytes(HwlAdapter* adapter) {
  std::uint16_t checksum = 0;
  std::uint16_t stored = 0;
  std::uint16_t word15 = 0;
  // A word that cannot be read leaves the checksum failing: 64 KB.
  const bool read = HwlCalculateEepromChecksum(adapter, &checksum) == HWL_SUCCESS &&
                    HwlReadEeprom16(adapter, 63, &stored) == HWL_SUCCESS &&
                    HwlReadEeprom16(adapter, 15, &word15) == HWL_SUCCESS;
  return _HwlXge10FlashWindowBytes(read && checksum == stored, word15);
}

}  // namespace

HWL_STATUS _HwlXge10MapFlash(HwlAdapter* adapter) {
  HwlFlashInfo& flash = adapter->FlashInfo;
  if (flash.WindowPhysical == 0) return HwlStatus(kHwlFlashDoesNotExist);
  HWL_DEVICE_ADDRESS window = 0;
  const std::uint32_t id_window = XGE10_FLASH_ID_WINDOW;
  if (HwlMapPhysicalMemory(&window, flash.WindowPhysical, &id_window) != HWL_SUCCESS || window == 0) {
    Forget(flash);
    return HwlStatus(kHwlMemoryMappingFailed);
  }
  flash.WindowVirtual = window;
  flash.FlashSize = id_window;
  std::uint32_t part = 0;
  std::uint16_t id = 0;
  (void)_HwlGetFlashIdAndSize(adapter, &part, &id);                       // an unknown part has size 0
  (void)HwlUnmapPhysicalMemory(window, flash.WindowPhysical, id_window);  // nothing to do on a refusal
  Forget(flash);

  const std::uint32_t mapped = std::min(part, WindowBytes(adapter));
  if (mapped == 0) return HWL_SUCCESS;  // an unknown part: the flash slots say there is none
  window = 0;
  if (HwlMapPhysicalMemory(&window, flash.WindowPhysical, &mapped) != HWL_SUCCESS || window == 0) {
    return HwlStatus(kHwlMemoryMappingFailed);
  }
  flash.WindowVirtual = window;
  flash.FlashId = id;
  flash.FlashSize = mapped;  // what the generic flash layer may reach, and what the release unmaps
  flash.ModuleWord = 0;
  return HWL_SUCCESS;
}

void _HwlXge10UnmapFlash(HwlAdapter* adapter) {
  HwlFlashInfo& flash = adapter->FlashInfo;
  if (flash.WindowVirtual == 0) return;
  (void)HwlUnmapPhysicalMemory(flash.WindowVirtual, flash.WindowPhysical, flash.FlashSize);  // nothing to do
  Forget(flash);
}

HWL_STATUS _HwlXge10GetFlashAddress(HwlAdapter* adapter, HWL_DEVICE_ADDRESS* mapping, std::uint64_t* physical) {
  if (mapping == nullptr) return 1;
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return _HwlAnswerFlashAddress(adapter, mapping, physical);
}
