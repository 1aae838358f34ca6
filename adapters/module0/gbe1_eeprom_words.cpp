// EEPROM words one at a time through the shared code, bounded by the
// detected size; the size word that records the EEPROM's own size; the
// firmware patch that writes a locked word 0x12; reload and erase.
#include <cstdint>
#include <cstring>

#include "gbe1_eeprom_words.h"
#include "gbe1_context.h"
#include "gbe1_eeprom.h"
#include "gbe1_polls.h"
#include "gbe1_register_access.h"
#include "hwl_status.h"
#include "lan1g_api.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kEepromTrace = 0x40000;

constexpr std::uint32_t kEecd = 0x00010;
constexpr std::uint32_t kEecdLocked = 0x100;       // code 20: word 0x12 is locked
constexpr std::uint32_t kEecdCheckSize = 0x2000;   // the size word is checked only while set
constexpr std::uint32_t kEecdAccessStep = 0x40000;  // set before word accesses (codes 65-67)
constexpr std::uint32_t kEepromRead = 0x00014;
constexpr std::uint32_t kEepromReadStart = 0x1;
constexpr std::uint32_t kEepromReadDone = 0x2;
constexpr std::uint32_t kCtrlExt = 0x00018;
constexpr std::uint32_t kCtrlExtReload = 0x2000;
constexpr std::uint32_t kSoftwareSemaphore = 0x05B50;
constexpr std::uint32_t kSemaphorePatchBit = 0x4;
constexpr std::uint32_t kFirmwareSemaphore = 0x05B54;
constexpr std::uint32_t kHostControl = 0x08F00;
constexpr std::uint32_t kFirmwareResetRequest = 0xC0;

constexpr std::uint32_t kWordAccessPauseUs = 100;
constexpr std::uint32_t kDirectReadPollUs = 5;
constexpr std::uint32_t kPatchSettleUs = 500;
constexpr std::uint32_t kPatchPollMs = 20;
constexpr std::uint32_t kReloadMs = 100;

constexpr std::uint16_t kChecksumWord = 0x3F;
constexpr std::uint16_t kChecksumTotal = 0xBABA;
constexpr std::uint16_t kPatchPointerWord = 0xF8;
constexpr std::uint16_t kPatchBase = 0x200;
constexpr std::uint16_t kErasedWord = 0xFFFF;
constexpr std::uint16_t kErasedSizeWord = 0xFFEF;

// The program the manageability firmware runs to copy word 0x3F into word 0x12.
constexpr std::uint16_t kPatchBlock[] = {
    0x0078, 0x00AD, 0x0040, 0x0001, 0x0811, 0x080B, 0x3006, 0x0101,  //
    0x3E04, 0x100E, 0xFE14, 0x619F, 0x3E80, 0x2FDC, 0x3000, 0x2FAF,  //
    0xFFFE, 0x402D, 0xFE12, 0x601F, 0x5B80, 0x2FAF, 0xFFFC, 0x402D,  //
    0xFE3F, 0x601F, 0x5A00, 0x2FAF, 0x89FE, 0x080D, 0x7A10, 0x67E0,  //
    0x89FC, 0x082D, 0x0381, 0x2000, 0x7C00, 0x6040, 0xC3FF, 0xFFFF,  //
    0xFC00, 0x6000, 0x3C00, 0x0000, 0x0400, 0x6800, 0x1000, 0x1820,  //
    0x81FC, 0x108D, 0xFE12, 0x601F, 0x6180, 0x2FAF, 0x4780, 0x2FAF,  //
    0xFE14, 0x619F, 0x7500, 0x27DC, 0x4E49, 0x0249, 0x0000, 0x0000,  //
    0x0000, 0x0000, 0x0000, 0x0000,
};
constexpr std::uint32_t kPatchWords = sizeof(kPatchBlock) / sizeof(kPatchBlock[0]);
static_assert(kPatchWords == 68);

bool IsSizeWordAt0F(std::uint32_t code) { return Gbe1IsOmbreyFamily(code); }
std::uint16_t SizeWordIndex(std::uint32_t code) { return IsSizeWordAt0F(code) ? 0x0F : 0x12; }

void SetEecdBits(HwlAdapter* adapter, std::uint32_t bits) {
  std::uint32_t eecd = 0;
  if (HwlReadMacRegister32(adapter, kEecd, &eecd) != HWL_SUCCESS) return;
  WriteMac(adapter, kEecd, eecd | bits);
}

