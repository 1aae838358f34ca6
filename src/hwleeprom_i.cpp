// The EEPROM routines the adapter modules share: size detection by a test
// word, word access on a caller's image or the device, and the CRC-8 and
// checksum of each manageability area with its calculate and evaluate pair.
//
// Images are untrusted: every length or pointer read from one is checked
// against the image (or EEPROM) size before the area is walked.
#include <array>
#include <cstdint>

#include "hwl_internal.h"
#include "hwl_adapter.h"
#include "hwl_eeprom.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kDetectEntryTrace = 0x50200;
constexpr HWL_DEBUG_MASK kEepromTrace = 0x40000;

constexpr std::uint32_t kFirstCandidateWords = 0x8000;
constexpr std::uint32_t kSmallestWalkWords = 32;
constexpr std::uint32_t kLastCandidateAbove = 64;
constexpr std::uint16_t kTestWord = 0xA5A5;

constexpr std::uint32_t kAsf1Bytes = 367;
constexpr std::uint32_t kAsf1MinimumWords = 256;
constexpr std::uint32_t kAsf2PointerWord = 0xF8;
constexpr std::uint32_t kAsf2FixedFirst = 256;
constexpr std::uint32_t kAsf2FixedLast = 400;
constexpr std::uint32_t kAsf2PointedWords = 92;
constexpr std::uint32_t kAsf2MinimumWords = 496;
constexpr std::uint32_t kPointerMinimumWords = 511;
constexpr std::uint32_t kManageabilityMinimumWords = 511;
constexpr std::uint16_t kNoArea = 0;
constexpr std::uint16_t kErasedPointer = 0xFFFF;

