// Whole images on the fennick flash (code 68): an open flash is erased and
// written end to end, keeping the adapter's MAC address; a protected flash
// is updated module by module (option ROM, then firmware through the free
// area), refuses writes below 8 KB or over the running firmware, and is
// verified leaving out the words the controller owns. Also the FLSW device
// erase with its bit-banged fallback, flash ownership, the image checksum,
// and the operations that fill the flash slots by the NVM type.
//
// Images are untrusted and const: the writes that change one work on a
// private copy, and every byte taken from one is checked against its length.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "gbe1_flash_fennick_image.h"
#include "gbe1_context.h"
#include "gbe1_eeprom_image.h"
#include "gbe1_flash_fennick.h"
#include "gbe1_i_operation_rows.h"
#include "gbe1_polls.h"
#include "gbe1_register_access.h"
#include "hwl_flash_i.h"
#include "hwl_status.h"
#include "lan1g_device_ids.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;
constexpr HWL_DEBUG_MASK kFlashEntryTrace = GBE1_TRACE_ENTRY | kFlashTrace;

constexpr std::uint32_t kEepromControl = 0x00010;
constexpr std::uint32_t kFlashAccess = 0x0001C;
constexpr std::uint32_t kFirmwareSemaphore = 0x05B54;
constexpr std::uint32_t kFirmwareValid = 1u << 15;
constexpr std::uint32_t kFlswRetryControl = 0x12044;
constexpr std::uint32_t kFlswRetryBit = 1u << 19;
constexpr std::uint32_t kDeviceErase = 3u << 24;

constexpr std::uint32_t kProtectedEnd = 0x2000;  // the shadow-RAM banks
constexpr std::uint32_t kOptionRomOffset = 0x2000;
constexpr std::uint32_t kBankBytes = 4096;
constexpr std::uint32_t kBankSizeWordByte = 36;  // word 0x12 of bank 0
constexpr std::uint32_t kFirmwarePointerWord = 0x10;
constexpr std::uint32_t kFreeAreaPointerWord = 0x40;
constexpr std::uint32_t kFreeAreaSizeWord = 0x41;
constexpr std::uint32_t kPointerBlockWord = 0x2F;  // addresses 1024 bytes the controller owns
constexpr std::uint32_t kAddressBlockWord = 0x37;  // addresses 6 bytes the controller owns
constexpr std::uint32_t kPointerBlockBytes = 1024;
constexpr std::uint32_t kAddressBlockBytes = 6;
// Shadow-RAM words the controller keeps its own values in.
constexpr std::uint16_t kUnverifiedWords[] = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x30, 0x31, 0x3F, 0x40, 0x41};
constexpr std::uint32_t kProgressEvery = 1000;
constexpr std::uint32_t kChecksumWord = 0x3F;
constexpr std::uint16_t kChecksumTarget = 0xBABA;
constexpr std::uint32_t kEepromWords = kBankBytes / 2;
constexpr std::uint8_t kNoWait = 0;
constexpr std::uint32_t kAcquireRetryMs = 800;

std::uint32_t NvmType(HwlAdapter* adapter) {
  if ((ReadMac(adapter, kEepromControl) & (1u << 19)) == 0) return 2;
  return (ReadMac(adapter, kFlashAccess) & (1u << 6)) == 0 ? 1 : 0;
}

std::uint32_t DecodePointer(std::uint16_t word) {
  return (word & 0x8000) != 0 ? static_cast<std::uint32_t>(word & 0x7FFF) * 4096 : word;
}

// A private copy of a caller's image, freed on every road out.
struct ImageCopy {
  std::uint8_t* bytes = nullptr;
  ImageCopy(const std::uint8_t* image, std::uint32_t length) {
    bytes = static_cast<std::uint8_t*>(HwlAllocateMemory(length, __FILE__, __LINE__));
    if (bytes != nullptr) std::memcpy(bytes, image, length);
  }
  ~ImageCopy() {
    if (bytes != nullptr) HwlFreeMemory(bytes, __FILE__, __LINE__);
  }
  ImageCopy(const ImageCopy&) = delete;
  ImageCopy& operator=(const ImageCopy&) = delete;
};

bool IsBlankAddress(const std::uint8_t (&mac)[6]) {
  const bool zeros = std::all_of(std::begin(mac), std::end(mac), [](std::uint8_t b) { return b == 0; });
  const bool ones = std::all_of(std::begin(mac), std::end(mac), [](std::uint8_t b) { return b == 0xFF; });
  return zeros || ones;
}

