// Whole NVM images: written to the device (as one buffer, else word by word
// skipping the words the old image already holds), or copied into a
// caller's buffer; the MAC addresses and SAN words the device holds kept in
// a new image unless the caller overwrites them; the configuration words of
// a flash-backed NVM kept always; and the protected configuration blocks of
// the current NVM merged into a new image through the shared code.
//
// Images are untrusted: every copy is bounded by the image's words, and a
// pointer is followed only when it names a section.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "lan10g_eeprom_image.h"
#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_eeprom.h"
#include "lan10g_nvm.h"

namespace {

constexpr std::uint32_t kLanPointers[] = {0x09, 0x0A};
constexpr std::uint32_t kVelnikCopyPointer = 0x06;
constexpr std::uint32_t kVelnikCopyOffset = 17;
constexpr std::uint32_t kAltMacPointer = 0x37;
constexpr std::uint32_t kSanPointer = 0x28;
constexpr std::uint32_t kMacWords = 3;
constexpr std::uint32_t kSectionWords = 6;
constexpr std::uint32_t kKindFlash = 2;
constexpr std::uint16_t kKeptWord0Bits = 0x0700;
constexpr std::uint32_t kOrvikNvmTypeFlsw = 0;

// The image's pointer word, when inside the image and naming a section.
bool ImageSection(const std::uint16_t* image, std::uint32_t words, std::uint32_t pointer_word, std::uint32_t* section) {
  if (pointer_word >= words || !Lan10gIsValidPointer(image[pointer_word])) return false;
  *section = image[pointer_word];
  return true;
}

bool DeviceSection(HwlAdapter* adapter, std::uint32_t pointer_word, std::uint32_t* section) {
  std::uint16_t pointer = 0;
  if (HwlReadEeprom16(adapter, pointer_word, &pointer) != HWL_SUCCESS || !Lan10gIsValidPointer(pointer)) return false;
  *section = pointer;
  return true;
}

// `count` device words from `from` into the image from `to`; a word outside
// the image or that cannot be read stays the image's.
void CopyFromDevice(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words, std::uint32_t to,
                    std::uint32_t from, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t target = std::uint64_t{to} + i;
    if (target >= words) return;
    std::uint16_t value = 0;
    if (HwlReadEeprom16(adapter, from + i, &value) == HWL_SUCCESS) image[target] = value;
  }
}

void KeepValidWord(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words, std::uint32_t word) {
  std::uint16_t value = 0;
  if (word >= words || HwlReadEeprom16(adapter, word, &value) != HWL_SUCCESS) return;
  if (Lan10gIsValidPointer(value)) image[word] = value;
}

bool IsOrvikFlswNvm(HwlAdapter* adapter) {
  const std::uint32_t code = adapter->MacType;
  return Lan10gIsOrvikOrLater(code) && !Lan10gIsVirtualWord(code) && HwlGetNvmType(adapter) == kOrvikNvmTypeFlsw;
}

// Word by word from 0; a word the old image already holds is skipped, and
// the first that cannot be written ends the loop with its failure.
HWL_STATUS WriteWordByWord(HwlAdapter* adapter, const std::uint16_t* image, std::uint32_t words,
                           const std::uint16_t* old_image) {
  HwlDebugPrint(LAN10G_TRACE_EEPROM, "Writing EEPOM buffer did ont succeed, trying write by word");
  for (std::uint32_t i = 0; i < words; ++i) {
    if (old_image != nullptr && old_image[i] == image[i]) continue;
    const HWL_STATUS status = HwlWriteEeprom16(adapter, i, image[i]);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(LAN10G_TRACE_EEPROM, "Writing EEPOM word failed, terminating the loop.");
      return status;
    }
  }
  return HWL_SUCCESS;
}

void* Allocate(std::uint64_t bytes) {
  if (bytes == 0 || bytes > 0x7FFFFFFF) return nullptr;
  return HwlAllocateMemory(static_cast<std::uint32_t>(bytes), __FILE__, __LINE__);
}

