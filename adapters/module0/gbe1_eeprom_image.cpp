// Whole EEPROM images: writing one (only the words that differ), copying one
// into a caller's buffer, carrying the protected configuration blocks of the
// current contents into a new image, and the MAC-address blocks that an
// image keeps from the adapter unless told otherwise.
//
// Images are untrusted: no routine reads or writes past an image's count,
// and the pointer of the alternate-address area is checked against it.
#include <cstdint>
#include <cstring>

#include "gbe1_eeprom_image.h"
#include "gbe1_context.h"
#include "gbe1_eeprom.h"
#include "gbe1_eeprom_words.h"
#include "gbe1_flash.h"
#include "gbe1_register_access.h"
#include "hwl_defaults.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_nvm_generic.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kEepromTrace = 0x40000;

constexpr std::uint32_t kEecd = 0x00010;
constexpr std::uint32_t kEecdFlashUpdate = 0x100000;  // codes 30/31 with the NVM in flash
constexpr std::uint32_t kMacWords = 3;
constexpr std::uint32_t kMacBlockStarts[] = {0x00, 0x80, 0xC0, 0x100};
constexpr std::uint32_t kAltMacPointerWord = 0x37;
constexpr std::uint32_t kSecondBank = 0x800;
constexpr std::uint32_t kSizeWord12 = 0x12;
constexpr std::uint16_t kErased = 0xFFFF;

bool IsErasedOrAbsent(std::uint16_t pointer) { return pointer == 0 || pointer == kErased; }

// Sets `count` words from `first` to 0xFFFF, those inside the image only.
void Blank(std::uint16_t* image, std::uint32_t words, std::uint32_t first, std::uint32_t count) {
  for (std::uint64_t i = first; i < std::uint64_t{first} + count && i < words; ++i) image[i] = kErased;
}

// The alternate-address area of the bank whose pointer word is `pointer_word`.
void BlankAltArea(std::uint32_t code, std::uint16_t* image, std::uint32_t words, std::uint32_t pointer_word,
                  std::uint32_t bank) {
  if (pointer_word >= words) return;
  const std::uint16_t pointer = image[pointer_word];
  if (IsErasedOrAbsent(pointer)) return;
  Blank(image, words, pointer + bank, _HwlGbe1AltMacWords(code));
}

void* Allocate(std::uint64_t bytes) {
  if (bytes == 0 || bytes > 0x7FFFFFFF) return nullptr;
  return HwlAllocateMemory(static_cast<std::uint32_t>(bytes), __FILE__, __LINE__);
}

HWL_STATUS Unreadable(const char* trace) {
  HwlDebugPrint(kEepromTrace, "%s", trace);
  return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
}

// The protected blocks that the keep-configuration write lists and frees.
struct BlockList {
  lan1g_nvm_protected_block* records = nullptr;
  std::uint16_t count = 0;
};

// The blocks of `image` (the EEPROM when none) under `mask`, listed by the
// shared code into records allocated here.
HWL_STATUS ListBlocks(lan1g_hw* hw, std::uint32_t mask, std::uint16_t* image, std::uint32_t words, const char* trace,
                      BlockList* list) {
  std::uint16_t count = 0;
  if (lan1g_get_protected_blocks(hw, nullptr, &count, mask, image, image != nullptr ? words : 0) != 0) {
    return HwlStatus(kHwlNotImplemented);
  }
  list->count = count;
  if (count == 0) return HWL_SUCCESS;
  list->records = static_cast<lan1g_nvm_protected_block*>(Allocate(std::uint64_t{count} * sizeof(*list->records)));
  if (list->records == nullptr) return HwlStatus(kHwlNotEnoughSpace);
  std::memset(static_cast<void*>(list->records), 0, std::uint64_t{count} * sizeof(*list->records));
  if (lan1g_get_protected_blocks(hw, list->records, &count, mask, image, image != nullptr ? words : 0) != 0) {
    return Unreadable(trace);
  }
  return HWL_SUCCESS;
}