HWL_STATUS ReportShared(HWL_STATUS status) {
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error: _HwlFennickWriteSharedFlashImage returned %x\n", status);
  }
  return status;
}

[[nodiscard]] HWL_STATUS UpdateModule(HwlAdapter* adapter, std::uint32_t module, std::uint8_t* image,
                                      std::uint32_t length) {
  const HWL_STATUS status = HwlUpdateFlashModule(adapter, module, image, length);
  if (status != HWL_SUCCESS) HwlDebugPrint(kFlashTrace, "Error: Problem updating module %x\n", module);
  return status;
}

void Report(HwlProgressCallback progress, std::uint8_t percent) {
  if (progress != nullptr) progress(percent);
}

// The verification's failures: where, and the trace that says what.
enum class Failure { kFlashRead, kVerify, kEepromRead };

HWL_STATUS Fail(std::uint32_t* failing_offset, std::uint32_t offset, Failure failure, HWL_STATUS status) {
  if (failing_offset != nullptr) *failing_offset = offset;
  switch (failure) {
    case Failure::kFlashRead:
      HwlDebugPrint(kFlashTrace, "Flash read error at offset 0x%x\n", offset);
      break;
    case Failure::kVerify:
      HwlDebugPrint(kFlashTrace, "Flash verify error at offset 0x%x\n", offset);
      break;
    case Failure::kEepromRead:
      HwlDebugPrint(kFlashTrace, "Eeprom read error at offset 0x%x\n", offset);
      break;
  }
  return status;
}

// The same words as a table by word: the bank check asks for every byte it
// reads.
constexpr std::uint32_t kUnverifiedTableWords = 0x80;
static_assert(*std::max_element(std::begin(kUnverifiedWords), std::end(kUnverifiedWords)) < kUnverifiedTableWords);
constexpr std::array<bool, kUnverifiedTableWords> kUnverifiedTable = [] {
  std::array<bool, kUnverifiedTableWords> table{};
  for (const std::uint16_t word : kUnverifiedWords) table[word] = true;
  return table;
}();

bool IsUnverifiedWord(std::uint32_t word) { return word < kUnverifiedTableWords && kUnverifiedTable[word]; }

// Compares `size` bytes of the flash at `flash_at` with the image at
// `image_at`; `difference` is the status of a byte that differs.
[[nodiscard]] HWL_STATUS CompareBytes(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                      std::uint32_t image_at, std::uint32_t flash_at, std::uint32_t size,
                                      std::uint32_t* failing_offset, HwlProgressCallback progress) {
  for (std::uint32_t i = 0; i < size; ++i) {
    const std::uint64_t in_image = std::uint64_t{image_at} + i;
    const std::uint32_t at = flash_at + i;
    if (progress != nullptr && at % kProgressEvery == 0 && length != 0) {
      progress(static_cast<std::uint8_t>(std::min<std::uint64_t>(100, std::uint64_t{at} * 100 / length)));
    }
    if (in_image >= length) {
      return Fail(failing_offset, at, Failure::kVerify, HwlStatus(kHwlFlashImageIsBad));
    }
    std::uint8_t value = 0;
    if (HwlReadFlash8(adapter, at, &value) != HWL_SUCCESS) {
      return Fail(failing_offset, at, Failure::kFlashRead, HwlStatus(kHwlFlashReadFailed));
    }
    if (value != image[in_image]) return Fail(failing_offset, at, Failure::kVerify, 1);
  }
  return HWL_SUCCESS;
}