// The size word as it stands: from the image when it holds it, else from the EEPROM.
HWL_STATUS ReadSizeWord(HwlAdapter* adapter, const std::uint16_t* image, std::uint32_t words, std::uint16_t* value) {
  const std::uint16_t index = SizeWordIndex(Gbe1MacCode(adapter));
  if (image != nullptr && index < words) {
    *value = image[index];
    return HWL_SUCCESS;
  }
  return HwlReadEeprom16(adapter, index, value);
}

// Words 0x00-0x3E and the checksum word that brings their sum to 0xBABA.
HWL_STATUS WriteChecksum(HwlAdapter* adapter) {
  std::uint16_t sum = 0;
  for (std::uint32_t word = 0; word < kChecksumWord; ++word) {
    std::uint16_t value = 0;
    const HWL_STATUS status = HwlGbe1ReadEeprom16(adapter, word, &value);
    if (status != HWL_SUCCESS) return status;
    sum = static_cast<std::uint16_t>(sum + value);
  }
  return HwlGbe1WriteEeprom16(adapter, kChecksumWord, static_cast<std::uint16_t>(kChecksumTotal - sum));
}

// The words the patch borrowed, written back in order.
void RestoreBorrowedWords(HwlAdapter* adapter, const std::uint16_t* kept, std::uint16_t kept_pointer,
                          std::uint16_t kept_checksum, bool restore_checksum) {
  (void)HwlGbe1WriteEeprom16(adapter, kPatchPointerWord, kept_pointer);  // every word goes back that can
  for (std::uint32_t i = 0; i < kPatchWords; ++i) {
    (void)HwlGbe1WriteEeprom16(adapter, kPatchBase + i, kept[i]);  // every word goes back that can
  }
  if (restore_checksum) (void)HwlGbe1WriteEeprom16(adapter, kChecksumWord, kept_checksum);  // and the checksum word
}

}  // namespace

HWL_STATUS HwlGbe1ReadEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value) {
  HWL_STATUS status = HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return status;
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code >= GBE1_CODE_TAMSIN && code <= GBE1_CODE_WEXLEY) SetEecdBits(adapter, kEecdAccessStep);
  std::uint32_t size = 0;
  status = HwlGetEepromSize(adapter, &size);
  if (status == HWL_SUCCESS) {
    if (value == nullptr) {
      status = 1;
    } else if (index < size) {
      // A shared-code failure is no library status: the word was not read.
      status = lan1g_read_nvm(Gbe1Hw(adapter), static_cast<std::uint16_t>(index), 1, value) == 0
                   ? HWL_SUCCESS
                   : HwlStatus(kHwlFailedToReadEepromOrEepromImage);
    } else {
      status = HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
    }
  }
  HwlDelayMicroseconds(kWordAccessPauseUs);
  return status;
}

HWL_STATUS HwlGbe1WriteEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Gbe1MacCode(adapter) == GBE1_CODE_TAMSIN) SetEecdBits(adapter, kEecdAccessStep);
  std::uint32_t size = 0;
  const HWL_STATUS sized = HwlGetEepromSize(adapter, &size);
  if (sized != HWL_SUCCESS) return sized;
  if (index >= size) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  lan1g_hw* hw = Gbe1Hw(adapter);
  std::uint16_t word = value;
  const HWL_STATUS status =
      lan1g_write_nvm(hw, static_cast<std::uint16_t>(index), 1, &word) == 0 ? HWL_SUCCESS
                                                                           : HwlStatus(kHwlEepromWriteFailure);
  std::uint16_t back = 0;
  (void)lan1g_read_nvm(hw, static_cast<std::uint16_t>(index), 1, &back);  // lets the part finish the write
  HwlDelayMicroseconds(kWordAccessPauseUs);
  return status;
}

HWL_STATUS _HwlGbe1ReadEepromWordDirect(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  std::uint32_t size = 0;
  const HWL_STATUS sized = HwlGetEepromSize(adapter, &size);
  if (sized != HWL_SUCCESS) return sized;
  if (index >= size) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  WriteMac(adapter, kEepromRead, (index << 2) | kEepromReadStart);
  bool done = false;
  for (std::uint32_t poll = 0; poll < gGbe1Polls.EepromDirectRead && !done; ++poll) {
    done = (ReadMac(adapter, kEepromRead) & kEepromReadDone) != 0;
    if (!done) HwlDelayMicroseconds(kDirectReadPollUs);
  }
  *value = static_cast<std::uint16_t>(ReadMac(adapter, kEepromRead) >> 16);
  return done ? HWL_SUCCESS : HwlStatus(kHwlTimeoutError);
}