void FreeRecords(BlockList* list, bool with_data) {
  if (list->records == nullptr) return;
  if (with_data) {
    for (std::uint16_t i = 0; i < list->count; ++i) {
      if (list->records[i].data != nullptr) HwlFreeMemory(list->records[i].data, __FILE__, __LINE__);
    }
  }
  HwlFreeMemory(list->records, __FILE__, __LINE__);
  list->records = nullptr;
}

// The steps of a keep-configuration write between the listing and the write.
HWL_STATUS MergeBlocks(lan1g_hw* hw, BlockList& fresh, BlockList& current, std::uint16_t* image,
                       std::uint16_t* current_image, std::uint32_t words) {
  if (fresh.count != current.count) {
    HwlDebugPrint(kEepromTrace, "Cannot merge config data with new EEPROM image!\n");
    return HwlStatus(kHwlCannotMergeEepromImages);
  }
  for (std::uint16_t i = 0; i < current.count; ++i) {
    if (fresh.records[i].size_words != current.records[i].size_words) {
      HwlDebugPrint(kEepromTrace, "Block size mismatch at block %d!\n", static_cast<int>(i));
      return HwlStatus(kHwlCannotMergeEepromImages);
    }
  }
  for (std::uint16_t i = 0; i < current.count; ++i) {
    // A block of no words still needs a buffer for the shared code to accept it.
    const std::uint32_t size = current.records[i].size_words;
    if (size > 0xFFFF) return HwlStatus(kHwlNotEnoughSpace);
    current.records[i].data = static_cast<std::uint16_t*>(Allocate(2ull * (size != 0 ? size : 1)));
    if (current.records[i].data == nullptr) return HwlStatus(kHwlNotEnoughSpace);
  }
  if (current.count != 0 &&
      lan1g_read_protected_blocks(hw, current.records, current.count, current_image,
                                  current_image != nullptr ? words : 0) != 0) {
    return Unreadable("Error: Cannot read current EEPROM blocks content!\n");
  }
  for (std::uint16_t i = 0; i < fresh.count; ++i) fresh.records[i].data = current.records[i].data;
  if (fresh.count != 0 && lan1g_write_protected_blocks(hw, fresh.records, fresh.count, image, words) != 0) {
    return Unreadable("Error: Cannot write current EEPROM blocks content!\n");
  }
  return HWL_SUCCESS;
}

