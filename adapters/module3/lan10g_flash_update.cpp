// Tessal's and orvik's module updates. A module is never written where it
// lies: its data goes into the free area first. Tessal then swaps the two
// areas' pointer words, so the old copy becomes the free area; orvik asks
// its firmware to authenticate the free area and copy it over the module.
// The combined-image writes take each module from the image and update it.
//
// Images and the device's pointer words are untrusted: nothing is written
// before the module's place and size are known, and a free area that would
// lie over the shadow RAM is refused.
#include <cstring>

#include "hwl_flash_i.h"
#include "hwl_status.h"
#include "lan10g_flash_modules.h"
#include "lan10g_flash_update.h"
#include "lan10g_i_polls.h"

namespace {

constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;

constexpr std::uint32_t kUnit = 4096;
constexpr std::uint16_t kPointerInUnits = 0x8000;

// Orvik's firmware-update agent.
constexpr std::uint32_t kFirmwareUpdate = 0x15F54;
constexpr std::uint32_t kUpdateCode = 0xFFFF;
constexpr std::uint32_t kUpdateDone = 0x20000000;    // bit 29
constexpr std::uint32_t kUpdateFailed = 0x40000000;  // bit 30
constexpr std::uint32_t kUpdateTrigger = 0x80000000;
constexpr std::uint32_t kAuthenticationPollMs = 200;

// After the second firmware module: its version word, and the PHY told.
constexpr std::uint32_t kFirmwareVersionWord = 0x19;
constexpr std::uint32_t kVersionHighByte = 1534;  // then the low byte
constexpr std::uint32_t kPhyFirmwareControl = 0x10210;
constexpr std::uint32_t kPhyFirmwarePulse = 0x40;  // bit 6
constexpr std::uint32_t kPhyKeepRegister = 0xC474;
constexpr std::uint16_t kPhyKeepMask = 0x0001;
constexpr std::uint32_t kPhyLoadRegister = 0xC442;
constexpr std::uint16_t kPhyLoadBit = 0x0001;

constexpr std::uint32_t kFirstImageModule = 1;
constexpr std::uint32_t kLastImageModule = 11;
constexpr std::uint32_t kProgressModules = 12;

using WriteModule = HWL_STATUS (*)(HwlAdapter*, std::uint32_t, const std::uint8_t*, std::uint32_t);
using LocateModule = HWL_STATUS (*)(HwlAdapter*, std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t*);
using UpdateModule = HWL_STATUS (*)(HwlAdapter*, std::uint32_t, std::uint32_t, const void*, std::uint32_t);

struct Generation {
  bool orvik;
  WriteModule write;
  LocateModule locate;
  UpdateModule update;
  const char* image_error;
};
constexpr Generation kTessal = {false, _HwlTessalWriteFlashModule, _HwlTessalGetModuleFromComboImage,
                                _HwlTessalUpdateFlashModule, "Error: _HwlTessalWriteSharedFlashImage returned %x\n"};
constexpr Generation kOrvik = {true, _HwlOrvikWriteFlashModule, _HwlOrvikGetModuleFromComboImage,
                               _HwlOrvikUpdateFlashModule, "Error: _HwlOrvikWriteSharedFlashImage returned %x\n"};

HWL_STATUS UpdateFlashModule(HwlAdapter* adapter, WriteModule write, std::uint32_t module, std::uint32_t offset,
                             const void* data, std::uint32_t size) {
  if (data == nullptr) return 1;
  std::uint32_t module_size = 0;
  const HWL_STATUS sized = _HwlLan10gGetFlashModuleSize(adapter, module, &module_size);
  if (sized != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error reading module size.\n");
    return sized;
  }
  // Nothing to write would still make the free area the module.
  if (size == 0 || offset >= module_size || size > module_size - offset) {
    HwlDebugPrint(kFlashTrace, "Error: Requested Offset+BufferSize overlaps module size.\n");
    return 1;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (offset == 0) return write(adapter, module, bytes, size);
  auto* whole = static_cast<std::uint8_t*>(HwlAllocateMemory(module_size, __FILE__, __LINE__));
  if (whole == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  std::memset(whole, 0xFF, module_size);
  HWL_STATUS status = HwlReadFlashModule(adapter, module, 0, whole, module_size);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error reading module %d.\n", module);
  } else {
    std::memcpy(whole + offset, bytes, size);
    status = write(adapter, module, whole, module_size);
    if (status != HWL_SUCCESS) HwlDebugPrint(kFlashTrace, "Error writing module %d.\n", module);
  }
  HwlFreeMemory(whole, __FILE__, __LINE__);
  return status;
}

// The area the data goes to: its offset once it is known to hold `size`
// bytes and to lie past the shadow RAM's two banks.
HWL_STATUS TargetArea(HwlAdapter* adapter, std::uint32_t target, std::uint32_t size, std::uint32_t* offset) {
  std::uint32_t target_size = 0;
  HWL_STATUS status = _HwlLan10gGetFlashModuleSize(adapter, target, &target_size);
  if (status != HWL_SUCCESS) return status;
  if (target_size < size) {
    HwlDebugPrint(kFlashTrace, "Module too big for provisioning area.\n");
    return HwlStatus(kHwlFlashDeviceIsTooSmallForThisImage);
  }
  status = _HwlLan10gGetFlashModuleOffset(adapter, target, offset);
  if (status != HWL_SUCCESS) return status;
  std::uint32_t bank = 0;
  status = _HwlLan10gGetFlashModuleSize(adapter, LAN10G_FLASH_MODULE_SHADOW_RAM, &bank);
  if (status != HWL_SUCCESS) return status;
  if (*offset < 2 * bank) {
    HwlDebugPrint(kFlashTrace, "Shadow RAM pointer corrupted!\n");
    return HwlStatus(kHwlPointersInShadowRAMAreCorrupted);
  }
  return HWL_SUCCESS;
}

std::uint16_t PointerTo(std::uint32_t offset) { return static_cast<std::uint16_t>(offset / kUnit | kPointerInUnits); }

// The module and the free area change places. A pointer word left half
// swapped would give both names to one area, and the next update would
// write over the live module: the first word goes back when the second
// cannot be written.
HWL_STATUS SwapWithFreeArea(HwlAdapter* adapter, std::uint32_t module, std::uint32_t module_offset,
                            std::uint32_t free_offset) {
  const std::uint32_t module_word = _HwlLan10gFlashModulePointerWord(adapter, module);
  const std::uint32_t free_word = _HwlLan10gFlashModulePointerWord(adapter, LAN10G_FLASH_MODULE_FREE_AREA);
  HWL_STATUS status = HwlWriteEeprom16(adapter, module_word, PointerTo(free_offset));
  if (status != HWL_SUCCESS) return status;
  status = HwlWriteEeprom16(adapter, free_word, PointerTo(module_offset));
  if (status != HWL_SUCCESS) (void)HwlWriteEeprom16(adapter, module_word, PointerTo(module_offset));  // best effort
  const HWL_STATUS checksums = HwlUpdateEepromChecksums(adapter);
  return status != HWL_SUCCESS ? status : checksums;
}

// The code the firmware knows the module by; false for a module it does
// not update.
bool UpdateCode(std::uint32_t module, std::uint32_t* code) {
  switch (module) {
    case LAN10G_FLASH_MODULE_SHADOW_RAM: *code = 0xFF; return true;
    case LAN10G_FLASH_MODULE_OPTION_ROM: *code = 0xFE; return true;
    case LAN10G_FLASH_MODULE_FIRMWARE: *code = 1; return true;
    case LAN10G_FLASH_MODULE_FIRMWARE_2: *code = 5; return true;
    default: return false;
  }
}

// Triggers the update of `code` and waits for the firmware's verdict.
HWL_STATUS Authenticate(HwlAdapter* adapter, std::uint32_t code, std::uint32_t polls) {
  const std::uint32_t control = HwlReadRegister32(adapter, kFirmwareUpdate);
  HwlDebugPrint(kFlashTrace, "Triggering the update\n");
  HWL_STATUS status = HwlWriteMacRegister32(adapter, kFirmwareUpdate, (control & ~kUpdateCode) | code | kUpdateTrigger);
  if (status != HWL_SUCCESS) return status;
  HwlDelayMilliseconds(kAuthenticationPollMs);
  HwlDebugPrint(kFlashTrace, "Waiting for authentication\n");
  std::uint32_t value = HwlReadRegister32(adapter, kFirmwareUpdate);
  for (std::uint32_t poll = 0; poll < polls && (value & kUpdateDone) == 0; ++poll) {
    HwlDelayMilliseconds(kAuthenticationPollMs);
    value = HwlReadRegister32(adapter, kFirmwareUpdate);
  }
  if ((value & kUpdateDone) == 0) {
    HwlDebugPrint(kFlashTrace, "FW authentication timeout.\n");
    return HwlStatus(kHwlFirmwareAuthenticationTimeout);
  }
  HwlDebugPrint(kFlashTrace, "FW Image authentication finished.\n");
  if ((value & kUpdateFailed) != 0) {
    HwlDebugPrint(kFlashTrace, "Bad FW image!\n");
    return HwlStatus(kHwlFlashImageAuthenticationFailed);
  }
  HwlDebugPrint(kFlashTrace, "FW image authenticated.\n");
  return HWL_SUCCESS;
}

// Once the second firmware module's data is in the free area, whatever the
// firmware made of it: its version word (when the data reaches that far)
// and the PHY's firmware-load registers. The update's answer stands.
void FollowSecondFirmwareModule(HwlAdapter* adapter, const std::uint8_t* data, std::uint32_t size) {
  if (size > kVersionHighByte + 1) {
    const auto version = static_cast<std::uint16_t>(data[kVersionHighByte] << 8 | data[kVersionHighByte + 1]);
    (void)HwlWriteEeprom16(adapter, kFirmwareVersionWord, version);  // best effort
  }
  const std::uint32_t control = HwlReadRegister32(adapter, kPhyFirmwareControl);
  (void)HwlWriteMacRegister32(adapter, kPhyFirmwareControl, control | kPhyFirmwarePulse);  // best effort
  (void)HwlWriteMacRegister32(adapter, kPhyFirmwareControl, control & ~kPhyFirmwarePulse);
  std::uint16_t value = 0;
  if (HwlReadPhyRegister16(adapter, kPhyKeepRegister, &value) == HWL_SUCCESS) {
    (void)HwlWritePhyRegister16(adapter, kPhyKeepRegister, value & kPhyKeepMask);  // best effort
  }
  if (HwlReadPhyRegister16(adapter, kPhyLoadRegister, &value) == HWL_SUCCESS) {
    (void)HwlWritePhyRegister16(adapter, kPhyLoadRegister, value | kPhyLoadBit);  // best effort
  }
}

HWL_STATUS OrvikWriteFlashModule(HwlAdapter* adapter, std::uint32_t module, const std::uint8_t* data,
                                 std::uint32_t size) {
  const bool virtual_function = adapter->VirtualFunction != 0;
  if (virtual_function && module == LAN10G_FLASH_MODULE_FIRMWARE_2) return HWL_SUCCESS;
  const std::uint32_t polls =
      virtual_function ? gLan10gModulePolls.FirmwareAuthenticationVf : gLan10gModulePolls.FirmwareAuthentication;
  std::uint32_t code = 0;
  if (data == nullptr || !UpdateCode(module, &code)) return 1;
  std::uint32_t free_offset = 0;
  HWL_STATUS status = TargetArea(adapter, LAN10G_FLASH_MODULE_FREE_AREA, size, &free_offset);
  if (status != HWL_SUCCESS) return status;
  HwlDebugPrint(kFlashTrace, "Upgrading NVM module - redirecting writes to 1st free area\n");
  if ((HwlReadRegister32(adapter, kFirmwareUpdate) & kUpdateDone) == 0) {
    HwlDebugPrint(kFlashTrace, "Previous FW update not succeeded.\n");
    return HwlStatus(kHwlCurrentFirmwareAuthenticationFailedTryPerformingFullPowerCycle);
  }
  HwlDebugPrint(kFlashTrace, "Previous FW update succeeded.\n");
  HwlDebugPrint(kFlashTrace, "Storing current MAC address.\n");
  // Without the address there would be nothing sound to put back.
  std::uint8_t address[6] = {};
  status = HwlReadEepromMacAddress(adapter, 0, address);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error: Cannot read MAC address!\n");
    return status;
  }
  HwlDebugPrint(kFlashTrace, "Writing new image to free area\n");
  status = HwlWriteFlashRegion(adapter, data, size, free_offset, nullptr);
  if (status != HWL_SUCCESS) return status;
  status = Authenticate(adapter, code, polls);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Reverting MAC Address\n");
    status = HwlWriteMacAddressToEeprom(adapter, 0, address);
    if (status == HWL_SUCCESS) status = HwlUpdateEepromChecksums(adapter);
  }
  if (module == LAN10G_FLASH_MODULE_FIRMWARE_2) FollowSecondFirmwareModule(adapter, data, size);
  return status;
}

