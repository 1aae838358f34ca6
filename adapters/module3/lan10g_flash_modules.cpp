// Tessal's and orvik's flash modules: shadow-RAM banks, option ROM,
// firmware modules and the free area, found through pointer words of the
// device's shadow RAM or of a combined image; the NVM type and the flash
// size the NVM configuration allows.
//
// Images and pointer words are untrusted: every word taken from an image is
// checked against its length, and offsets and sizes are compared without
// wrapping.
#include <cstring>

#include "hwl_flash_i.h"
#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_eeprom.h"
#include "lan10g_flash_modules.h"

namespace {

constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;

constexpr std::uint32_t kEepromControl = 0x10010;
constexpr std::uint32_t kNvmPresent = 0x100;  // bit 8
constexpr std::uint32_t kFlashAccess = 0x1001C;
constexpr std::uint32_t kFlswFlash = 0x40;  // bit 6
constexpr std::uint32_t kFlashSizeEarly = 0x110F4;  // velnik and tessal: bits 8-10, bit 13
constexpr std::uint32_t kFlashSizeOrvik = 0x11048;  // bits 6-8, bit 2
constexpr std::uint32_t kDorranFlashPointerWord = 0x06;
constexpr std::uint32_t kDorranFlashSizeWord = 7;  // in its section: bits 8-10

constexpr std::uint32_t kUnit = 4096;  // a pointer with bit 15 counts these
constexpr std::uint32_t kSmallestFlash = 0x10000;
constexpr std::uint32_t kLargeModule = 0x80000;
constexpr std::uint32_t kOrvikSmallModule = 0x7D000;
constexpr std::uint32_t kOrvikSmallFlash = 0x200000;
constexpr std::uint32_t kTessalFirmwareModule = 0x40000;
constexpr std::uint32_t kOrvikOptionRomFlagByte = 33;  // bit 3 set: the image carries no option ROM
constexpr std::uint8_t kNoOptionRom = 0x08;
constexpr std::uint8_t kNoWait = 0;

struct Generation {
  bool orvik;
  std::uint32_t bank_bytes;  // one shadow-RAM bank; an image holds two
  const char* locate_error;
};
constexpr Generation kTessal = {false, 4096, "Error: _HwlTessalGetModuleFromComboImage returned %x\n"};
constexpr Generation kOrvik = {true, 0x4000, "Error: _HwlOrvikGetModuleFromComboImage returned %x\n"};

const Generation& GenerationOf(HwlAdapter* adapter) {
  return Lan10gIsOrvikOrLater(adapter->MacType) ? kOrvik : kTessal;
}

// The pointer word of a module; 0 for none.
std::uint32_t PointerWord(const Generation& generation, std::uint32_t module) {
  switch (module) {
    case LAN10G_FLASH_MODULE_OPTION_ROM: return 0x05;
    case LAN10G_FLASH_MODULE_FIRMWARE: return generation.orvik ? 0x3A : 0x0F;
    case LAN10G_FLASH_MODULE_FIRMWARE_2: return 0x04;
    case LAN10G_FLASH_MODULE_FREE_AREA: return generation.orvik ? 0x40 : 0x3E;
    default: return 0;
  }
}

bool IsModule(std::uint32_t module) {
  return module == LAN10G_FLASH_MODULE_SHADOW_RAM || PointerWord(kTessal, module) != 0;
}

// Bit 15 set: 4 KB units; clear: bytes.
std::uint32_t DecodePointer(std::uint16_t word) {
  return (word & 0x8000) != 0 ? static_cast<std::uint32_t>(word & 0x7FFF) * kUnit : word;
}

// Word `index` of an image: both of its bytes must lie inside it.
[[nodiscard]] HWL_STATUS ImageWord(const std::uint8_t* image, std::uint32_t length, std::uint32_t index,
                                   std::uint16_t* word) {
  if (std::uint64_t{2} * index + 2 > length) return HwlStatus(kHwlFlashImageIsBad);
  *word = static_cast<std::uint16_t>(image[2 * index] | image[2 * index + 1] << 8);
  return HWL_SUCCESS;
}

HWL_STATUS Corrupted(const char* trace) {
  HwlDebugPrint(kFlashTrace, "%s", trace);
  return HwlStatus(kHwlPointersInShadowRAMAreCorrupted);
}

HWL_STATUS ReportLocate(const Generation& generation, HWL_STATUS status) {
  if (status != HWL_SUCCESS) HwlDebugPrint(kFlashTrace, generation.locate_error, status);
  return status;
}

HWL_STATUS GetModuleFromComboImage(HwlAdapter* adapter, const Generation& generation, std::uint32_t module,
                                   const void* image, std::uint32_t length, void* module_pointer,
                                   std::uint32_t* size) {
  if (image == nullptr || module_pointer == nullptr || size == nullptr || !IsModule(module)) {
    return ReportLocate(generation, 1);
  }
  std::uint32_t module_size = 0;
  HWL_STATUS status = _HwlLan10gGetFlashModuleSize(adapter, module, &module_size);
  if (status != HWL_SUCCESS) return ReportLocate(generation, status);
  *size = module_size;
  const auto* bytes = static_cast<const std::uint8_t*>(image);
  std::uint32_t offset = 0;
  if (module == LAN10G_FLASH_MODULE_SHADOW_RAM) {
    if (length < 2 * generation.bank_bytes) {
      HwlDebugPrint(kFlashTrace, "Given image is too small!\n");
      return ReportLocate(generation, HwlStatus(kHwlFlashImageIsBad));
    }
    // A valid bank starts with a byte whose bits 7-6 are 01.
    if (static_cast<std::int8_t>(bytes[0]) >= 64) {
      offset = 0;
    } else if (static_cast<std::int8_t>(bytes[generation.bank_bytes]) >= 64) {
      offset = generation.bank_bytes;
    } else {
      HwlDebugPrint(kFlashTrace, "No valid Shadow RAM bank found in image!\n");
      return ReportLocate(generation, HwlStatus(kHwlFlashImageIsBad));
    }
  } else if (generation.orvik && module == LAN10G_FLASH_MODULE_OPTION_ROM) {
    if (length <= kOrvikOptionRomFlagByte) return ReportLocate(generation, HwlStatus(kHwlFlashImageIsBad));
    if ((bytes[kOrvikOptionRomFlagByte] & kNoOptionRom) != 0) {
      *size = 0;
      HwlDebugPrint(kFlashTrace, "Pointer for module %d is empty\n", module);
      return ReportLocate(generation, HwlStatus(kHwlFlashRegionEmpty));
    }
    status = _HwlLan10gGetFlashModuleOffset(adapter, module, &offset);
    if (status != HWL_SUCCESS) return ReportLocate(generation, status);
  } else {
    std::uint16_t word = 0;
    status = ImageWord(bytes, length, PointerWord(generation, module), &word);
    if (status != HWL_SUCCESS) return ReportLocate(generation, status);
    if (word == 0 || word == 0xFFFF) {
      *size = 0;
      HwlDebugPrint(kFlashTrace, "Pointer for module %d is empty\n", module);
      return ReportLocate(generation, HwlStatus(kHwlFlashRegionEmpty));
    }
    offset = DecodePointer(word);
  }
  if (std::uint64_t{offset} + module_size > length) {
    *size = 0;
    HwlDebugPrint(kFlashTrace, "Corrupted image detected!\nModuleOffset + ModuleSize exceeds buffer size\n");
    return ReportLocate(generation, HwlStatus(kHwlFlashImageIsBad));
  }
  *static_cast<const std::uint8_t**>(module_pointer) = bytes + offset;
  return HWL_SUCCESS;
}

}  // namespace

