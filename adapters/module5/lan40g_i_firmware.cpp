// The firmware version text and the adapter's MAC address, both asked of
// the firmware.
#include "lan40g_i_firmware.h"

#include <algorithm>
#include <cstdio>

#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kFirmwareTrace = 0x800000;
constexpr std::uint32_t kMacAddressBytes = 6;

}  // namespace

HWL_STATUS _HwlLan40gGetFirmwareVersion(HwlAdapter* adapter, char* version) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (version == nullptr) return HWL_INVALID_PARAMETER;
  std::uint16_t fw_major = 0;
  std::uint16_t fw_minor = 0;
  std::uint16_t api_major = 0;
  std::uint16_t api_minor = 0;
  if (lan40g_aq_get_firmware_version(hw, &fw_major, &fw_minor, &api_major, &api_minor, nullptr) != LAN40G_SUCCESS) {
    version[0] = '\0';
    HwlDebugPrint(kFirmwareTrace, "Failed to fetch firmware version\n");
    return HwlStatus(kHwlAdminQueueCommandFailed);
  }
  std::snprintf(version, HWL_FIRMWARE_VERSION_TEXT_SIZE, "FW:%d.%d API:%d.%d", fw_major, fw_minor, api_major,
                api_minor);
  return HWL_SUCCESS;
}

// The caller's buffer changes only when the firmware answered.
HWL_STATUS _HwlLan40gReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (address == nullptr) return HWL_INVALID_PARAMETER;
  std::uint8_t read[kMacAddressBytes] = {};
  if (lan40g_get_mac_address(hw, read) != LAN40G_SUCCESS) return HwlStatus(kHwlHardwareFailure);
  std::copy(read, read + kMacAddressBytes, address);
  return HWL_SUCCESS;
}
