// NVM words and buffers through the shared code, bounded by the NVM's size
// before the device is touched; the checksum word; and the size field of
// word 0 that an SPI EEPROM keeps for its own size.
#include <cstdint>

#include "lan10g_eeprom_words.h"
#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_eeprom.h"

namespace {

constexpr std::uint16_t kSizeFieldMask = 0x0F00;  // word 0 bits 8-11: 2^(code + 6) words
constexpr std::uint32_t kSizeFieldShift = 8;
constexpr std::uint32_t kSmallestCodedShift = 6;
constexpr std::uint32_t kSpiEeprom = 1;  // the adapter record's kind

std::uint32_t EepromWords(HwlAdapter* adapter) {
  std::uint32_t words = 0;
  if (HwlGetEepromSize(adapter, &words) != HWL_SUCCESS) return 0;
  return words;
}

// `count` words from `first` lie inside the NVM (and inside the shared
// code's 16-bit word space); computed wide, so no count wraps past the end.
bool AreaFits(HwlAdapter* adapter, std::uint32_t first, std::uint32_t count) {
  const std::uint64_t end = std::uint64_t{first} + count;
  return end <= EepromWords(adapter) && end <= 0x10000;
}

std::uint16_t SizeCode(std::uint32_t words) {
  std::uint32_t halvings = 0;
  while (words > 1) {
    words >>= 1;
    ++halvings;
  }
  // Below the smallest coded size there is no code: the smallest is written.
  return static_cast<std::uint16_t>(halvings > kSmallestCodedShift ? halvings - kSmallestCodedShift : 0);
}

}  // namespace

HWL_STATUS _HwlLan10gReadEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  if (index >= EepromWords(adapter) || index > 0xFFFF) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  return Lan10gStatusOf(lan10g_read_eeprom(Lan10gHw(adapter), static_cast<std::uint16_t>(index), value),
                        kHwlFailedToReadEepromOrEepromImage);
}

HWL_STATUS _HwlLan10gReadEepromBuffer(HwlAdapter* adapter, std::uint32_t first, std::uint32_t count,
                                      std::uint16_t* buffer) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == 0 || buffer == nullptr || !AreaFits(adapter, first, count)) return 1;
  return Lan10gStatusOf(lan10g_read_eeprom_buffer(Lan10gHw(adapter), static_cast<std::uint16_t>(first),
                                                  static_cast<std::uint16_t>(count), buffer),
                        kHwlFailedToReadEepromOrEepromImage);
}

HWL_STATUS _HwlLan10gWriteEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (index >= EepromWords(adapter) || index > 0xFFFF) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  if (Lan10gIsEepromUnreachable(adapter)) return HwlStatus(kHwlEepromWriteFailure);
  return Lan10gStatusOf(lan10g_write_eeprom(Lan10gHw(adapter), static_cast<std::uint16_t>(index), value),
                        kHwlEepromWriteFailure);
}

// A buffer the flash interface did not take (-37) is a buffer not written:
// the caller then writes word by word.
HWL_STATUS _HwlLan10gWriteEepromBuffer(HwlAdapter* adapter, std::uint32_t first, std::uint32_t count,
                                       std::uint16_t* buffer) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == 0 || buffer == nullptr || !AreaFits(adapter, first, count)) return 1;
  if (Lan10gIsEepromUnreachable(adapter)) return HwlStatus(kHwlEepromWriteFailure);
  return Lan10gStatusOf(lan10g_write_eeprom_buffer(Lan10gHw(adapter), static_cast<std::uint16_t>(first),
                                                   static_cast<std::uint16_t>(count), buffer),
                        kHwlEepromWriteFailure);
}

HWL_STATUS _HwlLan10gUpdateEepromChecksum(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10G_TRACE_EEPROM, "Entering _HwlLan10gUpdateEepromChecksum to update checksum in EEPROM\n");
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Lan10gIsEepromUnreachable(adapter)) return HwlStatus(kHwlEepromWriteFailure);
  return Lan10gStatusOf(lan10g_update_eeprom_checksum(Lan10gHw(adapter)), kHwlEepromWriteFailure);
}

HWL_STATUS _HwlLan10gCalculateEepromChecksum(HwlAdapter* adapter, std::uint16_t* checksum) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (checksum == nullptr) return 1;
  return Lan10gStatusOf(lan10g_validate_eeprom_checksum(Lan10gHw(adapter), checksum), kHwlEepromImageIsBad);
}

HWL_STATUS _HwlLan10gComputeEepromSizeWord(HwlAdapter* adapter, const std::uint16_t* image, std::uint32_t words,
                                           std::uint16_t* value) {
  std::uint16_t word = 0;
  if (image != nullptr && words != 0) {
    word = image[0];
  } else {
    const HWL_STATUS status = HwlReadEeprom16(adapter, 0, &word);
    if (status != HWL_SUCCESS) return status;
  }
  const std::uint16_t code = SizeCode(EepromWords(adapter));
  *value = static_cast<std::uint16_t>((word & ~kSizeFieldMask) | ((code << kSizeFieldShift) & kSizeFieldMask));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gCalculateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  return _HwlLan10gComputeEepromSizeWord(adapter, nullptr, 0, value);
}

HWL_STATUS _HwlLan10gUpdateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                          std::uint8_t* changed) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (changed != nullptr) *changed = 0;
  if (adapter->EepromInfo.Kind != kSpiEeprom) return HWL_SUCCESS;
  HwlDebugPrint(LAN10G_TRACE_EEPROM,
                "Entering _HwlLan10gUpdateEepromSizeWord to update the EEPROM size in the EEPROM\n");
  const bool in_image = image != nullptr && words != 0;
  std::uint16_t word = 0;
  HWL_STATUS status = _HwlLan10gComputeEepromSizeWord(adapter, image, words, &word);
  if (status != HWL_SUCCESS) return status;
  std::uint16_t old = 0;
  if (in_image) {
    old = image[0];
  } else {
    status = HwlReadEeprom16(adapter, 0, &old);
    if (status != HWL_SUCCESS) return status;
  }
  if (word == old) return HWL_SUCCESS;
  if (in_image) {
    image[0] = word;
  } else {
    status = HwlWriteEeprom16(adapter, 0, word);
    if (status != HWL_SUCCESS) return status;
  }
  if (changed != nullptr) *changed = 1;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gVerifyEepromSizeWord(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (adapter->EepromInfo.Kind != kSpiEeprom) return HWL_SUCCESS;
  std::uint16_t expected = 0;
  HWL_STATUS status = _HwlLan10gComputeEepromSizeWord(adapter, nullptr, 0, &expected);
  if (status != HWL_SUCCESS) return status;
  std::uint16_t stored = 0;
  status = HwlReadEeprom16(adapter, 0, &stored);
  if (status != HWL_SUCCESS) return status;
  return stored == expected ? HWL_SUCCESS : HwlStatus(kHwlEepromSizeIsIncorrect);
}