HWL_STATUS Unreadable(const char* trace) {
  HwlDebugPrint(LAN10G_TRACE_EEPROM, "%s", trace);
  return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
}

// A block list of its own (records, and the data of each when it owns it).
struct BlockList {
  lan10g_protected_block* records = nullptr;
  std::uint16_t count = 0;
  bool owned = false;
};

void FreeList(BlockList& list, bool with_data) {
  if (list.records == nullptr || !list.owned) return;
  if (with_data) {
    for (std::uint16_t i = 0; i < list.count; ++i) {
      if (list.records[i].data != nullptr) HwlFreeMemory(list.records[i].data, __FILE__, __LINE__);
    }
  }
  HwlFreeMemory(list.records, __FILE__, __LINE__);
  list.records = nullptr;
}

// The blocks of `mask` in the image (the device when null): counted, then filled.
HWL_STATUS FindBlocks(lan10g_hw* hw, std::uint32_t mask, std::uint16_t* image, std::uint32_t words,
                      const char* trace, BlockList* list) {
  std::uint16_t count = 0;
  if (lan10g_get_protected_blocks(hw, nullptr, &count, mask, image, words) != LAN10G_SUCCESS) {
    return HwlStatus(kHwlNotImplemented);
  }
  list->count = count;
  list->owned = true;
  if (count == 0) return HWL_SUCCESS;
  list->records = static_cast<lan10g_protected_block*>(Allocate(std::uint64_t{count} * sizeof(lan10g_protected_block)));
  if (list->records == nullptr) return HwlStatus(kHwlNotEnoughSpace);
  for (std::uint16_t i = 0; i < count; ++i) list->records[i] = lan10g_protected_block{};
  std::uint16_t filled = count;
  if (lan10g_get_protected_blocks(hw, list->records, &filled, mask, image, words) != LAN10G_SUCCESS ||
      filled != count) {
    return Unreadable(trace);
  }
  return HWL_SUCCESS;
}

HWL_STATUS MergeBlocks(lan10g_hw* hw, BlockList& fresh, BlockList& current, std::uint16_t* image,
                       std::uint16_t* current_image, std::uint32_t words) {
  // Data is only what is allocated here: nothing else is freed.
  for (std::uint16_t i = 0; i < current.count; ++i) current.records[i].data = nullptr;
  if (fresh.count != current.count) {
    HwlDebugPrint(LAN10G_TRACE_EEPROM, "Cannot merge config data with new EEPROM image!\n");
    return HwlStatus(kHwlCannotMergeEepromImages);
  }
  for (std::uint16_t i = 0; i < current.count; ++i) {
    if (fresh.records[i].size != current.records[i].size) {
      HwlDebugPrint(LAN10G_TRACE_EEPROM, "Block size mismatch at block %d!\n", static_cast<int>(i));
      return HwlStatus(kHwlCannotMergeEepromImages);
    }
  }
  for (std::uint16_t i = 0; i < current.count; ++i) {
    if (current.records[i].size == 0) continue;
    current.records[i].data =
        static_cast<std::uint16_t*>(Allocate(std::uint64_t{current.records[i].size} * sizeof(std::uint16_t)));
    if (current.records[i].data == nullptr) return HwlStatus(kHwlNotEnoughSpace);
  }
  if (current.count == 0) return HWL_SUCCESS;
  if (lan10g_read_protected_blocks(hw, current.records, current.count, current_image, words) != LAN10G_SUCCESS) {
    return Unreadable("Error: Cannot read current EEPROM blocks content!\n");
  }
  for (std::uint16_t i = 0; i < current.count; ++i) fresh.records[i].data = current.records[i].data;
  // Merged into a copy, so that a block the image cannot hold leaves the
  // caller's image as it was rather than half merged. (Never a null copy:
  // the shared code would take it for the device.)
  auto* merged =
      static_cast<std::uint16_t*>(Allocate(std::uint64_t{std::max<std::uint32_t>(words, 1)} * sizeof(std::uint16_t)));
  if (merged == nullptr) return HwlStatus(kHwlNotEnoughSpace);
  std::copy_n(image, words, merged);
  const bool written = lan10g_write_protected_blocks(hw, fresh.records, fresh.count, merged, words) == LAN10G_SUCCESS;
  if (written) std::copy_n(merged, words, image);
  HwlFreeMemory(merged, __FILE__, __LINE__);
  if (!written) return Unreadable("Error: Cannot write current EEPROM blocks content!\n");
  return HWL_SUCCESS;
}

}  // namespace