// The shadow-RAM bank, without the words and blocks the controller owns.
[[nodiscard]] HWL_STATUS VerifyBank(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                    std::uint32_t* failing_offset, HwlProgressCallback progress) {
  std::uint16_t pointer_block = 0;
  std::uint16_t address_block = 0;
  if (HwlReadEeprom16(adapter, kPointerBlockWord, &pointer_block) != HWL_SUCCESS) {
    return Fail(failing_offset, kPointerBlockWord, Failure::kFlashRead, HwlStatus(kHwlFlashReadFailed));
  }
  if (HwlReadEeprom16(adapter, kAddressBlockWord, &address_block) != HWL_SUCCESS) {
    return Fail(failing_offset, kAddressBlockWord, Failure::kFlashRead, HwlStatus(kHwlFlashReadFailed));
  }
  std::uint32_t bank_size = 0;
  HWL_STATUS status = HwlGetFlashModuleSize(adapter, GBE1_FLASH_MODULE_SHADOW_RAM, &bank_size);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error reading flash Shadow Ram module siz\n");
    return status;
  }
  std::uint16_t size_word = 0;
  if (HwlReadFlash16(adapter, kBankSizeWordByte, &size_word) != HWL_SUCCESS) {
    return Fail(failing_offset, kBankSizeWordByte, Failure::kFlashRead, HwlStatus(kHwlFlashReadFailed));
  }
  const std::uint32_t device_bank = size_word >= 0x4000 && size_word <= 0x7FFF ? 0 : kBankBytes;
  std::uint32_t image_bank = 0;
  status = _HwlFennickGetFlashModuleOffsetFromBuffer(GBE1_FLASH_MODULE_SHADOW_RAM, image, length, &image_bank);
  if (status != HWL_SUCCESS) return status;

  for (std::uint32_t i = 0; i < bank_size; ++i) {
    if (progress != nullptr && i % kProgressEvery == 0 && length != 0) {
      progress(static_cast<std::uint8_t>(std::min<std::uint64_t>(100, std::uint64_t{i} * 100 / length)));
    }
    if (IsUnverifiedWord(i / 2)) continue;
    if (pointer_block != 0xFFFF && i >= 2u * pointer_block && i < 2u * pointer_block + kPointerBlockBytes) continue;
    if (address_block != 0xFFFF && i >= 2u * address_block && i < 2u * address_block + kAddressBlockBytes) continue;
    status = CompareBytes(adapter, image, length, image_bank + i, device_bank + i, 1, failing_offset, nullptr);
    if (status != HWL_SUCCESS) return status == 1 ? HwlStatus(kHwlFlashReadFailed) : status;
  }
  return HWL_SUCCESS;
}

[[nodiscard]] HWL_STATUS ReadPointer(HwlAdapter* adapter, std::uint32_t word, std::uint32_t* offset,
                                     std::uint32_t* failing_offset) {
  std::uint16_t value = 0;
  if (HwlReadEeprom16(adapter, word, &value) != HWL_SUCCESS) {
    return Fail(failing_offset, word, Failure::kEepromRead, HwlStatus(kHwlFlashReadFailed));
  }
  if (value == 0xFFFF) {
    if (failing_offset != nullptr) *failing_offset = word;
    HwlDebugPrint(kFlashTrace, "Shadow RAM FW pointer corrupted!\n");
    return HwlStatus(kHwlFlashReadFailed);
  }
  *offset = DecodePointer(value);
  return HWL_SUCCESS;
}

[[nodiscard]] HWL_STATUS VerifyOptionRom(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                         std::uint32_t* failing_offset, HwlProgressCallback progress) {
  std::uint32_t free_area = 0;
  std::uint32_t firmware = 0;
  HWL_STATUS status = ReadPointer(adapter, kFreeAreaPointerWord, &free_area, failing_offset);
  if (status == HWL_SUCCESS) status = ReadPointer(adapter, kFirmwarePointerWord, &firmware, failing_offset);
  if (status != HWL_SUCCESS) return status;
  if (free_area == kOptionRomOffset || firmware == kOptionRomOffset) {
    HwlDebugPrint(kFlashTrace, "Option ROM not present in Flash ");
    return HWL_SUCCESS;
  }
  std::uint32_t flash_size = 0;
  std::uint32_t image_size = 0;
  status = HwlGetFlashModuleSize(adapter, GBE1_FLASH_MODULE_OPTION_ROM, &flash_size);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error reading flash module size!\n");
    return status;
  }
  status = HwlGetFlashModuleSizeFromBuffer(adapter, GBE1_FLASH_MODULE_OPTION_ROM, image, length, &image_size);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error reading flash module size from buffer!\n");
    return status;
  }
  if (image_size != 0 && image_size != flash_size) {
    if (failing_offset != nullptr) *failing_offset = kOptionRomOffset;
    HwlDebugPrint(kFlashTrace, "Option ROM in file has different size than Option ROM in NVM!\n");
    return 1;
  }
  return CompareBytes(adapter, image, length, kOptionRomOffset, kOptionRomOffset, image_size, failing_offset,
                      progress);
}

