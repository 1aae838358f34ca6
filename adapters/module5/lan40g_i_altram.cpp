// The firmware's alternate RAM, through the firmware's commands. Every
// failure names the address under the alternate-RAM trace category.
#include "lan40g_i_altram.h"

#include "hwl_status.h"

namespace {

// A block travels in the send queue's buffer: a count of dwords that does
// not fit it is refused before anything is sent (its byte count would not
// fit the command's 16-bit length either).
bool FitsSendBuffer(const lan40g_hw* hw, std::uint32_t dwords) {
  return dwords <= hw->asq_buf_size / 4u;
}

HWL_STATUS ReadFailed(const char* format, std::uint32_t address) {
  HwlDebugPrint(LAN40G_TRACE_ALT_RAM, format, address);
  return HwlStatus(kHwlAltramReadFailed);
}

HWL_STATUS WriteFailed(const char* format, std::uint32_t address) {
  HwlDebugPrint(LAN40G_TRACE_ALT_RAM, format, address);
  return HwlStatus(kHwlAltramWriteFailed);
}

}  // namespace

HWL_STATUS _HwlLan40gReadAltRam32(HwlAdapter* adapter, std::uint32_t address, std::uint32_t* value) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  if (lan40g_aq_read_alt_ram(hw, address, value, LAN40G_NO_SECOND_ADDRESS, nullptr) != LAN40G_SUCCESS) {
    return ReadFailed("_HwlLan40gReadAltRam32: read failed at address: %x", address);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gWriteAltRam32(HwlAdapter* adapter, std::uint32_t address, std::uint32_t value) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (lan40g_aq_write_alt_ram(hw, address, value, LAN40G_NO_SECOND_ADDRESS, 0, nullptr) != LAN40G_SUCCESS) {
    return WriteFailed("_HwlLan40gWriteAltRam32: write failed at address: %x", address);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gReadAltRam(HwlAdapter* adapter, std::uint32_t address, std::uint32_t dwords, void* buffer) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (buffer == nullptr) return HWL_INVALID_PARAMETER;
  if (!FitsSendBuffer(hw, dwords) || lan40g_aq_read_alt_ram_buffer(hw, address, dwords, buffer) != LAN40G_SUCCESS) {
    return ReadFailed("_HwlLan40gReadAltRam: read failed at address: %x", address);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gWriteAltRam(HwlAdapter* adapter, std::uint32_t address, std::uint32_t dwords, void* buffer) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (buffer == nullptr) return HWL_INVALID_PARAMETER;
  if (!FitsSendBuffer(hw, dwords) || lan40g_aq_write_alt_ram_buffer(hw, address, dwords, buffer) != LAN40G_SUCCESS) {
    return WriteFailed("_HwlLan40gWriteAltRam: write failed at address: %x", address);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gGetAltRamSize(HwlAdapter*, std::uint32_t* size) {
  if (size == nullptr) return HWL_INVALID_PARAMETER;
  *size = LAN40G_ALT_RAM_DWORDS;
  return HWL_SUCCESS;
}
