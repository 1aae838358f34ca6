// The fennick controller's flash (code 68): reached only through the FLSW
// registers, and organised as modules its firmware knows: a shadow-RAM bank,
// an option ROM, the firmware image and the free area a new firmware is
// written to before the hardware authenticates it. Here: where each module
// lies (in the flash and in a combined image), reading and updating one
// module, and the firmware update.
//
// Images are untrusted: every word and module taken from one is checked
// against its length first.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gbe1_flash_fennick.h"
#include "gbe1_register_access.h"
#include "hwl_defaults.h"
#include "hwl_flash_i.h"
#include "hwl_status.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;

constexpr std::uint32_t kEepromControl = 0x00010;
constexpr std::uint32_t kActiveBank = 1u << 25;
constexpr std::uint32_t kEepromDumpDone = 1u << 26;
constexpr std::uint32_t kFirmwareUpdate = 0x12108;
constexpr std::uint32_t kUpdateDone = 1u << 29;
constexpr std::uint32_t kImageRejected = 1u << 30;
constexpr std::uint32_t kUpdateTrigger = 1u << 31;

constexpr std::uint32_t kBankBytes = 4096;
constexpr std::uint32_t kOptionRomOffset = 0x2000;
constexpr std::uint32_t kLargeFlash = 0x100000;  // the option ROM lives only on larger flashes
constexpr std::uint32_t kSmallestComboImage = 8192;
constexpr std::uint32_t kFirmwarePointerWord = 0x10;
constexpr std::uint32_t kFreeAreaPointerWord = 0x40;
constexpr std::uint32_t kFreeAreaSizeWord = 0x41;
constexpr std::uint32_t kBankSignatureByte = 37;  // high byte of word 0x12
constexpr std::uint32_t kExtraSizeWord = 41;      // of the firmware module
constexpr std::uint16_t kNoOptionRomPointer = 0x8002;
constexpr std::uint8_t kNoWait = 0;

bool IsEmptyPointer(std::uint16_t word) { return word == 0xFFFF || word == 0; }

// Bit 15 set: 4 KB units; clear: bytes.
std::uint32_t DecodePointer(std::uint16_t word) {
  return (word & 0x8000) != 0 ? static_cast<std::uint32_t>(word & 0x7FFF) * 4096 : word;
}

// Word `index` of an image: both of its bytes must lie inside it.
[[nodiscard]] HWL_STATUS ImageWord(const std::uint8_t* image, std::uint32_t length, std::uint32_t index,
                                   std::uint16_t* word) {
  if (image == nullptr || std::uint64_t{2} * index + 2 > length) return HwlStatus(kHwlFlashImageIsBad);
  *word = static_cast<std::uint16_t>(image[2 * index] | image[2 * index + 1] << 8);
  return HWL_SUCCESS;
}

std::uint32_t FlashSize(HwlAdapter* adapter) {
  std::uint32_t size = 0;
  return HwlGetFlashSize(adapter, &size) == HWL_SUCCESS ? size : 0;
}

// The option ROM ends where the firmware or the free area starts, whichever
// comes first. A pointer below the ROM's start cannot be right.
[[nodiscard]] HWL_STATUS OptionRomSize(std::uint16_t firmware, std::uint16_t free_area, std::uint32_t* size) {
  if (IsEmptyPointer(firmware)) {
    HwlDebugPrint(kFlashTrace, "Could not read correct FW pointer!\n");
    return HwlStatus(kHwlPointersInShadowRAMAreCorrupted);
  }
  if (IsEmptyPointer(free_area)) {
    HwlDebugPrint(kFlashTrace, "Could not read correct Free Area pointer!\n");
    return HwlStatus(kHwlPointersInShadowRAMAreCorrupted);
  }
  const std::uint32_t end = std::min(DecodePointer(firmware), DecodePointer(free_area));
  if (end < kOptionRomOffset) return HwlStatus(kHwlPointersInShadowRAMAreCorrupted);
  *size = end - kOptionRomOffset;
  return HWL_SUCCESS;
}

// The buffer of a module update, freed on every road out.
struct Buffer {
  std::uint8_t* bytes = nullptr;
  ~Buffer() {
    if (bytes != nullptr) HwlFreeMemory(bytes, __FILE__, __LINE__);
  }
};

HWL_STATUS ReportUpdate(HWL_STATUS status) {
  if (status != HWL_SUCCESS) HwlDebugPrint(kFlashTrace, "Error: _HwlFennickUpdateFlashModule returned %x\n", status);
  return status;
}