HWL_STATUS _HwlGbe1ComputeEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value, const std::uint16_t* image,
                                         std::uint32_t words) {
  if (value == nullptr) return 1;
  *value = 0;
  if (adapter->EepromInfo.Kind != 1) return HWL_SUCCESS;
  (void)HwlGbe1ManuallyDetectEeprom(adapter);  // answers 0 for an open adapter
  std::uint32_t size = 0;
  HWL_STATUS status = HwlGetEepromSize(adapter, &size);
  if (status != HWL_SUCCESS) return status;

  const std::uint32_t code = Gbe1MacCode(adapter);
  std::uint32_t n = 0;
  for (std::uint32_t left = size; left > 1; left >>= 1) ++n;
  // Detection leaves at least 64 words; anything less counts as the smallest.
  std::uint32_t field = n >= 6 ? n - 6 : 0;
  if (Gbe1IsEarly(code) && field != 0) --field;
  const std::uint32_t shift = IsSizeWordAt0F(code) ? 8 : 10;
  const std::uint16_t mask = IsSizeWordAt0F(code) ? 0x0F00 : Gbe1IsEarly(code) ? 0x1C00 : 0x3C00;

  std::uint16_t current = 0;
  status = ReadSizeWord(adapter, image, words, &current);
  if (status != HWL_SUCCESS) return status;
  std::uint16_t result = static_cast<std::uint16_t>((current & ~mask) | ((field << shift) & mask));
  if (Gbe1IsEarly(code)) {
    result = static_cast<std::uint16_t>(adapter->EepromInfo.AddressBits == 16 ? result | 0x200 : result & ~0x200);
  }
  *value = result;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1CalculateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return _HwlGbe1ComputeEepromSizeWord(adapter, value, nullptr, 0);
}

HWL_STATUS HwlGbe1UpdateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                       std::uint8_t* changed) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (adapter->EepromInfo.Kind != 1) {
    if (changed != nullptr) *changed = 0;
    return HWL_SUCCESS;
  }
  std::uint16_t wanted = 0;
  HWL_STATUS status = _HwlGbe1ComputeEepromSizeWord(adapter, &wanted, image, words);
  if (status != HWL_SUCCESS) return status;
  std::uint16_t current = 0;
  status = ReadSizeWord(adapter, image, words, &current);
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (status == HWL_SUCCESS && current != wanted) {
    HwlDebugPrint(kEepromTrace, "Word 12h = 0x%04x. Need to write 0x%04x\n", current, wanted);
    const std::uint16_t index = SizeWordIndex(code);
    if (image != nullptr && index < words) {
      image[index] = wanted;
    } else if (code == GBE1_CODE_DUNVICK) {
      status = _HwlGbe1WriteWord12WithPatch(adapter, wanted, adapter->EepromInfo.Words);
    } else {
      status = HwlWriteEeprom16(adapter, index, wanted);
    }
  }
  if (changed != nullptr) *changed = status == HWL_SUCCESS && current != wanted ? 1 : 0;
  return status;
}

HWL_STATUS _HwlGbe1ImageSizeWord(HwlAdapter* adapter, const std::uint16_t* image, std::uint32_t words,
                                 std::uint32_t* index, std::uint16_t* value) {
  *index = SizeWordIndex(Gbe1MacCode(adapter));
  if (image == nullptr || *index >= words) return HWL_SUCCESS;
  // The update works on a copy of the words up to the size word, which
  // holds it: neither the caller's image nor the part changes.
  constexpr std::uint32_t kHead = 0x13;
  std::uint16_t head[kHead] = {};
  static_assert(kHead > 0x12 && kHead > 0x0F);
  std::memcpy(head, image, (*index + 1) * sizeof(head[0]));
  const HWL_STATUS status = HwlGbe1UpdateEepromSizeWord(adapter, head, *index + 1, nullptr);
  if (status == HWL_SUCCESS) *value = head[*index];
  return status;
}

HWL_STATUS HwlGbe1VerifyEepromSizeWord(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t eecd = 0;
  HWL_STATUS status = HwlReadMacRegister32(adapter, kEecd, &eecd);
  if (status != HWL_SUCCESS) return status;
  if ((eecd & kEecdCheckSize) == 0) return HWL_SUCCESS;
  std::uint16_t wanted = 0;
  status = HwlGbe1CalculateEepromSizeWord(adapter, &wanted);
  if (status != HWL_SUCCESS) return status;
  std::uint16_t current = 0;
  status = HwlReadEeprom16(adapter, 0x12, &current);
  if (status == HWL_SUCCESS && current != wanted) return HwlStatus(kHwlEepromSizeIsIncorrect);
  return status;
}

