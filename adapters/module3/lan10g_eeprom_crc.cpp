// The manageability firmware section's CRCs. Its pointer is word 0x0F; with
// bit 15 set it counts 4 KB units of the flash. Up to tessal six pointed
// structures carry a CRC-8 each; orvik keeps a table of eight firmware
// areas. A tessal flash image (two shadow-RAM banks and the flash behind
// them) is searched for its valid bank and the section's region in it.
//
// Images and their pointers are untrusted: every start and length is
// computed in 32 bits and checked against the image.
#include <cstdint>

#include "lan10g_eeprom_crc.h"
#include "hwl_eeprom.h"
#include "hwl_status.h"
#include "lan10g_eeprom.h"

namespace {

constexpr std::uint32_t kFirmwarePointer = 0x0F;
constexpr std::uint16_t kPointerInUnits = 0x8000;
constexpr std::uint32_t kUnitWords = 2048;  // 4 KB
constexpr std::uint32_t kBankWords = 2048;
constexpr std::uint16_t kBankSignatureMask = 0xC0;
constexpr std::uint16_t kBankSignature = 0x40;
constexpr std::uint32_t kSmallRegionCode = 4;  // bank word 0 bits 8-10
constexpr std::uint32_t kSmallRegionWords = 0x10000;
constexpr std::uint32_t kRegionWords = 0x20000;
constexpr std::uint32_t kPointerCrcOffsets[] = {0, 5, 6, 7, 8, 10};
constexpr std::uint32_t kFirmwareAreas = 8;
constexpr std::uint32_t kManageabilityCrcType = 2;

bool IsSignedBank(const std::uint16_t* bank) { return (bank[0] & kBankSignatureMask) == kBankSignature; }

std::uint32_t SectionStart(std::uint16_t pointer) {
  if ((pointer & kPointerInUnits) == 0) return pointer;
  return std::uint32_t{pointer & 0x7FFFu} * kUnitWords;
}

HWL_STATUS PointerCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words, std::uint32_t section,
                       std::uint8_t update) {
  for (const std::uint32_t offset : kPointerCrcOffsets) {
    const HWL_STATUS status = _HwlEvaluatePointerCrc8(adapter, image, words, section + offset, update);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

// The area table follows the section's first word; an entry counts from
// its own word. Entries are read where the CRCs are, so an image is judged
// by its own table.
HWL_STATUS FirmwareCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words, std::uint32_t section,
                        std::uint8_t update) {
  std::uint32_t entries[kFirmwareAreas] = {};
  for (std::uint32_t k = 1; k < kFirmwareAreas; ++k) {
    std::uint16_t word = 0;
    const HWL_STATUS status = _HwlGenericReadEepromWord(adapter, section + k, image, words, &word);
    if (status != HWL_SUCCESS) return status;
    entries[k] = k + word;
  }
  for (const std::uint32_t entry : entries) {
    const HWL_STATUS status = _HwlEvaluateFirmwareCrc(adapter, image, words, section + entry, update);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

// A tessal flash image: the valid bank's section, whose region must lie
// inside the image.
HWL_STATUS FlashImageCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words, std::uint8_t update) {
  if (words < 2 * kBankWords) return HwlStatus(kHwlEepromImageIsBad);
  const std::uint16_t* bank = image;
  if (!IsSignedBank(bank)) {
    bank = image + kBankWords;
    if (!IsSignedBank(bank)) return HwlStatus(kHwlEepromImageIsBad);
  }
  const std::uint16_t pointer = bank[kFirmwarePointer];
  if (!Lan10gIsValidPointer(pointer) || (pointer & kPointerInUnits) == 0) return HwlStatus(kHwlEepromImageIsBad);
  const std::uint32_t start = SectionStart(pointer);
  const std::uint32_t region = ((bank[0] >> 8) & 0x7u) == kSmallRegionCode ? kSmallRegionWords : kRegionWords;
  if (start > words || words - start < region) return HwlStatus(kHwlFlashImageIsBad);
  return PointerCrcs(adapter, image + start, region, 0, update);
}

}  // namespace

HWL_STATUS _HwlLan10gEvaluateManageabilityCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                               std::uint8_t update) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t code = adapter->MacType;
  if (Lan10gIsTessal(code) && image != nullptr && words > kBankWords) {
    return FlashImageCrcs(adapter, image, words, update);
  }
  std::uint16_t pointer = 0;
  const HWL_STATUS status = _HwlGenericReadEepromWord(adapter, kFirmwarePointer, image, words, &pointer);
  if (status != HWL_SUCCESS || !Lan10gIsValidPointer(pointer)) return status;
  const std::uint32_t section = SectionStart(pointer);
  if (Lan10gIsOrvikOrLater(code)) return FirmwareCrcs(adapter, image, words, section, update);
  return PointerCrcs(adapter, image, words, section, update);
}

std::uint32_t _HwlLan10gGetManageabilityCrcType(HwlAdapter*, std::uint32_t, std::uint32_t) {
  return kManageabilityCrcType;
}
