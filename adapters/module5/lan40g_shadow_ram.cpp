// The shadow RAM as the library's EEPROM. Words are read through the
// shared code's SRCTL reads; writes go through the firmware's NVM update
// (normal mode, each completed by an event) or straight through SRCTL
// (blank mode). Images taken from callers are untrusted: their pointer
// words only reach words inside the image.
#include "lan40g_shadow_ram.h"

#include <algorithm>
#include <iterator>

#include "hwl_status.h"
#include "lan40g_adminq.h"
#include "lan40g_i_polls.h"
#include "lan40g_nvm.h"
#include "lan40g_osdep.h"

namespace {

constexpr std::uint32_t kEepromKindNvm = 2;  // the EEPROM is held in the NVM
constexpr std::uint32_t kShadowRamWriteStepUs = 10;
constexpr std::uint32_t kNvmEventStepMs = 100;

// Words that point to other sections: the image's own are replaced by the
// device's unless the caller keeps them.
constexpr std::uint32_t kPointerWords[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 22, 23,
                                           39, 40, 47, 48, 49, 55, 56, 58, 59, 60, 64, 66, 68, 70};
// Each points to a three-word MAC address section.
constexpr std::uint32_t kMacPointerWords[] = {55, 39, 40};
constexpr std::uint32_t kMacSectionWords = 3;

void Enter(const char* name) { HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "Entering %s.\n", name); }

bool NvmAccessible(const HwlAdapter* adapter, const char* name) {
  if ((adapter->InitFlags & LAN40G_INIT_NVM) != 0) return true;
  HwlDebugPrint(LAN40G_TRACE_NO_SHADOW_RAM,
                "%s: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init level.\n", name);
  return false;
}

bool BlankMode(HwlAdapter* adapter) { return Lan40gContext(adapter)->NvmType != 0; }

HWL_STATUS InvalidHandle() { return HwlStatus(kHwlAdapterHandleIsInvalid); }
HWL_STATUS Unavailable() { return HwlStatus(kHwlResourceIsUnavailable); }
HWL_STATUS WriteFailure() { return HwlStatus(kHwlEepromWriteFailure); }

// Polls SRCTL's done bit for one budget; `control` keeps the last value read.
bool WaitShadowRamIdle(lan40g_hw* hw, std::uint32_t* control) {
  for (std::uint32_t i = 0; i < gLan40gModulePolls.ShadowRamWrite; ++i) {
    *control = lan40g_rd32(hw, LAN40G_GLNVM_SRCTL);
    if ((*control & LAN40G_SRCTL_DONE) != 0) return true;
    HwlDelayMicroseconds(kShadowRamWriteStepUs);
  }
  return false;
}

HWL_STATUS WriteBlank(lan40g_hw* hw, std::uint32_t offset, std::uint16_t value) {
  HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "%s: working in the blank NVM programming mode", "_HwlLan40gWriteShadowRam16");
  std::uint32_t control = 0;
  if (WaitShadowRamIdle(hw, &control)) {
    lan40g_wr32(hw, LAN40G_GLNVM_SRDATA, value);
    // The address field takes this word's offset, not what the last access left there.
    control &= ~(LAN40G_SRCTL_ADDRESS_MASK << LAN40G_SRCTL_ADDRESS_SHIFT);
    lan40g_wr32(hw, LAN40G_GLNVM_SRCTL,
                control | offset << LAN40G_SRCTL_ADDRESS_SHIFT | LAN40G_SRCTL_WRITE | LAN40G_SRCTL_START);
    if (WaitShadowRamIdle(hw, &control)) return HWL_SUCCESS;
  }
  HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "%s: Failed to write the Shadow RAM word (timeout) 0x%x",
                "_HwlLan40gWriteShadowRam16", offset);
  return WriteFailure();
}

