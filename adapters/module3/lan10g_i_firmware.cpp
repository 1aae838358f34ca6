// Over-temperature, the thermal refresh and the firmware's version and
// status.
#include <cstdio>

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_flash_modules.h"
#include "lan10g_i_firmware.h"

namespace {

constexpr HWL_DEBUG_MASK kEepromFailureTrace = 0x840000;
constexpr HWL_DEBUG_MASK kFlashFailureTrace = 0x880000;

constexpr std::uint32_t kStatus = 0x8;
constexpr std::uint32_t kStatusOverheated = 0x100000;  // bit 20
constexpr std::uint32_t kFirmwareSemaphore = 0x10148;
constexpr std::uint32_t kSensorTripped = 0x1;     // bit 0

// Word 15 points at the firmware module in 4 KB units; bit 15 is no part of it.
constexpr std::uint32_t kFirmwarePointerWord = 15;
constexpr std::uint32_t kFirmwarePointerMask = 0x7FFF;
constexpr std::uint32_t kFirmwareAreaShift = 12;
constexpr std::uint32_t kDateCountOffset = 8;  // the count of words before the date
constexpr std::uint32_t kOrvikRevisionOffset = 0x290;  // in the firmware module
constexpr std::uint32_t kNoNvm = 2;

}  // namespace

HWL_STATUS _HwlLan10gCheckOverheating(HwlAdapter* adapter, std::uint8_t* overheated) {
  HwlDebugPrint(LAN10G_TRACE_MODULE_ENTRY, "Entering _HwlLan10gCheckOverheating");
  if (overheated == nullptr) return HWL_INVALID_PARAMETER;
  *overheated = 0;
  if ((HwlReadRegister32(adapter, kFirmwareSemaphore) & kSensorTripped) != 0 &&
      (HwlReadRegister32(adapter, kStatus) & kStatusOverheated) != 0) {
    *overheated = 1;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gReadThermalData(HwlAdapter* adapter, void*) {
  HwlDebugPrint(LAN10G_TRACE_MODULE_ENTRY, "Entering _HwlLan10gReadThermalData");
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (lan10g_get_thermal_sensor_data(hw) != 0) return HwlStatus(kHwlNotImplemented);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetFirmwareVersion(HwlAdapter* adapter, char* text) {
  if (text == nullptr) return HWL_INVALID_PARAMETER;
  std::uint16_t pointer = 0;
  HWL_STATUS status = HwlReadEeprom16(adapter, kFirmwarePointerWord, &pointer);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kEepromFailureTrace, "Error reading eeprom");
    return status;
  }
  const std::uint32_t base = (pointer & kFirmwarePointerMask) << kFirmwareAreaShift;
  std::uint16_t count = 0;
  std::uint16_t words[3] = {};  // the date's two words, then the revision
  status = HwlReadFlash16(adapter, base + kDateCountOffset, &count);
  for (std::uint32_t i = 0; i < 3 && status == HWL_SUCCESS; ++i) {
    status = HwlReadFlash16(adapter, base + 10 + 2 * std::uint32_t{count} + 2 * i, &words[i]);
  }
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashFailureTrace, "Error reading flash");
    return status;
  }
  std::snprintf(text, HWL_FIRMWARE_VERSION_TEXT_SIZE, "DATE:%d-%d-%d REV:%d.%d", words[0] >> 8, words[0] & 0xFF,
                words[1], words[2] >> 8, words[2] & 0xFF);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlOrvikGetFirmwareVersion(HwlAdapter* adapter, char* text) {
  if (text == nullptr) return HWL_INVALID_PARAMETER;
  if (HwlGetNvmType(adapter) == kNoNvm) {
    HwlDebugPrint(kFlashFailureTrace, "Flash not present");
    return HwlStatus(kHwlFlashDoesNotExist);
  }
  std::uint32_t offset = 0;
  HWL_STATUS status = _HwlLan10gGetFlashModuleOffset(adapter, LAN10G_FLASH_MODULE_FIRMWARE, &offset);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kEepromFailureTrace, "Error reading EEPROM");
    return status;
  }
  return HwlReadFirmwareRevision(adapter, offset + kOrvikRevisionOffset, text);
}

HWL_STATUS _HwlLan10gGetFirmwareStatus(HwlAdapter* adapter, std::uint32_t* firmware_status) {
  return HwlReadFirmwareStatus(adapter, kFirmwareSemaphore, firmware_status);
}