HWL_STATUS _HwlGbe1NoCalculateEepromSizeWord(HwlAdapter*, std::uint16_t*) { return HWL_SUCCESS; }

HWL_STATUS _HwlGbe1NoUpdateEepromSizeWord(HwlAdapter*, std::uint16_t*, std::uint32_t, std::uint8_t*) {
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1NoVerifyEepromSizeWord(HwlAdapter*) { return HWL_SUCCESS; }

// The patch borrows words 0x200-0x243, 0xF8 and the checksum word 0x3F;
// every one of them is given back whether the firmware applied the patch
// or not, and a successful patch leaves a checksum that holds.
HWL_STATUS _HwlGbe1WriteWord12WithPatch(HwlAdapter* adapter, std::uint16_t value, std::uint32_t words) {
  std::uint16_t current = 0;
  HWL_STATUS status = HwlReadEeprom16(adapter, 0x12, &current);
  if (status == HWL_SUCCESS && current == value) return HWL_SUCCESS;
  std::uint32_t eecd = 0;
  status = HwlReadMacRegister32(adapter, kEecd, &eecd);
  if (status != HWL_SUCCESS) return status;
  if ((eecd & kEecdLocked) == 0) return HwlWriteEeprom16(adapter, 0x12, value);

  HwlDebugPrint(kEepromTrace, "Word 12h is locked, must unlock\n");
  if (words <= kPatchBase + kPatchWords) {
    HwlDebugPrint(kEepromTrace,
                  "Cannot update word 12h with FW patch because EEPROM is not large enough to write patch data. "
                  "Size = %d words\n",
                  static_cast<int>(words));
    return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  }

  std::uint16_t kept[kPatchWords] = {};
  for (std::uint32_t i = 0; i < kPatchWords; ++i) {
    kept[i] = ReadEepromWord(adapter, kPatchBase + i);
    WriteEepromWord(adapter, kPatchBase + i, kPatchBlock[i]);
  }
  const std::uint16_t kept_pointer = ReadEepromWord(adapter, kPatchPointerWord);
  WriteEepromWord(adapter, kPatchPointerWord, kPatchBase);
  const std::uint16_t kept_checksum = ReadEepromWord(adapter, kChecksumWord);
  WriteEepromWord(adapter, kChecksumWord, value);

  SetMacBits(adapter, kSoftwareSemaphore, kSemaphorePatchBit);
  WriteMac(adapter, kHostControl, kFirmwareResetRequest);
  HwlDelayMicroseconds(kPatchSettleUs);

  bool released = false;
  for (std::uint32_t poll = 0; poll < gGbe1Polls.EepromPatch && !released; ++poll) {
    released = (ReadMac(adapter, kFirmwareSemaphore) & 0x1) == 0;
    if (!released) HwlDelayMilliseconds(kPatchPollMs);
  }
  if (!released) {
    HwlDebugPrint(kEepromTrace, "FW did not release semaphore!\n");
    // The image must not keep the patch program or a checksum word holding the new size.
    RestoreBorrowedWords(adapter, kept, kept_pointer, kept_checksum, true);
    return HwlStatus(kHwlWritingOfEepromSizeFailed);
  }
  RestoreBorrowedWords(adapter, kept, kept_pointer, kept_checksum, false);
  // Word 0x3F still holds the value the firmware copied from it.
  return WriteChecksum(adapter);
}

HWL_STATUS _HwlGbe1ReloadEeprom(HwlAdapter* adapter) {
  SetMacBits(adapter, kCtrlExt, kCtrlExtReload);
  HwlDelayMilliseconds(kReloadMs);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1EraseEeprom(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t size = 0;
  HWL_STATUS status = HwlGetEepromSize(adapter, &size);
  if (status != HWL_SUCCESS) return status;
  HwlDebugPrint(kEepromTrace, "Erasing Wendle EEPROM image\n");
  HWL_STATUS first_failure = HWL_SUCCESS;
  for (std::uint32_t word = 0; word < size; ++word) {
    // One bad word must not hide behind the ones written after it.
    status = word == 0x12 ? _HwlGbe1WriteWord12WithPatch(adapter, kErasedSizeWord, size)
                          : HwlWriteEeprom16(adapter, word, kErasedWord);
    if (status != HWL_SUCCESS && first_failure == HWL_SUCCESS) first_failure = status;
  }
  (void)_HwlGbe1ReloadEeprom(adapter);  // always 0
  return first_failure;
}