bool _HwlLan10gIsFlashModuleSupported(HwlAdapter*, std::uint32_t module) { return IsModule(module); }

std::uint32_t _HwlLan10gFlashModulePointerWord(HwlAdapter* adapter, std::uint32_t module) {
  return PointerWord(GenerationOf(adapter), module);
}

HWL_STATUS _HwlLan10gGetFlashModuleOffset(HwlAdapter* adapter, std::uint32_t module, std::uint32_t* offset) {
  if (offset == nullptr || !IsModule(module)) return 1;
  if (module == LAN10G_FLASH_MODULE_SHADOW_RAM) {
    *offset = 0;
    return HWL_SUCCESS;
  }
  const Generation& generation = GenerationOf(adapter);
  std::uint16_t word = 0;
  const HWL_STATUS status = HwlReadEeprom16(adapter, PointerWord(generation, module), &word);
  if (status != HWL_SUCCESS) return status;
  if (word == 0xFFFF || (!generation.orvik && word == 0)) return Corrupted("Shadow RAM pointer corrupted!\n");
  *offset = DecodePointer(word);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetFlashModuleSize(HwlAdapter* adapter, std::uint32_t module, std::uint32_t* size) {
  if (size == nullptr || !IsModule(module)) return 1;
  const Generation& generation = GenerationOf(adapter);
  const std::uint32_t flash = adapter->FlashInfo.FlashSize;
  if (module == LAN10G_FLASH_MODULE_SHADOW_RAM) {
    *size = generation.bank_bytes;
    return HWL_SUCCESS;
  }
  if (generation.orvik) {
    if (module == LAN10G_FLASH_MODULE_FREE_AREA) {
      std::uint16_t word = 0;
      const HWL_STATUS status = HwlReadEeprom16(adapter, LAN10G_ORVIK_FREE_AREA_SIZE_WORD, &word);
      if (status != HWL_SUCCESS) return status;
      if (word == 0 || word == 0xFFFF) return Corrupted("Shadow RAM FPA size corrupted!\n");
      *size = std::uint32_t{word} * kUnit;
    } else {
      *size = flash <= kOrvikSmallFlash ? kOrvikSmallModule : kLargeModule;
    }
    return HWL_SUCCESS;
  }
  if (module != LAN10G_FLASH_MODULE_OPTION_ROM) {
    *size = kTessalFirmwareModule;
    return HWL_SUCCESS;
  }
  // The option ROM ends at the end of the flash at the latest.
  std::uint32_t offset = 0;
  const HWL_STATUS status = _HwlLan10gGetFlashModuleOffset(adapter, module, &offset);
  if (status != HWL_SUCCESS) return status;
  const std::uint32_t room = offset < flash ? flash - offset : 0;
  *size = room < kLargeModule ? room : kLargeModule;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlTessalGetModuleFromComboImage(HwlAdapter* adapter, std::uint32_t module, const void* image,
                                             std::uint32_t length, void* module_pointer, std::uint32_t* size) {
  return GetModuleFromComboImage(adapter, kTessal, module, image, length, module_pointer, size);
}

HWL_STATUS _HwlOrvikGetModuleFromComboImage(HwlAdapter* adapter, std::uint32_t module, const void* image,
                                            std::uint32_t length, void* module_pointer, std::uint32_t* size) {
  return GetModuleFromComboImage(adapter, kOrvik, module, image, length, module_pointer, size);
}

HWL_STATUS _HwlLan10gGetModuleFromComboImage(HwlAdapter* adapter, std::uint32_t module, const void* image,
                                             std::uint32_t length, void* module_pointer, std::uint32_t* size) {
  return GetModuleFromComboImage(adapter, GenerationOf(adapter), module, image, length, module_pointer, size);
}

HWL_STATUS _HwlLan10gReadFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset, void* buffer,
                                     std::uint32_t length) {
  if (buffer == nullptr) return 1;
  std::uint32_t module_size = 0;
  if (!IsModule(module) || _HwlLan10gGetFlashModuleSize(adapter, module, &module_size) != HWL_SUCCESS ||
      offset >= module_size) {
    return 1;
  }
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::memset(bytes, 0xFF, length);
  if (length > module_size - offset) {
    length = module_size - offset;
    HwlDebugPrint(kFlashTrace, "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d",
                  length);
  }
  std::uint32_t module_offset = 0;
  HWL_STATUS status = _HwlLan10gGetFlashModuleOffset(adapter, module, &module_offset);
  if (status != HWL_SUCCESS) return status;
  HwlDebugPrint(kFlashTrace, "Requested to read Module=%d of size=0x%X from offset=0x%X", module, length, offset);
  // A read that ends exactly at the flash's last byte is whole.
  const std::uint64_t start = std::uint64_t{module_offset} + offset;
  if (start + length > adapter->FlashInfo.FlashSize) {
    HwlDebugPrint(kFlashTrace, "Error: Requested read region overlaps flash size!");
    return 1;
  }
  bool owned = false;
  status = _HwlTakeFlashOwnership(adapter, kNoWait, &owned);
  if (status != HWL_SUCCESS) return status;
  std::uint32_t done = 0;
  auto at = static_cast<std::uint32_t>(start);
  for (; length - done >= 4 && status == HWL_SUCCESS; done += 4, at += 4) {
    std::uint32_t dword = 0;
    status = HwlReadFlash32(adapter, at, &dword);
    for (std::uint32_t i = 0; i < 4 && status == HWL_SUCCESS; ++i) {
      bytes[done + i] = static_cast<std::uint8_t>(dword >> (8 * i));
    }
  }
  for (; done < length && status == HWL_SUCCESS; ++done, ++at) status = HwlReadFlash8(adapter, at, bytes + done);
  if (status != HWL_SUCCESS) status = HwlStatus(kHwlFlashReadFailed);
  return _HwlGiveBackFlashOwnership(adapter, owned, status);
}

std::uint32_t _HwlOrvikGetNvmType(HwlAdapter* adapter) {
  if ((HwlReadRegister32(adapter, kEepromControl) & kNvmPresent) == 0) return 2;
  return (HwlReadRegister32(adapter, kFlashAccess) & kFlswFlash) != 0 ? 0 : 1;
}

std::uint32_t _HwlLan10gFlashSizeLimit(HwlAdapter* adapter) {
  if (Lan10gIsDorran(adapter->MacType)) {
    // The size code sits in the section word 6 points at; an NVM that does
    // not check out, a pointer to no section or a word that cannot be read
    // allows the smallest.
    lan10g_hw* hw = Lan10gHw(adapter);
    if (hw == nullptr) return kSmallestFlash;
    const lan10g_eeprom_part unsettled = hw->eeprom;
    if (lan10g_validate_eeprom_checksum(hw, nullptr) != LAN10G_SUCCESS) {
      // Settings that do not check out are not settled here: the EEPROM's
      // own detection, at its first size query, tries them and finds
      // whether a part answers at all, as it does when no flash is asked.
      if (unsettled.type == lan10g_nvm_uninitialized) hw->eeprom = unsettled;
      return kSmallestFlash;
    }
    std::uint16_t pointer = 0;
    std::uint16_t word = 0;
    if (HwlReadEeprom16(adapter, kDorranFlashPointerWord, &pointer) != HWL_SUCCESS ||
        !Lan10gIsValidPointer(pointer) || HwlReadEeprom16(adapter, std::uint32_t{pointer} + kDorranFlashSizeWord, &word) != HWL_SUCCESS) {
      return kSmallestFlash;
    }
    return kSmallestFlash << ((word >> 8) & 0x7);
  }
  if (Lan10gIsOrvikOrLater(adapter->MacType)) {
    const std::uint32_t value = HwlReadRegister32(adapter, kFlashSizeOrvik);
    std::uint32_t limit = kSmallestFlash << ((value >> 6) & 0x7);
    // Only a flash above 256 KB has the 256 KB to give up.
    constexpr std::uint32_t kReserved = 0x40000;
    if ((value & 0x4) == 0 && limit > kReserved) limit -= kReserved;
    return limit;
  }
  const std::uint32_t value = HwlReadRegister32(adapter, kFlashSizeEarly);
  std::uint32_t limit = kSmallestFlash << ((value >> 8) & 0x7);
  constexpr std::uint32_t kReserved = 0x20000;
  if ((value & 0x2000) == 0 && limit > kReserved) limit -= kReserved;
  return limit;
}