constexpr std::array<std::uint8_t, 256> MakeCrc8Table() {
  std::array<std::uint8_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint8_t crc = static_cast<std::uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint8_t>((crc & 0x80) != 0 ? crc << 1 ^ 0x07 : crc << 1);
    table[byte] = crc;
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> kCrc8Table = MakeCrc8Table();

std::uint8_t Low(std::uint16_t word) { return static_cast<std::uint8_t>(word); }
std::uint8_t High(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
std::uint16_t Swap(std::uint16_t word) { return static_cast<std::uint16_t>(word << 8 | word >> 8); }

// The image's length, or the device's size (0 when it cannot tell).
std::uint32_t SizeInWords(HwlAdapter* handle, const std::uint16_t* image, std::uint32_t image_words) {
  if (image != nullptr) return image_words;
  std::uint32_t words = 0;
  (void)HwlGetEepromSize(handle, &words);
  return words;
}

// Whether `count` words from `first` lie inside `size` words.
bool AreaFits(std::uint32_t first, std::uint32_t count, std::uint32_t size) {
  return std::uint64_t{first} + count <= size;
}

[[nodiscard]] HWL_STATUS ReadWord(HwlAdapter* handle, const std::uint16_t* image, std::uint32_t image_words,
                                  std::uint32_t index, std::uint16_t* value) {
  return _HwlGenericReadEepromWord(handle, index, image, image_words, value);
}

// The CRC-8 of `count` words from `first`, low byte then high byte.
[[nodiscard]] HWL_STATUS WordsCrc(HwlAdapter* handle, const std::uint16_t* image, std::uint32_t image_words,
                                  std::uint32_t first, std::uint32_t count, std::uint8_t* crc) {
  std::uint8_t sum = 0;
  for (std::uint32_t index = first; index < first + count; ++index) {
    std::uint16_t word = 0;
    const HWL_STATUS status = ReadWord(handle, image, image_words, index, &word);
    if (status != HWL_SUCCESS) return status;
    sum = HwlCrc8Update(HwlCrc8Update(sum, Low(word)), High(word));
  }
  *crc = sum;
  return HWL_SUCCESS;
}

// The flash size in bytes (0 when the adapter cannot tell).
std::uint32_t FlashSize(HwlAdapter* handle) {
  std::uint32_t bytes = 0;
  return HwlGetFlashSize(handle, &bytes) == HWL_SUCCESS ? bytes : 0;
}

}  // namespace

std::uint8_t HwlCrc8Update(std::uint8_t crc, std::uint8_t byte) { return kCrc8Table[crc ^ byte]; }

// ---- size detection ---------------------------------------------------------------------
// An EEPROM that ignores the address bits above its size shows the test word
// at every smaller power-of-two boundary down to its real size.
void _HwlGenericDetectEepromSize(HwlAdapter* handle, std::uint32_t* size) {
  HwlDebugPrint(kDetectEntryTrace, "Entering _HwlGenericDetectEepromSize\n");
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return;
  std::uint32_t candidate = kFirstCandidateWords;
  std::uint32_t words = candidate;
  for (;;) {
    HwlDebugPrint(kEepromTrace, "Testing for a %d word EEPROM\n", static_cast<int>(candidate));
    handle->EepromInfo.Words = candidate;  // so that the module accepts the accesses
    std::uint16_t saved = 0;
    // The walk judges the size by the words it reads back.
    (void)HwlReadEeprom16(handle, candidate - 1, &saved);
    (void)HwlWriteEeprom16(handle, candidate - 1, kTestWord);

    words = candidate;
    for (std::uint32_t boundary = candidate; boundary >= kSmallestWalkWords; boundary /= 2) {
      std::uint16_t word = 0;
      (void)HwlReadEeprom16(handle, boundary - 1, &word);
      if (word != kTestWord) {
        words = 2 * boundary;
        HwlDebugPrint(kEepromTrace, "Size is %d word\n", static_cast<int>(words));
        break;
      }
    }
    // Back where it was taken: the size found may be another word.
    (void)HwlWriteEeprom16(handle, candidate - 1, saved);

    if (words <= candidate) break;
    candidate /= 2;
    if (candidate <= kLastCandidateAbove) break;
  }
  handle->EepromInfo.Words = words;
  if (size != nullptr) *size = words;
}

// ---- words ---------------------------------------------------------------------------------
HWL_STATUS _HwlGenericReadEepromWord(HwlAdapter* handle, std::uint32_t index, const std::uint16_t* image,
                                     std::uint32_t image_words, std::uint16_t* value) {
  if (image == nullptr) return HwlReadEeprom16(handle, index, value);
  if (index >= image_words) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  *value = image[index];
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGenericWriteEepromWord(HwlAdapter* handle, std::uint32_t index, std::uint16_t* image,
                                      std::uint32_t image_words, std::uint16_t value) {
  if (image == nullptr) return HwlWriteEeprom16(handle, index, value);
  if (index >= image_words) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  image[index] = value;
  return HWL_SUCCESS;
}

// ---- calculations --------------------------------------------------------------------------
HWL_STATUS _HwlCalculateCrc8(HwlAdapter* handle, const std::uint16_t* image, std::uint32_t image_words,
                             std::uint32_t start, std::uint8_t* crc) {
  const std::uint32_t size = SizeInWords(handle, image, image_words);
  if (size < kAsf1MinimumWords || crc == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint64_t end = std::uint64_t{start} + kAsf1Bytes;  // one past the last byte
  if ((end - 1) / 2 >= size) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  std::uint8_t sum = 0;
  for (std::uint64_t at = start; at < end; at += 2) {
    std::uint16_t word = 0;
    const HWL_STATUS status = ReadWord(handle, image, image_words, static_cast<std::uint32_t>(at / 2), &word);
    if (status != HWL_SUCCESS) return status;
    sum = HwlCrc8Update(sum, Low(word));
    if (at + 1 != end) sum = HwlCrc8Update(sum, High(word));
  }
  *crc = sum;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlCalculateAsf2Checksum(HwlAdapter* handle, const std::uint16_t* image, std::uint32_t image_words,
                                     std::uint32_t pointer, std::uint16_t* checksum) {
  const HWL_STATUS failed = HwlStatus(kHwlFailedToCalculateManageabilityCrc);
  const std::uint32_t size = SizeInWords(handle, image, image_words);
  if (size < kAsf2MinimumWords || checksum == nullptr) return HWL_INVALID_PARAMETER;
  if (!AreaFits(pointer, kAsf2PointedWords, size)) return failed;
  std::uint16_t sum = 0;
  const auto add = [&](std::uint32_t index) {
    std::uint16_t word = 0;
    if (ReadWord(handle, image, image_words, index, &word) != HWL_SUCCESS) return false;
    sum = static_cast<std::uint16_t>(sum + Swap(word));
    return true;
  };
  for (std::uint32_t index = kAsf2FixedFirst; index <= kAsf2FixedLast; ++index) {
    if (!add(index)) return failed;
  }
  for (std::uint32_t index = pointer; index < pointer + kAsf2PointedWords; ++index) {
    if (!add(index)) return failed;
  }
  *checksum = static_cast<std::uint16_t>(-sum);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlCalculatePointerCrc8(HwlAdapter* handle, const std::uint16_t* image, std::uint32_t image_words,
                                    std::uint32_t pointer_index, std::uint8_t* crc, std::uint16_t* pointer) {
  const HWL_STATUS failed = HwlStatus(kHwlFailedToCalculateManageabilityCrc);
  std::uint32_t device_words = 0;
  (void)HwlGetEepromSize(handle, &device_words);
  const std::uint32_t size = image != nullptr ? image_words : device_words;
  if (size < kPointerMinimumWords || crc == nullptr || pointer == nullptr) return HWL_INVALID_PARAMETER;

  std::uint16_t at = 0;
  if (pointer_index >= device_words) {
    // Beyond the EEPROM the pointer lies in the flash; the whole word must.
    if (std::uint64_t{pointer_index} * 2 + 2 > FlashSize(handle)) return HWL_INVALID_PARAMETER;
    if (HwlReadFlash16(handle, pointer_index * 2, &at) != HWL_SUCCESS) return failed;
    if (at >= size) at = kNoArea;
  } else if (ReadWord(handle, image, image_words, pointer_index, &at) != HWL_SUCCESS) {
    return failed;
  }
  *pointer = at;
  if (at == kNoArea || at == kErasedPointer) return HWL_SUCCESS;

  if (at >= size) return failed;
  std::uint16_t leading = 0;
  if (ReadWord(handle, image, image_words, at, &leading) != HWL_SUCCESS) return failed;
  const std::uint32_t length = Low(leading);
  if (!AreaFits(at, length, size)) return failed;
  std::uint8_t sum = 0;
  for (std::uint32_t k = 0; k < length; ++k) {
    std::uint16_t word = leading;
    if (k != 0 && ReadWord(handle, image, image_words, at + k, &word) != HWL_SUCCESS) return failed;
    // The leading word's high byte is where the CRC goes: counted as 0.
    sum = HwlCrc8Update(HwlCrc8Update(sum, Low(word)), k == 0 ? 0 : High(word));
  }
  *crc = sum;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlCalculateManageabilityCrc(HwlAdapter* handle, const std::uint16_t* image, std::uint32_t image_words,
                                         std::uint32_t pointer_index, std::uint8_t* crc, std::uint16_t* pointer) {
  const HWL_STATUS failed = HwlStatus(kHwlFailedToCalculateManageabilityCrc);
  const std::uint32_t size = SizeInWords(handle, image, image_words);
  if (size < kManageabilityMinimumWords || crc == nullptr || pointer == nullptr) return HWL_INVALID_PARAMETER;
  std::uint16_t at = 0;
  if (ReadWord(handle, image, image_words, pointer_index, &at) != HWL_SUCCESS) return failed;
  *pointer = at;
  if (at == kNoArea || at == kErasedPointer) return HWL_SUCCESS;
  // The length and the check word come first, then the data.
  if (!AreaFits(at, 2, size)) return failed;
  std::uint16_t length = 0;
  if (ReadWord(handle, image, image_words, at, &length) != HWL_SUCCESS) return failed;
  if (!AreaFits(at + 2u, length, size)) return failed;
  if (WordsCrc(handle, image, image_words, at + 2u, length, crc) != HWL_SUCCESS) return failed;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlCalculateFirmwareCrc(HwlAdapter* handle, const std::uint16_t* image, std::uint32_t image_words,
                                    std::uint32_t start, std::uint8_t* crc, std::uint16_t* end) {
  const std::uint32_t size = SizeInWords(handle, image, image_words);
  if (start > size || crc == nullptr || end == nullptr) return HWL_INVALID_PARAMETER;
  if (start == size) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  std::uint16_t length = 0;
  HWL_STATUS status = ReadWord(handle, image, image_words, start, &length);
  if (status != HWL_SUCCESS) return status;
  // The area holds its own length word; its end is a 16-bit word index.
  if (!AreaFits(start, length, size) || start + length > 0xFFFFu) {
    return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  }
  std::uint8_t sum = 0;
  status = WordsCrc(handle, image, image_words, start, length, &sum);
  if (status != HWL_SUCCESS) return status;
  *crc = sum;
  *end = static_cast<std::uint16_t>(start + length);
  return HWL_SUCCESS;
}

// ---- evaluations ---------------------------------------------------------------------------
HWL_STATUS _HwlEvaluateAsf1Crc(HwlAdapter* handle, std::uint16_t* image, std::uint32_t image_words,
                               std::uint32_t check_index, std::uint32_t start, std::uint8_t update) {
  std::uint16_t check = 0;
  HWL_STATUS status = ReadWord(handle, image, image_words, check_index, &check);
  if (status != HWL_SUCCESS) return status;
  std::uint8_t crc = 0;
  status = _HwlCalculateCrc8(handle, image, image_words, start, &crc);
  if (status != HWL_SUCCESS) return status;
  if (update == 1) {
    return _HwlGenericWriteEepromWord(handle, check_index, image, image_words,
                                      static_cast<std::uint16_t>(crc << 8 | Low(check)));
  }
  return High(check) == crc ? HWL_SUCCESS : HwlStatus(kHwlAsf1CRCValidationFailed);
}

HWL_STATUS _HwlEvaluateAsf2Checksum(HwlAdapter* handle, std::uint16_t* image, std::uint32_t image_words,
                                    std::uint32_t, std::uint32_t, std::uint8_t update) {
  const HWL_STATUS unreadable = HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  std::uint16_t stored = 0;
  if (ReadWord(handle, image, image_words, kAsf2PointerWord, &stored) != HWL_SUCCESS) return unreadable;
  if (stored == kNoArea) return HWL_SUCCESS;
  if (stored == kErasedPointer) return unreadable;
  const std::uint32_t pointer = Swap(stored);
  // The check word at pointer + 92 must lie inside too; counted in 32 bits,
  // so a pointer near the top cannot wrap into range.
  const std::uint32_t check_index = pointer + kAsf2PointedWords;
  if (check_index >= SizeInWords(handle, image, image_words)) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);

  std::uint16_t checksum = 0;
  if (_HwlCalculateAsf2Checksum(handle, image, image_words, pointer, &checksum) != HWL_SUCCESS) {
    return HwlStatus(kHwlFailedToCalculateManageabilityCrc);
  }
  checksum = Swap(checksum);
  if (update == 1) return _HwlGenericWriteEepromWord(handle, check_index, image, image_words, checksum);
  std::uint16_t check = 0;
  if (ReadWord(handle, image, image_words, check_index, &check) != HWL_SUCCESS) return unreadable;
  return check == checksum ? HWL_SUCCESS : HwlStatus(kHwlAsf2ChecksumValidationFailed);
}

HWL_STATUS _HwlEvaluatePointerCrc8(HwlAdapter* handle, std::uint16_t* image, std::uint32_t image_words,
                                   std::uint32_t pointer_index, std::uint8_t update) {
  std::uint8_t crc = 0;
  std::uint16_t pointer = 0;
  if (_HwlCalculatePointerCrc8(handle, image, image_words, pointer_index, &crc, &pointer) != HWL_SUCCESS) {
    return HwlStatus(kHwlFailedToCalculateManageabilityCrc);
  }
  if (pointer == kNoArea) return HWL_SUCCESS;
  std::uint16_t leading = 0;
  if (pointer == kErasedPointer || ReadWord(handle, image, image_words, pointer, &leading) != HWL_SUCCESS) {
    return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  }
  if (update == 1) {
    const auto word = static_cast<std::uint16_t>(crc << 8 | Low(leading));
    if (_HwlGenericWriteEepromWord(handle, pointer, image, image_words, word) != HWL_SUCCESS) {
      return HwlStatus(kHwlEepromWriteFailure);
    }
    return HWL_SUCCESS;
  }
  return High(leading) == crc ? HWL_SUCCESS : HwlStatus(kHwlFailedToCalculateManageabilityCrc202D);
}

HWL_STATUS _HwlEvaluateManageabilityCrc(HwlAdapter* handle, std::uint16_t* image, std::uint32_t image_words,
                                        std::uint32_t pointer_index, std::uint8_t update) {
  std::uint8_t crc = 0;
  std::uint16_t pointer = 0;
  if (_HwlCalculateManageabilityCrc(handle, image, image_words, pointer_index, &crc, &pointer) != HWL_SUCCESS) {
    return HwlStatus(kHwlFailedToCalculateManageabilityCrc);
  }
  if (pointer == kNoArea) return HWL_SUCCESS;
  const std::uint32_t check_index = pointer + 1u;
  std::uint16_t check = 0;
  if (pointer == kErasedPointer || ReadWord(handle, image, image_words, check_index, &check) != HWL_SUCCESS) {
    return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  }
  if (update == 1) {
    if (_HwlGenericWriteEepromWord(handle, check_index, image, image_words, crc) != HWL_SUCCESS) {
      return HwlStatus(kHwlEepromWriteFailure);
    }
    return HWL_SUCCESS;
  }
  return check == crc ? HWL_SUCCESS : HwlStatus(kHwlFailedToCalculateManageabilityCrc202D);
}

HWL_STATUS _HwlEvaluateFirmwareCrc(HwlAdapter* handle, std::uint16_t* image, std::uint32_t image_words,
                                   std::uint32_t start, std::uint8_t update) {
  std::uint8_t crc = 0;
  std::uint16_t end = 0;
  if (_HwlCalculateFirmwareCrc(handle, image, image_words, start, &crc, &end) != HWL_SUCCESS) {
    return HwlStatus(kHwlFailedToCalculateManageabilityCrc);
  }
  if (end == 0) return HWL_SUCCESS;
  std::uint16_t check = 0;
  if (end == kErasedPointer || ReadWord(handle, image, image_words, end, &check) != HWL_SUCCESS) {
    return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  }
  const auto expected = static_cast<std::uint16_t>(crc << 8);
  if (update == 1) {
    if (_HwlGenericWriteEepromWord(handle, end, image, image_words, expected) != HWL_SUCCESS) {
      return HwlStatus(kHwlEepromWriteFailure);
    }
    return HWL_SUCCESS;
  }
  return check == expected ? HWL_SUCCESS : HwlStatus(kHwlFailedToCalculateFirmwareCrc);
}
