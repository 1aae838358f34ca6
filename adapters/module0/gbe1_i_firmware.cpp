// The integrated-NVM controllers' management firmware: reloading it, its
// version in the flash, its status; and whether manageability is on.
#include <cstdint>

#include "gbe1_i_firmware.h"
#include "gbe1_context.h"
#include "hwl_defaults.h"
#include "hwl_status.h"
#include "lan1g_defines.h"
#include "lan1g_manage.h"

namespace {

constexpr HWL_DEBUG_MASK kFirmwareTrace = 0x80000;
constexpr HWL_DEBUG_MASK kEepromFailureTrace = 0x840000;

constexpr std::uint32_t kFirmwareSemaphore = 0x5B54;  // FWSM
constexpr std::uint32_t kManageabilityControl = 0x5820;
constexpr std::uint32_t kManageabilityEnabled = 0x40000;
constexpr std::uint32_t kInitManageability = 0x10;

constexpr std::uint32_t kFirmwarePointerWord = 0x10;  // bits 0-14: the firmware area in 4 KB units
constexpr std::uint32_t kFirmwarePointerMask = 0x7FFF;
constexpr std::uint32_t kFirmwareAreaUnit = 4096;
constexpr std::uint32_t kVersionWordOffset = 0x290;
constexpr std::uint32_t kNoFlash = 2;

bool IsHandleValid(const HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

}  // namespace

HWL_STATUS HwlGbe1LoadFirmware(HwlAdapter* adapter, const void* image, std::uint32_t length) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::int32_t result = lan1g_load_firmware(Gbe1Hw(adapter), static_cast<const std::uint32_t*>(image), length);
  switch (result) {
    case LAN1G_SUCCESS: return HWL_SUCCESS;
    case LAN1G_ERR_INVALID_ARGUMENT: return HWL_INVALID_PARAMETER;
    case LAN1G_ERR_CONFIG: return HwlStatus(kHwlFeatureNotEnabledInHw);
    default: return HwlStatus(kHwlHostInterfaceCommandFailure);
  }
}

HWL_STATUS HwlGbe1GetFirmwareVersion(HwlAdapter* adapter, char* text) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (text == nullptr) return HWL_INVALID_PARAMETER;
  if (HwlGetNvmType(adapter) == kNoFlash) {
    HwlDebugPrint(kEepromFailureTrace, "Flash not present");
    return HwlStatus(kHwlFlashDoesNotExist);
  }
  std::uint16_t pointer = 0;
  HWL_STATUS status = HwlReadEeprom16(adapter, kFirmwarePointerWord, &pointer);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kEepromFailureTrace, "Error reading EEPROM");
    return status;
  }
  return HwlReadFirmwareRevision(adapter, (pointer & kFirmwarePointerMask) * kFirmwareAreaUnit + kVersionWordOffset,
                                 text);
}

HWL_STATUS _HwlFennickGetFirmwareStatus(HwlAdapter* adapter, std::uint32_t* firmware_status) {
  if (IsHandleValid(adapter)) return HwlReadFirmwareStatus(adapter, kFirmwareSemaphore, firmware_status);
  const HWL_STATUS status = HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(kFirmwareTrace, "Error: _HwlFennickGetFirmwareStatus returned %x\n", status);
  return status;
}

bool HwlGbe1IsManageabilityEnabled(HwlAdapter* adapter) {
  if (!IsHandleValid(adapter)) return false;
  if ((adapter->InitFlags & kInitManageability) == 0) return false;
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, kManageabilityControl, &value) != HWL_SUCCESS) return false;
  return (value & kManageabilityEnabled) != 0;
}