HWL_STATUS ReportWrite(HWL_STATUS status) {
  if (status != HWL_SUCCESS) HwlDebugPrint(kFlashTrace, "Error: _HwlFennickWriteFlashModule returned %x\n", status);
  return status;
}

HWL_STATUS ReportRead(HWL_STATUS status) {
  if (status != HWL_SUCCESS) HwlDebugPrint(kFlashTrace, "Error: _HwlFennickReadFlashModule returned %x\n", status);
  return status;
}

HWL_STATUS ReportLocate(HWL_STATUS status) {
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error: _HwlFennickGetModuleFromComboImage returned %x\n", status);
  }
  return status;
}

// Sets bit 31, clears bit 29, and waits for the hardware's verdict.
[[nodiscard]] HWL_STATUS AuthenticateFirmware(HwlAdapter* adapter) {
  HwlDebugPrint(kFlashTrace, "Triggering the update\n");
  const std::uint32_t value = (ReadMac(adapter, kFirmwareUpdate) | kUpdateTrigger) & ~kUpdateDone;
  HWL_STATUS status = HwlWriteMacRegister32(adapter, kFirmwareUpdate, value);
  if (status != HWL_SUCCESS) return status;
  HwlDelayMilliseconds(GBE1_FIRMWARE_UPDATE_POLL_MS);
  HwlDebugPrint(kFlashTrace, "Waiting for authentication\n");
  std::uint32_t update = 0;
  for (std::uint32_t waited = 0; waited < GBE1_FIRMWARE_UPDATE_TIMEOUT_MS; waited += GBE1_FIRMWARE_UPDATE_POLL_MS) {
    update = ReadMac(adapter, kFirmwareUpdate);
    if ((update & kUpdateDone) != 0) break;
    HwlDelayMilliseconds(GBE1_FIRMWARE_UPDATE_POLL_MS);
  }
  if ((update & kUpdateDone) == 0) {
    HwlDebugPrint(kFlashTrace, "FW authentication timeout.\n");
    return HwlStatus(kHwlFirmwareAuthenticationTimeout);
  }
  HwlDebugPrint(kFlashTrace, "FW Image authentication finished.\n");
  if ((update & kImageRejected) != 0) {
    HwlDebugPrint(kFlashTrace, "Bad FW image!\n");
    return HwlStatus(kHwlFlashImageAuthenticationFailed);
  }
  HwlDebugPrint(kFlashTrace, "FW image authenticated.\n");
  return HWL_SUCCESS;
}

// The firmware goes to the free area; the hardware takes it once it has
// authenticated it, and the MAC address is put back afterwards.
[[nodiscard]] HWL_STATUS WriteFirmware(HwlAdapter* adapter, std::uint32_t flash_offset, const std::uint8_t* data,
                                       std::uint32_t size) {
  HwlDebugPrint(kFlashTrace, "Upgrading EMP Image - redirecting writes to 1st free area\n");
  if ((ReadMac(adapter, kFirmwareUpdate) & kUpdateDone) == 0) {
    HwlDebugPrint(kFlashTrace, "Previous FW update not succeeded.\n");
    return HwlStatus(kHwlCurrentFirmwareAuthenticationFailedTryPerformingFullPowerCycle);
  }
  HwlDebugPrint(kFlashTrace, "Previous FW update succeeded.\n");
  if ((ReadMac(adapter, kEepromControl) & kEepromDumpDone) == 0) {
    // Nothing is written until the controller has stored its EEPROM again.
    HwlDebugPrint(kFlashTrace, "Previous EEPROM dump not succeeded.\n");
    return HWL_SUCCESS;
  }
  HwlDebugPrint(kFlashTrace, "Previous EEPROM dump succeeded.\n");
  HwlDebugPrint(kFlashTrace, "Storing current MAC address.\n");
  std::uint8_t mac[6] = {};
  HWL_STATUS status = HwlReadEepromMacAddress(adapter, 0, mac);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error: Cannot read MAC address!\n");
    return status;
  }
  HwlDebugPrint(kFlashTrace, "Writing new image to free area\n");
  status = HwlWriteFlashRegion(adapter, data, size, flash_offset, nullptr);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Writing flash region failed.\n");
    return status;
  }
  status = AuthenticateFirmware(adapter);
  if (status != HWL_SUCCESS) return status;
  HwlDebugPrint(kFlashTrace, "Reverting MAC Address\n");
  status = HwlWriteMacAddressToEeprom(adapter, 0, mac);
  if (status != HWL_SUCCESS) return status;
  return HwlUpdateEepromChecksums(adapter);
}

}  // namespace