[[nodiscard]] HWL_STATUS VerifyFirmware(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                        std::uint32_t* failing_offset, HwlProgressCallback progress) {
  std::uint32_t image_offset = 0;
  HWL_STATUS status = _HwlFennickGetFlashModuleOffsetFromBuffer(GBE1_FLASH_MODULE_FIRMWARE, image, length,
                                                                &image_offset);
  if (status != HWL_SUCCESS) return status;
  std::uint32_t flash_offset = 0;
  status = ReadPointer(adapter, kFirmwarePointerWord, &flash_offset, failing_offset);
  if (status != HWL_SUCCESS) return status;
  std::uint32_t size = 0;
  status = HwlGetFlashModuleSize(adapter, GBE1_FLASH_MODULE_FIRMWARE, &size);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error reading FLASH FW module size");
    return status;
  }
  return CompareBytes(adapter, image, length, image_offset, flash_offset, size, failing_offset, progress);
}

}  // namespace

// ---- whole images ----------------------------------------------------------------------------------
HWL_STATUS _HwlFennickWriteSharedFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                            HwlProgressCallback progress) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr || length == 0) return ReportShared(HwlStatus(kHwlFlashImageIsBad));
  ImageCopy copy(image, length);
  if (copy.bytes == nullptr) return ReportShared(HwlStatus(kHwlResourceAllocationFailed));
  Report(progress, 0);
  bool rom_done = true;
  std::uint32_t flash_rom = 0;
  std::uint32_t image_rom = 0;
  if (HwlIsFlashModuleSupported(adapter, GBE1_FLASH_MODULE_OPTION_ROM)) {
    rom_done = false;
    HWL_STATUS status = HwlGetFlashModuleSize(adapter, GBE1_FLASH_MODULE_OPTION_ROM, &flash_rom);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "Error: Could not get module size: %x\n", status);
      return ReportShared(status);
    }
    status = HwlGetFlashModuleSizeFromBuffer(adapter, GBE1_FLASH_MODULE_OPTION_ROM, copy.bytes, length, &image_rom);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "Error: Could not get module size from buffer: %x\n", status);
      return ReportShared(status);
    }
  } else {
    Report(progress, 30);
  }
  // A ROM that fits its place goes first; one that grows would run into
  // the firmware, which moves first.
  if (!rom_done && flash_rom >= image_rom) {
    const HWL_STATUS status = UpdateModule(adapter, GBE1_FLASH_MODULE_OPTION_ROM, copy.bytes, length);
    if (status != HWL_SUCCESS) return ReportShared(status);
    rom_done = true;
    Report(progress, 30);
  }
  HWL_STATUS status = UpdateModule(adapter, GBE1_FLASH_MODULE_FIRMWARE, copy.bytes, length);
  if (status != HWL_SUCCESS) return ReportShared(status);
  Report(progress, rom_done ? 70 : 40);
  if (!rom_done) {
    status = UpdateModule(adapter, GBE1_FLASH_MODULE_OPTION_ROM, copy.bytes, length);
    if (status != HWL_SUCCESS) return ReportShared(status);
    Report(progress, 70);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFennickWriteEepromAndFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                               HwlProgressCallback progress) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr || length == 0) return ReportShared(HwlStatus(kHwlFlashImageIsBad));
  const std::uint32_t type = NvmType(adapter);
  ImageCopy copy(image, length);
  if (copy.bytes == nullptr) return ReportShared(HwlStatus(kHwlResourceAllocationFailed));
  HWL_STATUS status = HWL_SUCCESS;
  if (type == 1) {
    std::uint8_t mac[6] = {};
    status = HwlReadEepromMacAddress(adapter, 0, mac);
    if (status != HWL_SUCCESS) return ReportShared(status);
    std::memcpy(copy.bytes, mac, std::min<std::uint32_t>(length, sizeof(mac)));
    // The copy comes from the allocator, aligned for words.
    _HwlGbe1ClearAltMacBlocksInImage(adapter, reinterpret_cast<std::uint16_t*>(copy.bytes), length / 2);
    status = _HwlGbe1SetImageChecksum(copy.bytes, length);
    if (status != HWL_SUCCESS) return ReportShared(status);
  }
  status = HwlWriteFlashImage(adapter, copy.bytes, length, progress);
  if (status != HWL_SUCCESS || type == 1) return ReportShared(status);

  const std::uint8_t* bank = nullptr;
  std::uint32_t bank_size = 0;
  status = _HwlFennickGetModuleFromComboImage(adapter, GBE1_FLASH_MODULE_SHADOW_RAM, copy.bytes, length, &bank,
                                              &bank_size);
  if (status == HwlStatus(kHwlFlashRegionEmpty)) {
    HwlDebugPrint(kFlashTrace, "Warning: Empty module pointer %x\n", GBE1_FLASH_MODULE_SHADOW_RAM);
    return status;
  }
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Error: Problem updating module %x\n", GBE1_FLASH_MODULE_SHADOW_RAM);
    return ReportShared(status);
  }
  const std::uint32_t words = std::min(bank_size / 2, kEepromWords);
  auto* eeprom = static_cast<std::uint16_t*>(HwlAllocateMemory(words * 2, __FILE__, __LINE__));
  if (eeprom == nullptr) return ReportShared(HwlStatus(kHwlResourceAllocationFailed));
  for (std::uint32_t i = 0; i < words; ++i) eeprom[i] = static_cast<std::uint16_t>(bank[2 * i] | bank[2 * i + 1] << 8);
  // The free area stays where the controller has it now.
  if (words > kFreeAreaSizeWord) {
    status = HwlReadEeprom16(adapter, kFreeAreaPointerWord, &eeprom[kFreeAreaPointerWord]);
    if (status == HWL_SUCCESS) status = HwlReadEeprom16(adapter, kFreeAreaSizeWord, &eeprom[kFreeAreaSizeWord]);
  }
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Writing EEPROM portion of shared flash image.\n");
    status = HwlWriteEepromImage(adapter, eeprom, words, 0, nullptr);
  }
  HwlFreeMemory(eeprom, __FILE__, __LINE__);
  if (status != HWL_SUCCESS) HwlDebugPrint(kFlashTrace, "Error: Problem updating module %x\n", 0);
  return ReportShared(status);
}