// The words from `start` that differ from `current` (every one without it),
// up to the first failure; word 0x12 too unless the patch wrote it.
HWL_STATUS WriteDifferingWords(HwlAdapter* adapter, const std::uint16_t* image, const std::uint16_t* current,
                               std::uint32_t start, std::uint32_t count, bool skip_word_12) {
  for (std::uint32_t i = start; i < count; ++i) {
    if (current != nullptr && current[i] == image[i]) continue;
    if (skip_word_12 && i == kSizeWord12) continue;
    const HWL_STATUS status = HwlGbe1WriteEeprom16(adapter, i, image[i]);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

// The caller's image as the write will see it: its first `count` words,
// copied so that keeping the MAC address and fixing the size word change
// nothing of the caller's.
struct PrivateImage {
  std::uint16_t* words = nullptr;
  ~PrivateImage() {
    if (words != nullptr) HwlFreeMemory(words, __FILE__, __LINE__);
  }
};

// The shared steps of both image writes: the private copy, the MAC-address
// words and the limit to the EEPROM size.
HWL_STATUS PrepareImage(HwlAdapter* adapter, const std::uint16_t* image, std::uint32_t words, std::uint8_t overwrite,
                        PrivateImage* copy, std::uint32_t* count, std::uint32_t* start) {
  std::uint32_t size = 0;
  HWL_STATUS status = HwlGetEepromSize(adapter, &size);
  if (status != HWL_SUCCESS) return status;
  *count = words < size ? words : size;
  *start = 0;
  if (*count == 0) return HWL_SUCCESS;
  copy->words = static_cast<std::uint16_t*>(Allocate(2ull * *count));
  if (copy->words == nullptr) return HwlStatus(kHwlNotEnoughSpace);
  std::memcpy(copy->words, image, 2ull * *count);
  if (overwrite == 0) {
    status = _HwlGbe1KeepMacAddressWords(adapter, copy->words, *count);
    if (status != HWL_SUCCESS) return status;
    *start = kMacWords;
  }
  return HWL_SUCCESS;
}

// After the words: read word 0 (lets the part settle) and reload an SPI part.
void Settle(HwlAdapter* adapter, bool read_word_0) {
  if (read_word_0) {
    (void)ReadEepromWord(adapter, 0);  // only the access matters
  }
  if (adapter->EepromInfo.Kind == 1) (void)_HwlGbe1ReloadEeprom(adapter);  // always 0
}

}  // namespace

std::uint32_t _HwlGbe1MacBlockCount(std::uint32_t code) {
  const bool one = code == GBE1_CODE_RALVO || Gbe1IsChipset(code) || code == GBE1_CODE_PELLAM ||
                   code == GBE1_CODE_CALBRIN || Gbe1HasIntegratedNvm(code);
  return one ? 1 : 4;
}

std::uint32_t _HwlGbe1AltMacWords(std::uint32_t code) {
  if (!Gbe1HasAltMacArea(code)) return 0;
  return !Gbe1HasIntegratedNvm(code) ? 3 * 4 : 3;
}

HWL_STATUS _HwlGbe1KeepMacAddressWords(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t blocks = _HwlGbe1MacBlockCount(code);
  // Everything is read before anything is stored: a word that cannot be read
  // must not end up in the image as the adapter's address.
  std::uint16_t kept[4][kMacWords] = {};
  for (std::uint32_t b = 0; b < blocks; ++b) {
    for (std::uint32_t w = 0; w < kMacWords && kMacBlockStarts[b] + w < words; ++w) {
      const HWL_STATUS status = HwlReadEeprom16(adapter, kMacBlockStarts[b] + w, &kept[b][w]);
      if (status != HWL_SUCCESS) return status;
    }
  }
  for (std::uint32_t b = 0; b < blocks; ++b) {
    for (std::uint32_t w = 0; w < kMacWords && kMacBlockStarts[b] + w < words; ++w) {
      image[kMacBlockStarts[b] + w] = kept[b][w];
    }
  }
  if (Gbe1HasAltMacArea(code)) BlankAltArea(code, image, words, kAltMacPointerWord, 0);
  return HWL_SUCCESS;
}

void _HwlGbe1ClearAltMacBlocksInImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (!Gbe1HasAltMacArea(code) || image == nullptr) return;
  BlankAltArea(code, image, words, kAltMacPointerWord, 0);
  BlankAltArea(code, image, words, kSecondBank + kAltMacPointerWord, kSecondBank);
}

HWL_STATUS _HwlGbe1ClearAltMacBlock(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (!Gbe1HasAltMacArea(code)) return HWL_SUCCESS;
  std::uint16_t pointer = 0;
  HWL_STATUS status = HwlReadEeprom16(adapter, kAltMacPointerWord, &pointer);
  if (status != HWL_SUCCESS || IsErasedOrAbsent(pointer)) return status;
  const std::uint32_t count = _HwlGbe1AltMacWords(code);
  for (std::uint32_t i = 0; i < count && status == HWL_SUCCESS; ++i) {
    status = HwlWriteEeprom16(adapter, pointer + i, kErased);
  }
  return status;
}

void _HwlGbe1SetImageFlashOpcodes(std::uint32_t code, const HwlFlashInfo& flash, std::uint16_t* image,
                                  std::uint32_t words) {
  const HwlSpiFlashPart& part = flash.Part;
  if (code == GBE1_CODE_RALVO && words > 0x0F) {
    std::uint32_t units = flash.SerialFlashSize / 128;
    std::uint32_t lowest = 0;
    while (units != 0 && (units & 1) == 0) {
      units >>= 1;
      ++lowest;
    }
    image[0x0F] = static_cast<std::uint16_t>((image[0x0F] & ~0x0F00) | ((lowest & 0xF) << 8));
  }
  if (words > 0x11) image[0x11] = static_cast<std::uint16_t>((image[0x11] & 0x00FF) | part.SectorEraseOpcode << 8);
  if (words > 0x12) {
    std::uint16_t word = static_cast<std::uint16_t>(0x7E00 | (image[0x12] & 0x0013));
    if (part.SmallSectorSize == 4096) word |= 0x0004;
    if (code == GBE1_CODE_RALVO) word |= 0x0090;
    image[0x12] = word;
  }
  if (words > 0x4A) image[0x4A] = static_cast<std::uint16_t>(part.ChipEraseOpcode << 8);
}

