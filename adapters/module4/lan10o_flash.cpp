// The sectioned EEPROM. Section starts come from the part's own headers, so
// every word a routine derives from them is checked against the image
// before anything is written: a bad header fails the access, it never wraps
// or lands on another section's words.
#include "lan10o_flash.h"

#include <algorithm>

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "lan10o_polls.h"

namespace {

constexpr std::uint16_t kSignatures[LAN10O_EEPROM_SECTIONS] = {0x5746, 0x5753, 0x414D, 0x4F52, 0x464E};
constexpr std::uint32_t kPastImage = 0xFFFF;  // a start no word of the image has
constexpr std::uint32_t kMacSection = 2;

Lan10oEepromLayout& Layout(HwlAdapter* adapter) { return Lan10oCtx(adapter)->eeprom; }

bool ValidHandle(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

// Runs a word command and waits for its busy bit to clear.
HWL_STATUS Command(HwlAdapter* adapter, std::uint32_t command, std::uint32_t busy) {
  if (HwlWriteMacRegister32(adapter, LAN10O_EEPROM_COMMAND, command) != HWL_SUCCESS) {
    return HwlStatus(kHwlTimeoutError);
  }
  for (std::uint32_t poll = 0; poll < gLan10oPolls.EepromCommand; ++poll) {
    HwlDelayMicroseconds(10);
    std::uint32_t value = busy;
    if (HwlReadMacRegister32(adapter, LAN10O_EEPROM_COMMAND, &value) == HWL_SUCCESS && (value & busy) == 0) {
      return HWL_SUCCESS;
    }
  }
  HwlDebugPrint(LAN10O_TRACE, "Eeprom command is in progress, Read Command: 0x%x\n", command);
  return HwlStatus(kHwlTimeoutError);
}

// The layout loaded, and the word in range of it.
HWL_STATUS CheckWord(HwlAdapter* adapter, std::uint32_t word) {
  if (Layout(adapter).loaded == 0) (void)_HwlLan10oLoadEepromLayout(adapter);
  if (word >= Layout(adapter).size) {
    HwlDebugPrint(LAN10O_TRACE, "Invalid word offset: 0x%x\n", word);
    return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  }
  return HWL_SUCCESS;
}

// The start of `section` when words start .. start + last all lie in the
// image: the layout's failure when it cannot be loaded, else "out of range".
HWL_STATUS SectionWords(HwlAdapter* adapter, std::uint32_t section, std::uint32_t last, std::uint32_t* start) {
  if (Layout(adapter).loaded == 0) {
    const HWL_STATUS status = _HwlLan10oLoadEepromLayout(adapter);
    if (status != HWL_SUCCESS) return status;
  }
  *start = _HwlLan10oGetEepromSectionStartOffset(adapter, section);
  if (*start == 0 || *start + last >= Layout(adapter).size) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  return HWL_SUCCESS;
}

// The start of the section after one at `start` whose header word is
// `header`: entries (low byte) times entry size (high byte plus one) dwords.
std::uint32_t NextStart(std::uint32_t start, std::uint16_t header) {
  return std::min<std::uint32_t>(start + (header & 0xFFu) * 4u * ((header >> 8) + 1u), kPastImage);
}

}  // namespace

std::uint16_t _HwlLan10oEepromSignature(std::uint32_t section) {
  return section >= 1 && section <= LAN10O_EEPROM_SECTIONS ? kSignatures[section - 1] : 0;
}

HWL_STATUS _HwlLan10oLoadEepromLayout(HwlAdapter* adapter) {
  Lan10oEepromLayout& layout = Layout(adapter);
  // Set before the reads, so they pass the range check.
  layout.loaded = 1;
  layout.size = LAN10O_EEPROM_WORDS;
  std::uint16_t* starts = layout.section_start;
  HWL_STATUS status = HWL_SUCCESS;
  std::uint16_t word = 0;
  if (starts[0] == 0) {
    status = HwlReadEeprom16(adapter, 0, &word);
    if (status != HWL_SUCCESS) {
      layout.loaded = 0;
      return status;
    }
    std::uint32_t n = word & 0x7Fu;
    if ((word & 0x80u) != 0) n *= 2;
    starts[0] = static_cast<std::uint16_t>(n * 4 + 1);
  }
  // Section 5 follows section 4 by the entry sizes of the headers of sections
  // 2 to 4 read here, and section 4's once more.
  std::uint32_t entries = 0;
  for (std::uint32_t k = 1; k < LAN10O_EEPROM_SECTIONS; ++k) {
    if (starts[k] != 0) continue;
    const std::uint32_t header_word = starts[k - 1] + LAN10O_SECTION_HEADER;
    if (header_word >= layout.size) {
      starts[k] = static_cast<std::uint16_t>(kPastImage);
      continue;
    }
    std::uint16_t header = 0;
    status = HwlReadEeprom16(adapter, header_word, &header);
    if (status != HWL_SUCCESS) {
      layout.loaded = 0;  // what is known is kept; the rest is worked out at the next access
      return status;
    }
    // The header read here is section k's own.
    const std::uint32_t size = header & 0xFFu;
    if (k + 1 == LAN10O_EEPROM_SECTIONS) {
      starts[k] =
          static_cast<std::uint16_t>(std::min<std::uint32_t>(starts[k - 1] + (entries + 2 * size) * 4, kPastImage));
    } else {
      if (k >= 2) entries += size;
      starts[k] = static_cast<std::uint16_t>(NextStart(starts[k - 1], header));
    }
  }
  return HWL_SUCCESS;
}

std::uint32_t _HwlLan10oGetEepromSectionStartOffset(HwlAdapter* adapter, std::uint32_t section) {
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oGetEepromSectionStartOffset ...\n");
  if (section < 1 || section > LAN10O_EEPROM_SECTIONS) return 0;
  if (Layout(adapter).loaded == 0) (void)_HwlLan10oLoadEepromLayout(adapter);
  return Layout(adapter).section_start[section - 1];
}

HWL_STATUS _HwlLan10oVerifyEepromSignature(HwlAdapter* adapter, std::uint32_t section) {
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oVerifyEepromSignature ...\n");
  const std::uint32_t start = _HwlLan10oGetEepromSectionStartOffset(adapter, section);
  std::uint16_t word = 0;
  const HWL_STATUS status = HwlReadEeprom16(adapter, start + LAN10O_SECTION_SIGNATURE, &word);
  if (status != HWL_SUCCESS || word != _HwlLan10oEepromSignature(section)) return HwlStatus(kHwlEepromImageIsBad);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oGetEepromSize(HwlAdapter* adapter, std::uint32_t* words) {
  if (words == nullptr) return 1;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Layout(adapter).size == 0) (void)_HwlLan10oLoadEepromLayout(adapter);
  *words = Layout(adapter).size;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oReadEeprom16(HwlAdapter* adapter, std::uint32_t word, std::uint16_t* value) {
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oReadEeprom16 ...\n");
  if (value == nullptr) return 1;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS status = CheckWord(adapter, word);
  if (status != HWL_SUCCESS) return status;
  const std::uint32_t command = word | LAN10O_EEPROM_READ;
  status = Command(adapter, command, LAN10O_EEPROM_READ);
  if (status != HWL_SUCCESS) return status;
  std::uint32_t data = 0;
  status = HwlReadMacRegister32(adapter, LAN10O_EEPROM_DATA, &data);
  if (status != HWL_SUCCESS) return status;
  *value = static_cast<std::uint16_t>(data);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oWriteEeprom16(HwlAdapter* adapter, std::uint32_t word, std::uint16_t value) {
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oWriteEeprom16 ...\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS status = CheckWord(adapter, word);
  if (status != HWL_SUCCESS) return status;
  status = HwlWriteMacRegister32(adapter, LAN10O_EEPROM_DATA, value);
  if (status != HWL_SUCCESS) return status;
  return Command(adapter, word | LAN10O_EEPROM_WRITE, LAN10O_EEPROM_WRITE);
}

HWL_STATUS _HwlLan10oCalculateEepromSwChecksum(HwlAdapter* adapter, std::uint16_t* sum) {
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oCalculateEepromSwChecksum ...\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t start = 0;
  HWL_STATUS status = SectionWords(adapter, kMacSection, LAN10O_SECTION2_CHECKSUM, &start);
  if (status != HWL_SUCCESS) return status;
  std::uint16_t total = 0;
  for (std::uint32_t word = start; word < start + LAN10O_SECTION2_CHECKSUM; ++word) {
    std::uint16_t value = 0;
    status = HwlReadEeprom16(adapter, word, &value);
    if (status != HWL_SUCCESS) return status;  // a partial sum is no checksum
    total = static_cast<std::uint16_t>(total + value);
  }
  if (sum != nullptr) *sum = total;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oUpdateEepromSwChecksum(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oUpdateEepromSwChecksum ...\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // Both words written must lie in the image before the first is.
  std::uint32_t start = 0;
  HWL_STATUS status = SectionWords(adapter, kMacSection, LAN10O_SECTION2_CHECKSUM, &start);
  if (status != HWL_SUCCESS) return status;
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oUpdateEepromSwSignature ...\n");
  status = HwlWriteEeprom16(adapter, start + LAN10O_SECTION_SIGNATURE, _HwlLan10oEepromSignature(kMacSection));
  if (status != HWL_SUCCESS) return status;
  std::uint16_t word = 0;
  status = HwlReadEeprom16(adapter, 0, &word);
  if (status != HWL_SUCCESS) return status;
  std::uint16_t sum = 0;
  status = HwlCalculateEepromChecksum(adapter, &sum);
  if (status != HWL_SUCCESS) return status;  // never a sum of words that did not read
  return HwlWriteEeprom16(adapter, start + LAN10O_SECTION2_CHECKSUM, sum);
}

HWL_STATUS _HwlLan10oVerifyEepromChecksum(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oVerifyEepromChecksum ...\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint16_t word = 0;
  if (HwlReadEeprom16(adapter, 0, &word) != HWL_SUCCESS) return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  std::uint32_t start = 0;
  std::uint16_t sum = 0;
  std::uint16_t stored = 0;
  if (SectionWords(adapter, kMacSection, LAN10O_SECTION2_CHECKSUM, &start) != HWL_SUCCESS ||
      _HwlLan10oCalculateEepromSwChecksum(adapter, &sum) != HWL_SUCCESS ||
      HwlReadEeprom16(adapter, start + LAN10O_SECTION2_CHECKSUM, &stored) != HWL_SUCCESS) {
    return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  }
  return sum == stored ? HWL_SUCCESS : HwlStatus(kHwlFailedToCalculateManageabilityCrc);
}

HWL_STATUS _HwlLan10oWriteMacAddressToImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words) {
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oWriteMacAddressToImage ...\n");
  if (Layout(adapter).loaded == 0) {
    const HWL_STATUS status = _HwlLan10oLoadEepromLayout(adapter);
    if (status != HWL_SUCCESS) return status;
  }
  // A part without a section 2 (a blank one) has no address to keep, and an
  // image too short to hold the address words keeps none.
  const std::uint32_t first = _HwlLan10oGetEepromSectionStartOffset(adapter, kMacSection) + LAN10O_SECTION2_MAC;
  if (first == LAN10O_SECTION2_MAC || first + 2 >= Layout(adapter).size || first + 2 >= words) return HWL_SUCCESS;
  std::uint16_t mac[3] = {};
  for (std::uint32_t i = 0; i < 3; ++i) {
    const HWL_STATUS status = HwlReadEeprom16(adapter, first + i, &mac[i]);
    if (status != HWL_SUCCESS) return status;
  }
  std::copy(mac, mac + 3, image + first);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oWriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                      std::uint8_t keep_image_address, std::uint16_t* previous) {
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oWriteEepromImage\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  HWL_STATUS status = HWL_SUCCESS;
  if (keep_image_address == 0) {
    // The board keeps its own address; one that cannot be read is not overwritten with the image's.
    status = _HwlLan10oWriteMacAddressToImage(adapter, image, words);
    if (status != HWL_SUCCESS) return status;
  }
  status = _HwlWriteEepromImageWords(adapter, image, words, 0, previous, HwlWriteEeprom16);
  if (status != HWL_SUCCESS) return status;
  // The image may bring other section headers: the checksum goes where they put it.
  Layout(adapter) = {};
  return HwlUpdateEepromChecksum(adapter);
}

HWL_STATUS _HwlLan10oWriteEepromImageToBuffer(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                              std::uint8_t keep_image_address, std::uint16_t* buffer,
                                              std::uint32_t buffer_words) {
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oWriteEepromImageToBuffer ...\n");
  if (adapter == nullptr) return 1;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr || buffer == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  if (keep_image_address == 0) {
    const HWL_STATUS status = _HwlLan10oWriteMacAddressToImage(adapter, image, words);
    if (status != HWL_SUCCESS) return status;
  }
  std::copy(image, image + std::min(words, buffer_words), buffer);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address) {
  if (address == nullptr) return 1;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS status = _HwlLan10oVerifyEepromSignature(adapter, kMacSection);
  if (status != HWL_SUCCESS) return status;
  const std::uint32_t first = _HwlLan10oGetEepromSectionStartOffset(adapter, kMacSection) + LAN10O_SECTION2_MAC;
  std::uint8_t bytes[6] = {};
  for (std::uint32_t i = 0; i < 3; ++i) {
    std::uint16_t word = 0;
    status = HwlReadEeprom16(adapter, first + i, &word);
    if (status != HWL_SUCCESS) return status;  // no address made of words that did not read
    bytes[2 * i] = static_cast<std::uint8_t>(word >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(word);
  }
  // Both functions share the board's address; the second tells itself apart in the last byte.
  bytes[5] = static_cast<std::uint8_t>(bytes[5] + Lan10oCtx(adapter)->function);
  std::copy(bytes, bytes + 6, address);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oWriteMacAddressToEeprom(HwlAdapter* adapter, std::uint32_t flag, const std::uint8_t* address) {
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oWriteMacAddressToEeprom ...\n");
  if (address == nullptr) return 1;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (flag != 0) return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  std::uint32_t start = 0;
  HWL_STATUS status = SectionWords(adapter, kMacSection, LAN10O_SECTION2_MAC + 2, &start);
  if (status != HWL_SUCCESS) return status;
  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto word = static_cast<std::uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);
    status = HwlWriteEeprom16(adapter, start + LAN10O_SECTION2_MAC + i, word);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}