HWL_STATUS _HwlFennickWriteFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                      HwlProgressCallback progress) {
  HwlDebugPrint(kFlashEntryTrace, "Entering _HwlFennickWriteFlashImage\n");
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t flash_size = 0;
  HWL_STATUS status = HwlGetFlashSize(adapter, &flash_size);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Flash size cannot be defined\n");
    return status;
  }
  if (image == nullptr || length == 0 || length > flash_size) {
    HwlDebugPrint(kFlashTrace, "Flash image doesn't fit flash device\n");
    return HwlStatus(kHwlFlashImageIsBad);
  }
  std::uint8_t mac[6] = {};
  status = HwlReadEepromMacAddress(adapter, 0, mac);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "MAC Address cannot be saved\n");
    return status;
  }
  ImageCopy copy(image, length);
  if (copy.bytes == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  if (!IsBlankAddress(mac)) std::memcpy(copy.bytes, mac, std::min<std::uint32_t>(length, sizeof(mac)));
  status = HwlEraseFlashImage(adapter);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Flash region cannot be erased\n");
    return status;
  }
  status = _HwlFlswWriteFlashData(adapter, 0, length, copy.bytes, progress);
  if (status != HWL_SUCCESS) HwlDebugPrint(kFlashTrace, "Flash region cannot be written\n");
  return status;
}

HWL_STATUS _HwlFennickWriteProtectedFlashRegion(HwlAdapter* adapter, const std::uint8_t* data, std::uint32_t size,
                                                std::uint32_t offset, HwlProgressCallback progress) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  bool protect = offset < kProtectedEnd;
  if (!protect) {
    std::uint32_t start = 0;
    std::uint32_t firmware_size = 0;
    if (_HwlFennickGetFlashModuleOffset(adapter, GBE1_FLASH_MODULE_FIRMWARE, &start) != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "Error reading FLASH module offset");
      protect = true;
    } else if (HwlGetFlashModuleSize(adapter, GBE1_FLASH_MODULE_FIRMWARE, &firmware_size) != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "Error reading FLASH module size");
      protect = true;
    } else {
      const std::uint64_t end = std::uint64_t{start} + firmware_size;  // exclusive
      const std::uint64_t region_end = std::uint64_t{offset} + size;
      HwlDebugPrint(kFlashTrace, "Protected module Start 0x%x, End 0x%x\n", start,
                    static_cast<std::uint32_t>(end - 1));
      HwlDebugPrint(kFlashTrace, "Tried to write from 0x%x to 0x%x\n", offset,
                    static_cast<std::uint32_t>(region_end - 1));
      if (size != 0 && firmware_size != 0 && offset < end && region_end > start) {
        HwlDebugPrint(kFlashTrace, "Tried to write to protected region!\n");
        protect = true;
      }
    }
  }
  if (protect) {
    HwlDebugPrint(kFlashTrace, "ERROR: Trying to write to protected region\n");
    return HwlStatus(kHwlFlashRegionProtected);
  }
  return _HwlFlswWriteFlashRegion(adapter, data, size, offset, progress);
}