HWL_STATUS WriteNormal(HwlAdapter* adapter, lan40g_hw* hw, std::uint32_t offset, std::uint16_t value) {
  const char* name = "_HwlLan40gWriteShadowRam16";
  HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "%s: working in the normal NVM programming mode", name);
  if (lan40g_acquire_nvm(hw, LAN40G_RESOURCE_WRITE) != LAN40G_SUCCESS) {
    HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "%s: Failed to aquire NVM ownership", name);
    return WriteFailure();
  }
  std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  const std::int32_t status = lan40g_write_nvm_word(hw, offset, bytes);
  HWL_STATUS answer = WriteFailure();
  if (status == LAN40G_SUCCESS) {
    answer = _HwlLan40gWaitForNvmUpdateCompletion(adapter, 0, 2 * offset, 2);
  } else if (status == LAN40G_ERR_ADMIN_QUEUE_ERROR && hw->asq_last_status == 1) {
    // Only the firmware's own refusal of this command names a read-only
    // word: a write that timed out or never went leaves an older status.
    HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "%s: Failed to write the Shadow RAM RO word 0x%x", name, offset);
    answer = HwlStatus(kHwlAttemptToWriteRoWordFailed);
  } else {
    HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "%s: Failed to write the Shadow RAM word 0x%x", name, offset);
  }
  lan40g_release_nvm(hw);
  return answer;
}

bool IsUpdateCompletion(const lan40g_aq_event& event, std::uint8_t module_pointer, std::uint32_t offset,
                        std::uint16_t length) {
  const lan40g_aq_descriptor* d = &event.desc;
  return d->opcode == LAN40G_NVM_UPDATE_OPCODE && lan40g_desc_get8(d, LAN40G_AQ_PARAM0 + 1) == module_pointer &&
         lan40g_desc_get16(d, LAN40G_AQ_PARAM0 + 2) == length && lan40g_desc_get32(d, LAN40G_AQ_PARAM1) == offset;
}

}  // namespace

HWL_STATUS _HwlLan40gGetShadowRamSize(HwlAdapter* adapter, std::uint32_t* words) {
  Enter(__func__);
  if (words == nullptr) return HWL_INVALID_PARAMETER;
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return InvalidHandle();
  if (!NvmAccessible(adapter, __func__)) {
    *words = 0;
    return HWL_SUCCESS;
  }
  *words = hw->sr_size;
  HwlEepromInfo& record = adapter->EepromInfo;
  record.Words = hw->sr_size;
  record.Kind = kEepromKindNvm;
  record.Present = 1;
  record.Detected = 1;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gReadShadowRam16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value) {
  Enter(__func__);
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return InvalidHandle();
  if (!NvmAccessible(adapter, __func__)) return Unavailable();
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  if (offset >= hw->sr_size) {
    HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "_HwlLan40gReadShadowRam16: Offset is beyond Shadow RAM limit.\n");
    return HWL_INVALID_PARAMETER;
  }
  if (lan40g_read_nvm_word(hw, offset, value) != LAN40G_SUCCESS) {
    HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "_HwlLan40gReadShadowRam16: Failed to read the Shadow RAM word 0x%x",
                  offset);
    return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gReadShadowRamBuffer(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t words,
                                         std::uint16_t* buffer) {
  Enter(__func__);
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return InvalidHandle();
  if (!NvmAccessible(adapter, __func__)) return Unavailable();
  std::uint32_t size = 0;
  (void)HwlGetEepromSize(adapter, &size);  // a failure leaves 0: every range is refused
  if (buffer == nullptr || words == 0 || std::uint64_t{offset} + words - 1 >= size) return HWL_INVALID_PARAMETER;
  std::uint32_t read = words;
  switch (lan40g_read_nvm_buffer(hw, offset, &read, buffer)) {
    case LAN40G_SUCCESS:
      return HWL_SUCCESS;
    case LAN40G_ERR_NOT_IMPLEMENTED:
      return HwlStatus(kHwlNotImplemented);
    default:
      return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  }
}