HWL_STATUS WriteFlashImage(HwlAdapter* adapter, const Generation& generation, const std::uint8_t* image,
                           std::uint32_t length, HwlProgressCallback progress) {
  if (image == nullptr) return 1;
  if (progress != nullptr) progress(0);
  HWL_STATUS status = HWL_SUCCESS;
  for (std::uint32_t module = kFirstImageModule; module <= kLastImageModule; ++module) {
    if (!_HwlLan10gIsFlashModuleSupported(adapter, module)) continue;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    status = generation.locate(adapter, module, image, length, &data, &size);
    if (status == HwlStatus(kHwlFlashRegionEmpty)) {
      HwlDebugPrint(kFlashTrace, "Warning: Empty module pointer %x\n", module);
      status = HWL_SUCCESS;
      continue;
    }
    if (status == HWL_SUCCESS) status = generation.update(adapter, module, 0, data, size);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "Error: Problem updating module %x\n", module);
      break;
    }
    if (progress != nullptr) progress(static_cast<std::uint8_t>(module * 100 / kProgressModules));
  }
  if (status != HWL_SUCCESS) HwlDebugPrint(kFlashTrace, generation.image_error, status);
  return status;
}

// The image's valid shadow-RAM bank as 16-bit words, written as an EEPROM
// image; orvik keeps the device's own free-area pointer and size.
HWL_STATUS WriteShadowRamBank(HwlAdapter* adapter, const Generation& generation, const std::uint8_t* image,
                              std::uint32_t length) {
  const std::uint8_t* bank = nullptr;
  std::uint32_t bytes = 0;
  HWL_STATUS status =
      generation.locate(adapter, LAN10G_FLASH_MODULE_SHADOW_RAM, image, length, &bank, &bytes);
  if (status != HWL_SUCCESS) return status;
  const std::uint32_t count = bytes / 2;
  auto* words = static_cast<std::uint16_t*>(HwlAllocateMemory(count * sizeof(std::uint16_t), __FILE__, __LINE__));
  if (words == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  for (std::uint32_t i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(bank[2 * i] | bank[2 * i + 1] << 8);
  if (generation.orvik) {
    const std::uint32_t kept[] = {_HwlLan10gFlashModulePointerWord(adapter, LAN10G_FLASH_MODULE_FREE_AREA),
                                  LAN10G_ORVIK_FREE_AREA_SIZE_WORD};
    for (const std::uint32_t word : kept) {
      if (status == HWL_SUCCESS) status = HwlReadEeprom16(adapter, word, &words[word]);
    }
  }
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Writing EEPROM portion of shared flash image.\n");
    status = HwlWriteSharedEepromImage(adapter, words, count, 0, 0, nullptr);
  }
  HwlFreeMemory(words, __FILE__, __LINE__);
  return status;
}

}  // namespace