// ---- erase -----------------------------------------------------------------------------------------
HWL_STATUS _HwlFennickEraseFlashmage(HwlAdapter* adapter) {
  HwlDebugPrint(kFlashEntryTrace, "Entering _HwlFennickEraseFlashmage\n");
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS status = HWL_SUCCESS;
  bool retry = false;
  if ((ReadMac(adapter, kFirmwareSemaphore) & kFirmwareValid) == 0) {
    HwlDebugPrint(kFlashTrace, "Firmware is corrupted!.\n");
    retry = true;
  } else {
    status = _HwlFlswWaitReady(adapter, nullptr);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "Flash not ready!\n");
    } else {
      status = _HwlFlswIssueCommand(adapter, kDeviceErase, 0);
      if (status != HWL_SUCCESS) {
        HwlDebugPrint(kFlashTrace, "Command not valid!\n");
      } else if (_HwlFlswWaitReady(adapter, nullptr) == HWL_SUCCESS) {
        HwlDebugPrint(kFlashTrace, "Flash erased successfully.\n");
        return HWL_SUCCESS;
      } else {
        HwlDebugPrint(kFlashTrace, "Flash erase timed out Retrying.\n");
        retry = true;
      }
    }
  }
  if (retry) {
    status = HwlWriteMacRegister32(adapter, kFlswRetryControl,
                                   ReadMac(adapter, kFlswRetryControl) & ~kFlswRetryBit);
    if (status == HWL_SUCCESS) {
      status = _HwlFlswIssueCommand(adapter, kDeviceErase, 0);
      if (status != HWL_SUCCESS) {
        HwlDebugPrint(kFlashTrace, "Command not valid!\n");
      } else {
        status = _HwlFlswWaitReady(adapter, nullptr);
        if (status == HWL_SUCCESS) return HWL_SUCCESS;
        HwlDebugPrint(kFlashTrace, "Flash erase timed out.\n");
      }
    }
  }
  HwlDebugPrint(kFlashTrace, "Erase operation failed using FLSW! Trying to erase using Bit-banging\n");
  return _HwlSerialFlashEraseImage(adapter);
}

// ---- verification ------------------------------------------------------------------------------------
HWL_STATUS _HwlFennickVerifyProtectedFlash(HwlAdapter* adapter, std::uint32_t, const std::uint8_t* image,
                                           std::uint32_t length, std::uint32_t* failing_offset,
                                           HwlProgressCallback progress) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr) return 1;
  HWL_STATUS status = VerifyBank(adapter, image, length, failing_offset, progress);
  if (status == HWL_SUCCESS) status = VerifyOptionRom(adapter, image, length, failing_offset, progress);
  if (status == HWL_SUCCESS) status = VerifyFirmware(adapter, image, length, failing_offset, progress);
  return status;
}

// ---- ownership -------------------------------------------------------------------------------------
HWL_STATUS _HwlGbe1AcquireFlashOwnership(HwlAdapter* adapter, std::uint8_t wait) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (wait == kNoWait) return HWL_SUCCESS;
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (hw->nvm.ops.acquire == nullptr) return HWL_SUCCESS;  // nothing to arbitrate
  for (std::uint32_t attempt = 0; attempt < gGbe1Polls.FlashOwnership; ++attempt) {
    if (hw->nvm.ops.acquire(hw) == 0) return HWL_SUCCESS;
    HwlDelayMilliseconds(kAcquireRetryMs);
  }
  HwlDebugPrint(kFlashTrace, "Error: Unable to acquire SW semaphore\n");
  return HwlStatus(kHwlTimeoutError);
}

HWL_STATUS _HwlGbe1ReleaseFlashOwnership(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (hw->nvm.ops.release != nullptr) hw->nvm.ops.release(hw);
  return HWL_SUCCESS;
}