// ---- module map -------------------------------------------------------------------------------------
bool _HwlFennickIsFlashModuleSupported(HwlAdapter* adapter, std::uint32_t module) {
  switch (module) {
    case GBE1_FLASH_MODULE_SHADOW_RAM:
    case GBE1_FLASH_MODULE_FIRMWARE:
    case GBE1_FLASH_MODULE_FREE_AREA:
      return true;
    case GBE1_FLASH_MODULE_OPTION_ROM:
      if (FlashSize(adapter) > kLargeFlash) return true;
      break;
    default:
      break;
  }
  HwlDebugPrint(kFlashTrace, "Flash module not supported: %d\n", module);
  return false;
}

HWL_STATUS _HwlFennickGetFlashModuleOffset(HwlAdapter* adapter, std::uint32_t module, std::uint32_t* offset) {
  if (offset == nullptr) return 1;
  std::uint16_t word = 0;
  HWL_STATUS status = HWL_SUCCESS;
  switch (module) {
    case GBE1_FLASH_MODULE_SHADOW_RAM:
      *offset = (ReadMac(adapter, kEepromControl) & kActiveBank) != 0 ? kBankBytes : 0;
      return HWL_SUCCESS;
    case GBE1_FLASH_MODULE_OPTION_ROM:
      if (FlashSize(adapter) <= kLargeFlash) return HwlStatus(kHwlFlashRegionEmpty);
      *offset = kOptionRomOffset;
      return HWL_SUCCESS;
    case GBE1_FLASH_MODULE_FIRMWARE:
    case GBE1_FLASH_MODULE_FREE_AREA:
      status = HwlReadEeprom16(adapter, module == GBE1_FLASH_MODULE_FIRMWARE ? kFirmwarePointerWord
                                                                              : kFreeAreaPointerWord,
                               &word);
      if (status != HWL_SUCCESS) return status;
      if (word == 0xFFFF) {
        HwlDebugPrint(kFlashTrace, "Shadow RAM FPA pointer corrupted!\n");
        return HwlStatus(kHwlPointersInShadowRAMAreCorrupted);
      }
      *offset = DecodePointer(word);
      return HWL_SUCCESS;
    default:
      return 1;
  }
}

HWL_STATUS _HwlFennickGetFlashModuleOffsetFromBuffer(std::uint32_t module, const std::uint8_t* image,
                                                     std::uint32_t length, std::uint32_t* offset) {
  if (image == nullptr || offset == nullptr) return 1;
  std::uint16_t word = 0;
  switch (module) {
    case GBE1_FLASH_MODULE_SHADOW_RAM:
      // The bank whose size word carries the valid signature (0x40-0x7F in its high byte).
      for (std::uint32_t bank = 0; bank < 2; ++bank) {
        const std::uint64_t at = std::uint64_t{bank} * kBankBytes + kBankSignatureByte;
        if (at < length && image[at] >= 0x40 && image[at] <= 0x7F) {
          *offset = bank * kBankBytes;
          return HWL_SUCCESS;
        }
      }
      HwlDebugPrint(kFlashTrace, "No valid Shadow RAM bank found in image!\n");
      return HwlStatus(kHwlFlashImageIsBad);
    case GBE1_FLASH_MODULE_OPTION_ROM:
      *offset = kOptionRomOffset;
      return HWL_SUCCESS;
    case GBE1_FLASH_MODULE_FIRMWARE:
    case GBE1_FLASH_MODULE_FREE_AREA: {
      const HWL_STATUS status = ImageWord(
          image, length, module == GBE1_FLASH_MODULE_FIRMWARE ? kFirmwarePointerWord : kFreeAreaPointerWord, &word);
      if (status != HWL_SUCCESS) return status;
      if (IsEmptyPointer(word)) {
        HwlDebugPrint(kFlashTrace, "Pointer for module %d is empty\n", module);
        return HwlStatus(kHwlFlashRegionEmpty);
      }
      *offset = DecodePointer(word);
      return HWL_SUCCESS;
    }
    default:
      return 1;
  }
}