HWL_STATUS _HwlTessalUpdateFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset,
                                       const void* data, std::uint32_t size) {
  return UpdateFlashModule(adapter, _HwlTessalWriteFlashModule, module, offset, data, size);
}

HWL_STATUS _HwlOrvikUpdateFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset,
                                      const void* data, std::uint32_t size) {
  return UpdateFlashModule(adapter, _HwlOrvikWriteFlashModule, module, offset, data, size);
}

HWL_STATUS _HwlTessalWriteFlashModule(HwlAdapter* adapter, std::uint32_t module, const std::uint8_t* data,
                                      std::uint32_t size) {
  // The option ROM is written in place; a module reached through no pointer
  // word (the shadow RAM, the free area itself) has nothing to swap.
  const bool in_place = module == LAN10G_FLASH_MODULE_OPTION_ROM;
  if (data == nullptr || module == LAN10G_FLASH_MODULE_FREE_AREA ||
      _HwlLan10gFlashModulePointerWord(adapter, module) == 0) {
    return 1;
  }
  std::uint32_t target_offset = 0;
  HWL_STATUS status = TargetArea(adapter, in_place ? module : LAN10G_FLASH_MODULE_FREE_AREA, size, &target_offset);
  if (status != HWL_SUCCESS) return status;
  std::uint32_t module_offset = 0;
  if (!in_place) {
    status = _HwlLan10gGetFlashModuleOffset(adapter, module, &module_offset);
    if (status != HWL_SUCCESS) return status;
  }
  HwlDebugPrint(kFlashTrace, "Writing new image to free area\n");
  status = HwlWriteFlashRegion(adapter, data, size, target_offset, nullptr);
  if (status != HWL_SUCCESS || in_place) return status;
  return SwapWithFreeArea(adapter, module, module_offset, target_offset);
}