// ---- checksum ----------------------------------------------------------------------------------------
HWL_STATUS _HwlGbe1SetImageChecksum(std::uint8_t* image, std::uint32_t length) {
  if (image == nullptr || length < 2 * (kChecksumWord + 1)) return HwlStatus(kHwlFlashImageIsBad);
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < kChecksumWord; ++i) {
    sum = static_cast<std::uint16_t>(sum + (image[2 * i] | image[2 * i + 1] << 8));
  }
  const auto checksum = static_cast<std::uint16_t>(kChecksumTarget - sum);
  image[2 * kChecksumWord] = static_cast<std::uint8_t>(checksum);
  image[2 * kChecksumWord + 1] = static_cast<std::uint8_t>(checksum >> 8);
  return HWL_SUCCESS;
}

// ---- slots ------------------------------------------------------------------------------------------
namespace {

bool ProtectedFlash(const Gbe1FillInputs& in) { return in.nvm_type == 0; }
bool NoExternalFlash(const Gbe1FillInputs& in) { return in.nvm_type == 2; }
bool WithoutModules(const Gbe1FillInputs& in) { return in.adapter->DeviceId == LAN1G_DEV_ID_FENNICK_NO_MODULES; }

constexpr HwlOperationSlot kEraseImageSlot[] = {HWL_SLOT_EraseFlashImage};
constexpr HwlOperationSlot kModuleSlots[] = {HWL_SLOT_IsFlashModuleSupported, HWL_SLOT_GetFlashModuleSize,
                                             HWL_SLOT_ReadFlashModule, HWL_SLOT_UpdateFlashModule};

// In order, a later row replacing an earlier one's slots: the flash behind
// the FLSW registers, then what the NVM type and the device ID take away.
constexpr Gbe1OperationRow kFlashRows[] = {
    {.slots = {.IsFlashModuleSupported = _HwlFennickIsFlashModuleSupported,
               .GetFlashModuleSize = _HwlFennickGetFlashModuleSize,
               .GetFlashModuleSizeFromBuffer = _HwlFennickGetFlashModuleSizeFromBuffer,
               .ReadFlash32 = _HwlFlswReadFlash32,
               .ReadFlash16 = _HwlFlswReadFlash16,
               .ReadFlash8 = _HwlFlswReadFlash8,
               .ReadFlashImage = _HwlFlswReadFlashImage,
               .ReadFlashModule = _HwlFennickReadFlashModule,
               .EnableFlashWrites = _HwlFlswEnableFlashWrites,
               .DisableFlashWrites = _HwlFlswDisableFlashWrites,
               .WriteFlash32 = _HwlFlswWriteFlash32,
               .WriteFlash16 = _HwlFlswWriteFlash16,
               .WriteFlash8 = _HwlFlswWriteFlash8,
               .EraseFlashImage = _HwlFennickEraseFlashmage,
               .EraseFlashRegion = HwlFlswEraseFlashRegion,
               .UpdateFlashModule = _HwlFennickUpdateFlashModule,
               .WriteFlashImage = _HwlFennickWriteFlashImage,
               .WriteFlashRegion = _HwlFlswWriteFlashRegion,
               .WriteSharedFlashImage = _HwlFennickWriteEepromAndFlashImage,
               .AcquireFlashOwnership = _HwlGbe1AcquireFlashOwnership,
               .ReleaseFlashOwnership = _HwlGbe1ReleaseFlashOwnership,
               .VerifyFlash = _HwlGenericVerifyFlash}},
    // A protected flash is written through the firmware and never erased whole.
    {.when = ProtectedFlash,
     .slots = {.WriteFlashImage = _HwlFennickWriteSharedFlashImage,
               .WriteFlashRegion = _HwlFennickWriteProtectedFlashRegion,
               .VerifyFlash = _HwlFennickVerifyProtectedFlash},
     .empties = kEraseImageSlot},
    // Without the external flash no flash slot is left.
    {.when = NoExternalFlash, .empties = kGbe1FlashSlots},
    // The part that keeps no modules in its flash.
    {.when = WithoutModules, .empties = kModuleSlots},
};

}  // namespace

void _HwlFennickSetupFlashOperations(HwlAdapter* adapter) {
  if (Gbe1MacCode(adapter) != GBE1_CODE_FENNICK) return;
  const Gbe1FillInputs inputs{
      .adapter = adapter, .code = GBE1_CODE_FENNICK, .flags = adapter->InitFlags, .nvm_type = NvmType(adapter)};
  _HwlGbe1ApplyOperationRows(kFlashRows, inputs, adapter->Operations);
}