HWL_STATUS _HwlLan40gWriteShadowRam16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value) {
  HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "Entering %s.", __func__);
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return InvalidHandle();
  if (!NvmAccessible(adapter, __func__)) return Unavailable();
  const bool blank = BlankMode(adapter);
  // SRCTL's address field cannot name words past 32767.
  if (offset >= hw->sr_size || (blank && offset > LAN40G_SRCTL_ADDRESS_MASK)) {
    HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "%s: word offset ", __func__);
    return HWL_INVALID_PARAMETER;
  }
  return blank ? WriteBlank(hw, offset, value) : WriteNormal(adapter, hw, offset, value);
}

HWL_STATUS _HwlLan40gWaitForNvmUpdateCompletion(HwlAdapter* adapter, std::uint8_t module_pointer,
                                                std::uint32_t offset, std::uint16_t length) {
  Enter(__func__);
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return InvalidHandle();
  std::uint32_t empty_polls = 0;
  std::uint16_t pending = 0;
  do {
    lan40g_aq_event event{};
    const std::int32_t status = lan40g_receive_admin_event(hw, &event, &pending);
    if (status == LAN40G_ERR_ADMIN_QUEUE_NO_WORK) {
      HwlDelayMilliseconds(kNvmEventStepMs);
      ++empty_polls;
      continue;
    }
    if (status != LAN40G_SUCCESS) {
      HwlDebugPrint(LAN40G_TRACE_NVM_EVENT, "%s - error on AQ %x\n", __func__, static_cast<std::uint32_t>(status));
      // An event the firmware flagged as failed is consumed and the wait
      // goes on; a ring that cannot be read at all never brings the event.
      if (status == LAN40G_ERR_ADMIN_QUEUE_ERROR) continue;
      break;
    }
    if (IsUpdateCompletion(event, module_pointer, offset, length)) {
      return event.desc.retval == 0 ? HWL_SUCCESS : HwlStatus(kHwlAdminQueueCommandFailed);
    }
  } while (pending != 0 || empty_polls < gLan40gModulePolls.NvmUpdateEvent);
  return HwlStatus(kHwlAdminQueueCommandFailed);
}

HWL_STATUS _HwlLan40gCalculateShadowRamSwChecksum(HwlAdapter* adapter, std::uint16_t* checksum) {
  Enter(__func__);
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return InvalidHandle();
  if (!NvmAccessible(adapter, __func__)) return Unavailable();
  if (checksum == nullptr) return HWL_INVALID_PARAMETER;
  if (lan40g_acquire_nvm(hw, LAN40G_RESOURCE_READ) != LAN40G_SUCCESS) return Unavailable();
  const std::int32_t status = lan40g_calc_nvm_checksum(hw, checksum);
  lan40g_release_nvm(hw);
  return status == LAN40G_SUCCESS ? HWL_SUCCESS : Unavailable();
}

HWL_STATUS _HwlLan40gUpdateShadowRamSwChecksum(HwlAdapter* adapter) {
  Enter(__func__);
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return InvalidHandle();
  if (!NvmAccessible(adapter, __func__)) return Unavailable();
  if (BlankMode(adapter)) {
    std::uint16_t checksum = 0;
    const HWL_STATUS status = _HwlLan40gCalculateShadowRamSwChecksum(adapter, &checksum);
    if (status != HWL_SUCCESS) return status;
    return _HwlLan40gWriteShadowRam16(adapter, LAN40G_SR_SW_CHECKSUM_WORD, checksum);
  }
  if (lan40g_acquire_nvm(hw, LAN40G_RESOURCE_WRITE) != LAN40G_SUCCESS) {
    HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "%s: Failed to aquire NVM ownership", __func__);
    return WriteFailure();
  }
  HWL_STATUS answer = WriteFailure();
  if (lan40g_update_nvm_checksum(hw) != LAN40G_SUCCESS) {
    HwlDebugPrint(LAN40G_TRACE_SHADOW_RAM, "%s: Failed to update checksum", __func__);
  } else {
    answer = _HwlLan40gWaitForNvmUpdateCompletion(adapter, 0, 2 * LAN40G_SR_SW_CHECKSUM_WORD, 2);
  }
  lan40g_release_nvm(hw);
  return answer;
}