HWL_STATUS HwlGbe1WriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                   std::uint8_t overwrite, std::uint16_t* current) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  PrivateImage copy;
  std::uint32_t count = 0;
  std::uint32_t start = 0;
  HWL_STATUS status = PrepareImage(adapter, image, words, overwrite, &copy, &count, &start);
  if (status != HWL_SUCCESS) return status;
  std::uint16_t* own = copy.words;

  const std::uint32_t code = Gbe1MacCode(adapter);
  lan1g_hw* hw = Gbe1Hw(adapter);
  bool word_12_patched = false;
  if (Gbe1IsOmbreyFamily(code) && hw->nvm.type == lan1g_nvm_flash_hw) {
    // The opcode words must name the part fitted; until the part is known
    // the image's own words stay.
    if (HwlGbe1MapAndIdFlash(adapter) == HWL_SUCCESS) _HwlGbe1SetImageFlashOpcodes(code, adapter->FlashInfo, own, count);
  } else if (own != nullptr) {
    // Without words of its own the image has no size word to fix (a null
    // image would be the EEPROM itself). The module's own update, not the
    // slot: the slot only serves the codes that answer for the size word,
    // while every SPI part's image must carry its part's size.
    status = HwlGbe1UpdateEepromSizeWord(adapter, own, count, nullptr);
    if (status != HWL_SUCCESS) return status;
    std::uint16_t stored = 0;
    if (code == GBE1_CODE_DUNVICK && count > kSizeWord12 &&
        HwlReadEeprom16(adapter, kSizeWord12, &stored) == HWL_SUCCESS &&
        stored != own[kSizeWord12] && stored != kErased && HwlGbe1IsEepromPresent(adapter)) {
      std::uint32_t size = 0;
      (void)HwlGetEepromSize(adapter, &size);  // answered above
      status = _HwlGbe1WriteWord12WithPatch(adapter, own[kSizeWord12], size);
      word_12_patched = true;
    }
  }
  if (Gbe1IsOmbreyFamily(code) && adapter->EepromInfo.Kind == 2) {
    std::uint32_t eecd = 0;
    if (HwlReadMacRegister32(adapter, kEecd, &eecd) == HWL_SUCCESS) {
      WriteMac(adapter, kEecd, eecd & ~kEecdFlashUpdate);
    }
  }
  // A patch that failed is a word that was not written.
  if (status == HWL_SUCCESS) status = WriteDifferingWords(adapter, own, current, start, count, word_12_patched);
  if (status == HWL_SUCCESS) status = HwlUpdateEepromChecksums(adapter);
  Settle(adapter, true);
  return status;
}