void _HwlLan10gKeepAddresses(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words) {
  const std::uint32_t code = adapter->MacType;
  // The sections are those the image names before any copy: a section that
  // overlaps the pointer words must not send a later copy elsewhere.
  std::uint32_t lan[std::size(kLanPointers)] = {};
  bool has_lan[std::size(kLanPointers)] = {};
  for (std::size_t i = 0; i < std::size(kLanPointers); ++i) {
    has_lan[i] = ImageSection(image, words, kLanPointers[i], &lan[i]);
  }
  std::uint32_t alternate = 0;
  const bool has_alternate = ImageSection(image, words, kAltMacPointer, &alternate);
  std::uint32_t velnik_copy = 0;
  const bool has_velnik_copy = ImageSection(image, words, kVelnikCopyPointer, &velnik_copy);
  std::uint32_t san = 0;
  const bool has_san = ImageSection(image, words, kSanPointer, &san);

  for (std::size_t i = 0; i < std::size(kLanPointers); ++i) {
    std::uint32_t device = 0;
    if (has_lan[i] && DeviceSection(adapter, kLanPointers[i], &device)) {
      CopyFromDevice(adapter, image, words, lan[i] + 1, device + 1, kMacWords);
    }
  }
  if (Lan10gIsVelnikOrLater(code) && has_alternate) {
    for (std::uint32_t i = 0; i < kSectionWords && std::uint64_t{alternate} + i < words; ++i) {
      image[alternate + i] = 0xFFFF;
    }
  }
  std::uint32_t device = 0;
  if (Lan10gIsVelnik(code) && has_velnik_copy && DeviceSection(adapter, kLanPointers[0], &device)) {
    CopyFromDevice(adapter, image, words, velnik_copy + kVelnikCopyOffset, device + 1, kMacWords);
  }
  if (Lan10gIsVelnikOrLater(code) && has_san && DeviceSection(adapter, kSanPointer, &device)) {
    CopyFromDevice(adapter, image, words, san, device, kSectionWords);
  }
}

void _HwlLan10gKeepFlashWords(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words) {
  KeepValidWord(adapter, image, words, 0x3E);
  if (!Lan10gIsOrvikOrLater(adapter->MacType)) KeepValidWord(adapter, image, words, 0x0F);
  KeepValidWord(adapter, image, words, 0x04);
  KeepValidWord(adapter, image, words, 0x05);
  std::uint16_t word0 = 0;
  if (words != 0 && HwlReadEeprom16(adapter, 0, &word0) == HWL_SUCCESS) {
    image[0] = static_cast<std::uint16_t>((image[0] & ~kKeptWord0Bits) | (word0 & kKeptWord0Bits));
  }
}