bool _HwlLan40gVerifyShadowRamSwChecksum(HwlAdapter* adapter) {
  Enter(__func__);
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr || !NvmAccessible(adapter, __func__)) return false;
  return lan40g_validate_nvm_checksum(hw, nullptr) != LAN40G_SUCCESS;
}

void _HwlLan40gWritePointersToImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words) {
  Enter(__func__);
  if (image == nullptr) return;
  for (const std::uint32_t word : kPointerWords) {
    std::uint16_t value = 0;
    // A word the device cannot give stays as the image has it.
    if (word < words && _HwlLan40gReadShadowRam16(adapter, word, &value) == HWL_SUCCESS) image[word] = value;
  }
}

void _HwlLan40gWriteMacAddressToImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words) {
  Enter(__func__);
  if (image == nullptr) return;
  for (const std::uint32_t word : kMacPointerWords) {
    if (word >= words) continue;
    std::uint16_t device_pointer = 0;
    if (_HwlLan40gReadShadowRam16(adapter, word, &device_pointer) != HWL_SUCCESS) continue;
    const std::uint32_t image_pointer = image[word];
    const auto unset = [](std::uint32_t pointer) { return pointer == 0 || pointer == 0xFFFF; };
    if (unset(device_pointer) || unset(image_pointer)) continue;
    // The section must lie inside the image, and be readable whole on the device.
    if (image_pointer + kMacSectionWords > words) continue;
    std::uint16_t section[kMacSectionWords] = {};
    bool read = true;
    for (std::uint32_t i = 0; i < kMacSectionWords && read; ++i) {
      read = _HwlLan40gReadShadowRam16(adapter, device_pointer + i, &section[i]) == HWL_SUCCESS;
    }
    if (read) std::copy(section, section + kMacSectionWords, image + image_pointer);
  }
}

HWL_STATUS _HwlLan40gWriteSharedShadowRamImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                               std::uint8_t, std::uint8_t keep_image_pointers, void* current) {
  Enter(__func__);
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return InvalidHandle();
  if (!NvmAccessible(adapter, __func__)) return Unavailable();
  if (image == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  if (keep_image_pointers == 0) _HwlLan40gWritePointersToImage(adapter, image, words);
  const std::uint32_t count = std::min(words, hw->sr_size);
  const auto* now = static_cast<const std::uint16_t*>(current);
  HWL_STATUS status = HWL_SUCCESS;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (now != nullptr && now[i] == image[i]) continue;
    status = _HwlLan40gWriteShadowRam16(adapter, i, image[i]);
    // A read-only word is the firmware's to keep: the image goes on.
    if (status != HWL_SUCCESS && status != HwlStatus(kHwlAttemptToWriteRoWordFailed)) break;
  }
  if (status != HWL_SUCCESS) return status;
  return HwlUpdateEepromChecksums(adapter);
}

HWL_STATUS _HwlLan40gWriteShadowRamImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                         std::uint8_t ignored, std::uint16_t* current) {
  Enter(__func__);
  return _HwlLan40gWriteSharedShadowRamImage(adapter, image, words, ignored, 0, current);
}

HWL_STATUS _HwlLan40gWriteShadowRamImageToBuffer(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                 std::uint8_t keep_image_mac, std::uint16_t* buffer,
                                                 std::uint32_t buffer_words) {
  Enter(__func__);
  if (image == nullptr || buffer == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  if (keep_image_mac == 0) _HwlLan40gWriteMacAddressToImage(adapter, image, words);
  std::copy(image, image + std::min(words, buffer_words), buffer);
  return HWL_SUCCESS;
}

bool _HwlLan40gIsShadowRamWordAPointer(HwlAdapter*, std::uint32_t word) {
  Enter(__func__);
  return std::find(std::begin(kPointerWords), std::end(kPointerWords), word) != std::end(kPointerWords);
}

HWL_STATUS _HwlLan40gEvaluateShadowRamManageabilityCrcs(HwlAdapter*, std::uint16_t*, std::uint32_t, std::uint8_t) {
  Enter(__func__);
  return HWL_SUCCESS;
}