HWL_STATUS _HwlOrvikWriteFlashModule(HwlAdapter* adapter, std::uint32_t module, const std::uint8_t* data,
                                     std::uint32_t size) {
  const HWL_STATUS status = OrvikWriteFlashModule(adapter, module, data, size);
  if (status != HWL_SUCCESS) HwlDebugPrint(kFlashTrace, "Error: _HwlOrvikWriteFlashModule returned %x\n", status);
  return status;
}

HWL_STATUS _HwlTessalWriteFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                     HwlProgressCallback progress) {
  return WriteFlashImage(adapter, kTessal, image, length, progress);
}

HWL_STATUS _HwlOrvikWriteFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                    HwlProgressCallback progress) {
  return WriteFlashImage(adapter, kOrvik, image, length, progress);
}

HWL_STATUS _HwlTessalWriteSharedFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                           HwlProgressCallback progress) {
  if (image == nullptr) return 1;
  // An image whose firmware pointer the device refuses is laid out as the
  // core's shared image.
  std::uint32_t firmware = 0;
  HWL_STATUS status = _HwlLan10gGetFlashModuleOffset(adapter, LAN10G_FLASH_MODULE_FIRMWARE, &firmware);
  if (status == HwlStatus(kHwlPointersInShadowRAMAreCorrupted)) {
    return HwlGenericWriteSharedFlashImage(adapter, image, length, progress);
  }
  if (status == HWL_SUCCESS) status = HwlWriteFlashImage(adapter, image, length, progress);
  if (status == HWL_SUCCESS) status = WriteShadowRamBank(adapter, kTessal, image, length);
  return status;
}

HWL_STATUS _HwlOrvikWriteSharedFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                          HwlProgressCallback progress) {
  if (image == nullptr) return 1;
  HWL_STATUS status = HwlWriteFlashImage(adapter, image, length, progress);
  if (status == HWL_SUCCESS && _HwlOrvikGetNvmType(adapter) != 1) {
    status = WriteShadowRamBank(adapter, kOrvik, image, length);
  }
  return status;
}