namespace {

// A module's size from the words its pointers and the free-area size word
// hold, however `read_word` reaches them; `corrupted` is traced for an
// empty free-area size.
template <typename ReadWord>
HWL_STATUS ModuleSize(std::uint32_t module, ReadWord read_word, const char* corrupted, std::uint32_t* size) {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  HWL_STATUS status = HWL_SUCCESS;
  switch (module) {
    case GBE1_FLASH_MODULE_SHADOW_RAM:
      *size = kBankBytes;
      return HWL_SUCCESS;
    case GBE1_FLASH_MODULE_OPTION_ROM:
      status = read_word(kFirmwarePointerWord, &first);
      if (status == HWL_SUCCESS) status = read_word(kFreeAreaPointerWord, &second);
      if (status != HWL_SUCCESS) return status;
      return OptionRomSize(first, second, size);
    case GBE1_FLASH_MODULE_FIRMWARE:
    case GBE1_FLASH_MODULE_FREE_AREA:
      status = read_word(kFreeAreaSizeWord, &first);
      if (status != HWL_SUCCESS) return status;
      if (IsEmptyPointer(first)) {
        HwlDebugPrint(kFlashTrace, "%s", corrupted);
        return HwlStatus(kHwlPointersInShadowRAMAreCorrupted);
      }
      *size = std::uint32_t{first} * 4096;
      return HWL_SUCCESS;
    default:
      return 1;
  }
}

}  // namespace

HWL_STATUS _HwlFennickGetFlashModuleSize(HwlAdapter* adapter, std::uint32_t module, std::uint32_t* size) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (size == nullptr) return 1;
  const auto read_word = [adapter](std::uint32_t word, std::uint16_t* value) {
    return HwlReadEeprom16(adapter, word, value);
  };
  return ModuleSize(module, read_word, "Shadow RAM FPA size corrupted!\n", size);
}

HWL_STATUS _HwlFennickGetFlashModuleSizeFromBuffer(HwlAdapter* adapter, std::uint32_t module, const void* image,
                                                   std::uint32_t length, std::uint32_t* size) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr || size == nullptr) return 1;
  const auto* bytes = static_cast<const std::uint8_t*>(image);
  const auto read_word = [bytes, length](std::uint32_t word, std::uint16_t* value) {
    return ImageWord(bytes, length, word, value);
  };
  return ModuleSize(module, read_word, "Shadow RAM FPA size offset corrupted!\n", size);
}

// ---- one module -------------------------------------------------------------------------------------
HWL_STATUS _HwlFennickReadFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset, void* buffer,
                                      std::uint32_t size) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (buffer == nullptr) return 1;
  std::uint32_t module_size = 0;
  if (!HwlIsFlashModuleSupported(adapter, module) ||
      HwlGetFlashModuleSize(adapter, module, &module_size) != HWL_SUCCESS || offset >= module_size) {
    return ReportRead(1);
  }
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::memset(bytes, 0xFF, size);
  if (module_size - offset < size) {
    size = module_size - offset;
    HwlDebugPrint(kFlashTrace, "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d",
                  size);
  }
  std::uint32_t module_offset = 0;
  HWL_STATUS status = _HwlFennickGetFlashModuleOffset(adapter, module, &module_offset);
  if (status != HWL_SUCCESS) return ReportRead(status);
  HwlDebugPrint(kFlashTrace, "Requested to read Module=%d of size=0x%X from offset=0x%X", module, size, offset);
  // A read that ends exactly at the end of the flash is whole.
  const std::uint64_t start = std::uint64_t{module_offset} + offset;
  if (start + size > FlashSize(adapter)) {
    HwlDebugPrint(kFlashTrace, "Error: Requested read region overlaps flash size!");
    return ReportRead(1);
  }
  status = HwlAcquireFlashOwnership(adapter, kNoWait);
  if (status != HWL_SUCCESS) return ReportRead(status);
  std::uint32_t done = 0;
  auto at = static_cast<std::uint32_t>(start);
  for (; size - done >= 4 && status == HWL_SUCCESS; done += 4, at += 4) {
    std::uint32_t dword = 0;
    status = HwlReadFlash32(adapter, at, &dword);
    if (status == HWL_SUCCESS) std::memcpy(bytes + done, &dword, 4);
  }
  for (; done < size && status == HWL_SUCCESS; ++done, ++at) status = HwlReadFlash8(adapter, at, bytes + done);
  if (status != HWL_SUCCESS) status = HwlStatus(kHwlFlashReadFailed);
  const HWL_STATUS released = HwlReleaseFlashOwnership(adapter);
  return ReportRead(status != HWL_SUCCESS ? status : released);
}