HWL_STATUS _HwlTrevantWriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                       std::uint8_t overwrite, std::uint16_t* current) {
  if (image == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  PrivateImage copy;
  std::uint32_t count = 0;
  std::uint32_t start = 0;
  HWL_STATUS status = PrepareImage(adapter, image, words, overwrite, &copy, &count, &start);
  if (status != HWL_SUCCESS) return status;
  if (copy.words != nullptr) status = HwlGbe1UpdateEepromSizeWord(adapter, copy.words, count, nullptr);
  if (status == HWL_SUCCESS) status = WriteDifferingWords(adapter, copy.words, current, start, count, false);
  if (status == HWL_SUCCESS) status = HwlUpdateEepromChecksums(adapter);
  Settle(adapter, false);
  return status;
}

HWL_STATUS _HwlGbe1CopyEepromImageToBuffer(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                           std::uint8_t copy_leading, std::uint16_t* buffer,
                                           std::uint32_t buffer_words) {
  if (adapter == nullptr || image == nullptr || buffer == nullptr) {
    return _HwlGenericWriteEepromImageToBuffer(adapter, image, words, copy_leading, buffer, buffer_words);
  }
  const std::uint32_t count = words < buffer_words ? words : buffer_words;
  // Worked out before anything is copied, so a failure leaves the buffer as it was.
  std::uint32_t size_index = 0;
  std::uint16_t size_word = 0;
  const HWL_STATUS sized = _HwlGbe1ImageSizeWord(adapter, image, count, &size_index, &size_word);
  if (sized != HWL_SUCCESS) return sized;
  // The library's copy without its run of the size-word slot: on codes 13
  // to 20 that slot stores into the caller's image, or, when the copy ends
  // before the size word, writes the part (the patch on code 20).
  for (std::uint32_t i = copy_leading != 0 ? 0 : kMacWords; i < count; ++i) buffer[i] = image[i];
  if (size_index < count) buffer[size_index] = size_word;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1WriteEepromImageToBuffer(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                           std::uint8_t overwrite, std::uint16_t* buffer,
                                           std::uint32_t buffer_words) {
  if (adapter == nullptr) return 1;
  if (image == nullptr || buffer == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  const bool keep = overwrite == 0;
  if (keep) {
    const HWL_STATUS status = _HwlGbe1KeepMacAddressWords(adapter, image, words);
    if (status != HWL_SUCCESS) return status;
  }
  const std::uint32_t count = words < buffer_words ? words : buffer_words;
  // The buffer carries the part's size word, as an image written to the part
  // does: the module's own update (the slot does nothing on these codes),
  // worked out before anything is copied.
  std::uint32_t size_index = 0;
  std::uint16_t size_word = 0;
  const HWL_STATUS sized = _HwlGbe1ImageSizeWord(adapter, image, count, &size_index, &size_word);
  if (sized != HWL_SUCCESS) return sized;
  for (std::uint32_t i = keep ? kMacWords : 0; i < count; ++i) {
    // The other ports' addresses stay the buffer's.
    if (keep && ((i >= 0x80 && i < 0x83) || (i >= 0xC0 && i < 0xC3) || (i >= 0x100 && i < 0x103))) continue;
    buffer[i] = image[i];
  }
  if (size_index < count) buffer[size_index] = size_word;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1WriteEepromImageKeepConfig(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                             std::uint8_t write, std::uint16_t* current, std::uint32_t mask,
                                             void* blocks, std::uint32_t block_count) {
  HwlDebugPrint(kEepromTrace, "Entering HwlGbe1WriteEepromImageKeepConfig\n");
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  lan1g_hw* hw = Gbe1Hw(adapter);
  auto* caller = static_cast<lan1g_nvm_protected_block*>(blocks);
  if (caller != nullptr && block_count > 0xFFFF) return HwlStatus(kHwlCannotMergeEepromImages);

  BlockList fresh;
  BlockList existing;
  HWL_STATUS status = HWL_SUCCESS;
  if (caller != nullptr) {
    fresh.count = static_cast<std::uint16_t>(block_count);
    if (fresh.count != 0) {
      fresh.records =
          static_cast<lan1g_nvm_protected_block*>(Allocate(std::uint64_t{fresh.count} * sizeof(*fresh.records)));
      if (fresh.records == nullptr) return HwlStatus(kHwlNotEnoughSpace);
      for (std::uint16_t i = 0; i < fresh.count; ++i) fresh.records[i] = caller[i];
    }
    existing.records = caller;
    existing.count = fresh.count;
  } else {
    status = ListBlocks(hw, mask, image, words, "Error: Cannot read new EEPROM blocks!\n", &fresh);
    if (status == HWL_SUCCESS) {
      status = ListBlocks(hw, mask, current, words, "Error: Cannot read current EEPROM blocks!\n", &existing);
    }
  }
  if (status == HWL_SUCCESS) status = MergeBlocks(hw, fresh, existing, image, current, words);
  FreeRecords(&fresh, false);
  if (caller == nullptr) FreeRecords(&existing, true);
  if (status != HWL_SUCCESS || write != 1) return status;
  return HwlWriteEepromImage(adapter, image, words, 1, current);
}