// The answer is the first write that failed (a buffer the device refused
// only when no word by word write could make up for it); the checksums are
// updated in any case.
HWL_STATUS _HwlLan10gWriteSharedEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                            std::uint8_t keep, std::uint8_t keep_words, void* old_image) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  if (keep == 0) _HwlLan10gKeepAddresses(adapter, image, words);

  HWL_STATUS written = HWL_SUCCESS;
  bool refused = false;  // a refusal of its own, not made up for by the words
  if (IsOrvikFlswNvm(adapter)) {
    written = HwlStatus(kHwlFeatureNotEnabledInHw);
    refused = true;
  } else {
    if (keep_words == 0 && adapter->EepromInfo.Kind == kKindFlash) _HwlLan10gKeepFlashWords(adapter, image, words);
    std::uint32_t size = 0;
    if (HwlGetEepromSize(adapter, &size) == HWL_SUCCESS && size < words) words = size;
    if (words != 0) {
      (void)HwlUpdateEepromSizeWord(adapter, image, words, nullptr);  // only an SPI EEPROM has one
      written = HwlWriteEepromBuffer(adapter, 0, words, image);
    }
  }
  if (written != HWL_SUCCESS) {
    const HWL_STATUS word_status = WriteWordByWord(adapter, image, words, static_cast<const std::uint16_t*>(old_image));
    if (word_status == HWL_SUCCESS && !refused) written = HWL_SUCCESS;
  }
  const HWL_STATUS checksums = HwlUpdateEepromChecksums(adapter);
  return written != HWL_SUCCESS ? written : checksums;
}

HWL_STATUS _HwlLan10gWriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                      std::uint8_t keep, std::uint16_t* old_image) {
  return _HwlLan10gWriteSharedEepromImage(adapter, image, words, keep, 0, old_image);
}

HWL_STATUS _HwlLan10gWriteEepromImageToBuffer(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                              std::uint8_t keep, std::uint16_t* destination,
                                              std::uint32_t destination_words) {
  if (adapter == nullptr) return 1;
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr || destination == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  if (keep == 0) _HwlLan10gKeepAddresses(adapter, image, words);
  if (destination_words < words) words = destination_words;
  if (words != 0) (void)HwlUpdateEepromSizeWord(adapter, image, words, nullptr);  // only an SPI EEPROM has one
  for (std::uint32_t i = 0; i < words; ++i) destination[i] = image[i];
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gWriteEepromImageKeepConfig(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                std::uint8_t write, std::uint16_t* current, std::uint32_t mask,
                                                void* blocks, std::uint32_t block_count) {
  HwlDebugPrint(LAN10G_TRACE_EEPROM, "Entering HwlLan10gWriteEepromImageKeepConfig\n");
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  lan10g_hw* hw = Lan10gHw(adapter);
  auto* caller = static_cast<lan10g_protected_block*>(blocks);
  if (caller != nullptr && block_count > 0xFFFF) return HwlStatus(kHwlCannotMergeEepromImages);

  BlockList fresh;
  BlockList existing;
  HWL_STATUS status = HWL_SUCCESS;
  if (caller != nullptr) {
    // The caller's records stay as they are: the new image's are copies.
    fresh.count = static_cast<std::uint16_t>(block_count);
    fresh.owned = true;
    if (fresh.count != 0) {
      fresh.records =
          static_cast<lan10g_protected_block*>(Allocate(std::uint64_t{fresh.count} * sizeof(lan10g_protected_block)));
      if (fresh.records == nullptr) return HwlStatus(kHwlNotEnoughSpace);
      for (std::uint16_t i = 0; i < fresh.count; ++i) fresh.records[i] = caller[i];
    }
    existing.records = static_cast<lan10g_protected_block*>(
        Allocate(std::uint64_t{fresh.count} * sizeof(lan10g_protected_block)));
    existing.count = fresh.count;
    existing.owned = true;
    if (fresh.count != 0 && existing.records == nullptr) status = HwlStatus(kHwlNotEnoughSpace);
    for (std::uint16_t i = 0; status == HWL_SUCCESS && i < existing.count; ++i) existing.records[i] = caller[i];
  } else {
    status = FindBlocks(hw, mask, image, words, "Error: Cannot read new EEPROM blocks!\n", &fresh);
    if (status == HWL_SUCCESS) {
      status = FindBlocks(hw, mask, current, words, "Error: Cannot read current EEPROM blocks!\n", &existing);
    }
  }
  if (status == HWL_SUCCESS) status = MergeBlocks(hw, fresh, existing, image, current, words);
  FreeList(fresh, false);
  FreeList(existing, true);
  if (status != HWL_SUCCESS || write != 1) return status;
  return HwlWriteEepromImage(adapter, image, words, 1, current);
}