HWL_STATUS _HwlFennickGetModuleFromComboImage(HwlAdapter* adapter, std::uint32_t module, const void* image,
                                              std::uint32_t length, void* module_pointer, std::uint32_t* size) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr || module_pointer == nullptr || size == nullptr ||
      !HwlIsFlashModuleSupported(adapter, module)) {
    return ReportLocate(1);
  }
  const auto* bytes = static_cast<const std::uint8_t*>(image);
  std::uint32_t module_size = 0;
  HWL_STATUS status = HwlGetFlashModuleSizeFromBuffer(adapter, module, image, length, &module_size);
  if (status != HWL_SUCCESS) return ReportLocate(status);
  std::uint32_t offset = 0;
  if (module == GBE1_FLASH_MODULE_SHADOW_RAM && length < kSmallestComboImage) {
    HwlDebugPrint(kFlashTrace, "Given image is too small!\n");
    return ReportLocate(HwlStatus(kHwlFlashImageIsBad));
  }
  if (module == GBE1_FLASH_MODULE_OPTION_ROM) {
    status = _HwlFennickGetFlashModuleOffset(adapter, module, &offset);
    std::uint16_t firmware = 0;
    if (status == HWL_SUCCESS) status = ImageWord(bytes, length, kFirmwarePointerWord, &firmware);
    if (status == HWL_SUCCESS && firmware == kNoOptionRomPointer) status = HwlStatus(kHwlFlashRegionEmpty);
  } else {
    status = _HwlFennickGetFlashModuleOffsetFromBuffer(module, bytes, length, &offset);
  }
  if (status != HWL_SUCCESS) return ReportLocate(status);
  if (std::uint64_t{offset} + module_size > length) {
    *size = 0;
    HwlDebugPrint(kFlashTrace, "Corrupted image detected!\nModuleOffset + ModuleSize exceeds buffer size\n");
    return ReportLocate(HwlStatus(kHwlFlashImageIsBad));
  }
  *static_cast<const std::uint8_t**>(module_pointer) = bytes + offset;
  *size = module_size;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFennickUpdateFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset, void* image,
                                        std::uint32_t length) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!HwlIsFlashModuleSupported(adapter, module)) return ReportUpdate(1);

  const std::uint8_t* found = nullptr;
  std::uint32_t found_size = 0;
  HWL_STATUS status = _HwlFennickGetModuleFromComboImage(adapter, module, image, length, &found, &found_size);
  if (status == HwlStatus(kHwlFlashRegionEmpty)) {
    HwlDebugPrint(kFlashTrace, "Warning: Empty module pointer %x\n", module);
    return HWL_SUCCESS;
  }
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error: Problem getting module %x from combo image\n", module);
    return ReportUpdate(status);
  }

  Buffer data;
  std::uint32_t new_size = 0;
  if (offset != 0) {
    // A patch of part of the module: the rest comes from the flash.
    std::uint32_t flash_module_size = 0;
    status = HwlGetFlashModuleSize(adapter, module, &flash_module_size);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "Error reading module size.\n");
      return ReportUpdate(status);
    }
    if (offset >= found_size) {
      HwlDebugPrint(kFlashTrace, "Error: Requested Offset is bigger than BufferSize.\n");
      return ReportUpdate(1);
    }
    const std::uint64_t wanted = std::max<std::uint64_t>(flash_module_size, std::uint64_t{offset} + found_size);
    if (wanted > 0xFFFFFFFFu) return ReportUpdate(HwlStatus(kHwlResourceAllocationFailed));
    new_size = static_cast<std::uint32_t>(wanted);
    data.bytes = static_cast<std::uint8_t*>(HwlAllocateMemory(new_size, __FILE__, __LINE__));
    if (data.bytes == nullptr) return ReportUpdate(HwlStatus(kHwlResourceAllocationFailed));
    std::memset(data.bytes, 0xFF, new_size);
    status = HwlReadFlashModule(adapter, module, 0, data.bytes, flash_module_size);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "Error reading module %d.\n", module);
      return ReportUpdate(status);
    }
    std::memcpy(data.bytes + offset, found, found_size);
  } else {
    new_size = found_size;
    data.bytes = static_cast<std::uint8_t*>(HwlAllocateMemory(new_size, __FILE__, __LINE__));
    if (data.bytes == nullptr) return ReportUpdate(HwlStatus(kHwlResourceAllocationFailed));
    std::memcpy(data.bytes, found, found_size);
  }

  std::uint32_t module_offset = 0;
  status = _HwlFennickGetFlashModuleOffset(adapter, module, &module_offset);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Could not get flash module offset.\n");
    return ReportUpdate(status);
  }

  std::uint32_t target = module_offset;
  std::uint32_t lowest = 0;  // where the image puts firmware or free area, whichever first
  if (module == GBE1_FLASH_MODULE_FIRMWARE) {
    std::uint32_t image_firmware = 0;
    std::uint32_t image_free_area = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    status = _HwlFennickGetFlashModuleOffsetFromBuffer(GBE1_FLASH_MODULE_FIRMWARE, bytes, length, &image_firmware);
    if (status == HWL_SUCCESS) {
      status = _HwlFennickGetFlashModuleOffsetFromBuffer(GBE1_FLASH_MODULE_FREE_AREA, bytes, length, &image_free_area);
    }
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "Could not get flash module offset from buffer.\n");
      return ReportUpdate(status);
    }
    lowest = std::min(image_firmware, image_free_area);
    std::uint64_t wanted_target = lowest;
    // The new firmware would run into the current one: it goes behind it.
    if (module_offset - lowest < new_size) {
      std::uint32_t current_size = 0;
      status = HwlGetFlashModuleSize(adapter, GBE1_FLASH_MODULE_FIRMWARE, &current_size);
      if (status != HWL_SUCCESS) {
        HwlDebugPrint(kFlashTrace, "Could not get flash module size.\n");
        return ReportUpdate(status);
      }
      wanted_target = std::max(std::uint64_t{lowest} + new_size, std::uint64_t{module_offset} + current_size);
      std::uint32_t flash_size = 0;
      status = HwlGetFlashSize(adapter, &flash_size);
      if (status != HWL_SUCCESS) {
        HwlDebugPrint(kFlashTrace, "Could not get correct flash size\n");
        return ReportUpdate(status);
      }
      std::uint16_t extra = 0;
      if (ImageWord(data.bytes, new_size, kExtraSizeWord, &extra) != HWL_SUCCESS || IsEmptyPointer(extra)) {
        HwlDebugPrint(kFlashTrace, "mDNS size is incorrect\n");
        extra = 0;
      }
      if (flash_size < wanted_target + new_size + extra) {
        HwlDebugPrint(kFlashTrace, "Flash device too small\n");
        return ReportUpdate(HwlStatus(kHwlFlashDeviceIsTooSmallForThisImage));
      }
    }
    target = static_cast<std::uint32_t>(wanted_target);
    status = HwlWriteEeprom16(adapter, kFreeAreaPointerWord, static_cast<std::uint16_t>((target >> 12) | 0x8000));
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "New FPA pointer write failed.\n");
      return ReportUpdate(status);
    }
  }

  status = _HwlFennickWriteFlashModule(adapter, module, target, data.bytes, new_size);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error writing module %d.\n", module);
    return ReportUpdate(status);
  }
  if (module == GBE1_FLASH_MODULE_FIRMWARE) {
    const std::uint32_t free_area = target == lowest ? lowest + new_size : lowest;
    status = HwlWriteEeprom16(adapter, kFreeAreaPointerWord, static_cast<std::uint16_t>((free_area >> 12) | 0x8000));
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "Writing FPA pointer failed.\n");
      return ReportUpdate(status);
    }
    status = HwlWriteEeprom16(adapter, kFreeAreaSizeWord, static_cast<std::uint16_t>(new_size >> 12));
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "Writing new FPA size failed.\n");
      return ReportUpdate(status);
    }
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFennickWriteFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t flash_offset,
                                       const std::uint8_t* data, std::uint32_t size) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!HwlIsFlashModuleSupported(adapter, module) || data == nullptr || size == 0) {
    HwlDebugPrint(kFlashTrace, "Flash module not supported.\n");
    return ReportWrite(1);
  }
  if (module == GBE1_FLASH_MODULE_FIRMWARE) return ReportWrite(WriteFirmware(adapter, flash_offset, data, size));
  const HWL_STATUS status = HwlWriteFlashRegion(adapter, data, size, flash_offset, nullptr);
  if (status != HWL_SUCCESS) HwlDebugPrint(kFlashTrace, "Writing flash region failed.\n");
  return ReportWrite(status);
}
