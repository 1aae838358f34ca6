// The MAC addresses kept in the EEPROM, the adapter's LAN function, the
// version texts made from the EEPROM's version words and the integrated
// NVM's records, and the NVM version identifier.
#include <cstdio>
#include <cstring>

#include "gbe1_eeprom_address.h"
#include "gbe1_context.h"
#include "hwl.h"
#include "hwl_status.h"
#include "lan1g_invm.h"
#include "lan1g_nvm_generic.h"

namespace {

constexpr std::uint32_t kStatusRegister = 0x00008;
constexpr std::uint16_t kSwapWord = 0x21;
constexpr std::uint16_t kSwapBit = 0x1000;
constexpr std::uint16_t kAltAreaWord = 0x37;
constexpr std::uint16_t kVersionIdLow = 0x42;
constexpr std::uint16_t kVersionIdHigh = 0x43;
constexpr std::uint16_t kNoWord = 0xFFFF;
// The port's own address of the later controllers, by LAN function.
constexpr std::uint16_t kPortAddressBase[4] = {0x00, 0x80, 0xC0, 0x100};

HWL_STATUS NotSupported() { return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature); }

// Three words from `first`, low byte first; the first failed read ends it.
HWL_STATUS ReadAddressWords(HwlAdapter* adapter, std::uint32_t first, std::uint8_t* address) {
  for (std::uint32_t i = 0; i < 3; ++i) {
    std::uint16_t word = 0;
    const HWL_STATUS status = HwlReadEeprom16(adapter, first + i, &word);
    if (status != HWL_SUCCESS) return status;
    address[2 * i] = static_cast<std::uint8_t>(word);
    address[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  return HWL_SUCCESS;
}

HWL_STATUS WriteAddressWords(HwlAdapter* adapter, std::uint32_t first, const std::uint8_t* address) {
  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto word = static_cast<std::uint16_t>(address[2 * i] | address[2 * i + 1] << 8);
    const HWL_STATUS status = HwlWriteEeprom16(adapter, first + i, word);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

// The first word of the alternate address (kind 2) of the older controllers;
// false where the code has none or its pointer cannot be read.
bool AltAddressWord(HwlAdapter* adapter, std::uint32_t code, std::uint32_t* first, HWL_STATUS* status) {
  const bool port_one = HwlGbe1GetLanFunction(adapter) == 1;
  switch (code) {
    case GBE1_CODE_DUNVICK:
    case GBE1_CODE_PRATTONLAN:
      *first = port_one ? 0x52 : 0x42;
      return true;
    case GBE1_CODE_SARROW:
      *first = 0x9B;
      return true;
    case GBE1_CODE_OMBREY:
      *first = 0x80;
      return true;
    case GBE1_CODE_CALBRIN: {
      std::uint16_t pointer = 0;
      // A pointer that could not be read would send the address anywhere.
      *status = HwlReadEeprom16(adapter, port_one ? 0x59 : 0x56, &pointer);
      if (*status != HWL_SUCCESS) return false;
      *first = std::uint32_t{pointer} + 9;
      return true;
    }
    default:
      *status = NotSupported();
      return false;
  }
}

}  // namespace

std::uint32_t HwlGbe1GetLanFunction(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (Gbe1IsLaterServer(code)) {
    std::uint32_t status = 0;
    if (HwlReadMacRegister32(adapter, kStatusRegister, &status) != HWL_SUCCESS) return 0;
    return (status >> 2) & 0x3;
  }
  std::uint32_t function = HwlLocationFunction(adapter->Location.packed);
  if (code == GBE1_CODE_DUNVICK || Gbe1Generation(code) >= 3) {
    std::uint16_t word = 0;
    if (HwlReadEeprom16(adapter, kSwapWord, &word) == HWL_SUCCESS && (word & kSwapBit) != 0) {
      function = function == 0 ? 1 : 0;
    }
  }
  return function;
}

HWL_STATUS HwlGbe1ReadEepromMacAddress(HwlAdapter* adapter, std::uint32_t kind, std::uint8_t* address) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (address == nullptr) return HWL_INVALID_PARAMETER;
  std::uint8_t read[6]{};
  if (kind == 0) {
    const HWL_STATUS status = ReadAddressWords(adapter, 0x00, read);
    if (status != HWL_SUCCESS) return status;
    if (HwlGbe1GetLanFunction(adapter) == 1) read[5] ^= 0x01;
  } else if (kind == 2) {
    std::uint32_t first = 0;
    HWL_STATUS status = HWL_SUCCESS;
    if (!AltAddressWord(adapter, Gbe1MacCode(adapter), &first, &status)) return status;
    status = ReadAddressWords(adapter, first, read);
    if (status != HWL_SUCCESS) return status;
  } else {
    return NotSupported();
  }
  std::memcpy(address, read, sizeof(read));
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1WriteMacAddressToEeprom(HwlAdapter* adapter, std::uint32_t kind, const std::uint8_t* address) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (address == nullptr) return HWL_INVALID_PARAMETER;
  if (kind == 0) {
    // The second port's stored address differs in its lowest bit; the
    // caller's address is left as given.
    std::uint8_t stored[6];
    std::memcpy(stored, address, sizeof(stored));
    if (HwlGbe1GetLanFunction(adapter) == 1) stored[5] ^= 0x01;
    return WriteAddressWords(adapter, 0x00, stored);
  }
  if (kind == 2) {
    std::uint32_t first = 0;
    HWL_STATUS status = HWL_SUCCESS;
    if (!AltAddressWord(adapter, Gbe1MacCode(adapter), &first, &status)) return status;
    return WriteAddressWords(adapter, first, address);
  }
  return NotSupported();
}

HWL_STATUS _HwlTrevantReadEepromMacAddress(HwlAdapter* adapter, std::uint32_t kind, std::uint8_t* address) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (address == nullptr) return HWL_INVALID_PARAMETER;
  if (kind != 0) return NotSupported();
  std::uint8_t read[6]{};
  const HWL_STATUS status = ReadAddressWords(adapter, kPortAddressBase[HwlGbe1GetLanFunction(adapter) & 0x3], read);
  if (status != HWL_SUCCESS) return status;
  std::memcpy(address, read, sizeof(read));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlTrevantWriteMacAddressToEeprom(HwlAdapter* adapter, std::uint32_t kind, const std::uint8_t* address) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (address == nullptr) return HWL_INVALID_PARAMETER;
  if (kind != 0) return NotSupported();
  const HWL_STATUS status =
      WriteAddressWords(adapter, kPortAddressBase[HwlGbe1GetLanFunction(adapter) & 0x3], address);
  if (status != HWL_SUCCESS || !Gbe1HasAltMacArea(Gbe1MacCode(adapter))) return status;

  // The alternate-address area keeps one address per PCI function.
  std::uint16_t area = 0;
  if (HwlReadEeprom16(adapter, kAltAreaWord, &area) != HWL_SUCCESS || area == 0 || area == kNoWord) return status;
  const std::uint32_t function = HwlLocationFunction(adapter->Location.packed);
  const std::uint32_t n = function >= 1 && function <= 3 ? function : 0;
  // The area is a second copy: the port's own address is written.
  (void)WriteAddressWords(adapter, std::uint32_t{area} + 3 * n, address);  // the port's answer stands
  return status;
}

HWL_STATUS HwlGbe1GetEepromVersionString(HwlAdapter* adapter, char* text) {
  if (adapter == nullptr || text == nullptr) return HWL_INVALID_PARAMETER;
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint16_t words[4] = {};  // 0x03, 0x08, 0x09, 0x05
  constexpr std::uint16_t kIndex[4] = {0x03, 0x08, 0x09, 0x05};
  for (std::uint32_t i = 0; i < 4; ++i) {
    const HWL_STATUS status = HwlReadEeprom16(adapter, kIndex[i], &words[i]);
    if (status != HWL_SUCCESS) return status;
  }
  const std::uint16_t w03 = words[0];
  const std::uint16_t w08 = words[1];
  const std::uint16_t w09 = words[2];
  const std::uint16_t w05 = words[3];
  const std::uint32_t code = Gbe1MacCode(adapter);
  constexpr std::uint32_t kSize = HWL_EEPROM_VERSION_TEXT_SIZE;
  const auto dotted = [&]() {
    if (w05 == kNoWord) return HwlStatus(kHwlNotImplemented);
    (void)std::snprintf(text, kSize, "%u.%u", (w05 >> 12) & 0x7u, (w05 >> 4) & 0xFFu);  // fits: 5 characters
    return HWL_SUCCESS;
  };
  if (code >= GBE1_CODE_TAMSIN) {
    if (w05 == kNoWord) return HwlStatus(kHwlNotImplemented);
    (void)std::snprintf(text, kSize, "%x.%x", w05 >> 12, w05 & 0xFFu);  // fits: 4 characters
    return HWL_SUCCESS;
  }
  if (code >= GBE1_CODE_BALTREELAN) return dotted();
  if (code >= GBE1_CODE_SARROW) {
    if ((w03 & 0x0800) == 0) {
      (void)std::snprintf(text, kSize, "%04x%04x", w08, w09);  // fits: 8 characters
      return HWL_SUCCESS;
    }
    if (w08 == kNoWord && w09 == kNoWord) return dotted();
    (void)std::snprintf(text, kSize, "%u.%u.%u", w08 >> 12, (w08 >> 4) & 0xFFu, w08 & 0xFu);  // fits: 9 at most
    return HWL_SUCCESS;
  }
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1GetInvmVersionString(HwlAdapter* adapter, char* text) {
  if (adapter == nullptr || text == nullptr) return HWL_INVALID_PARAMETER;
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan1g_fw_version version{};
  const std::int32_t status = lan1g_read_invm_version(Gbe1Hw(adapter), &version);
  if (status != 0) return static_cast<HWL_STATUS>(status);
  // The record's fields are 6, 4 and 6 bits wide: at most "315.15-63".
  const unsigned major = version.invm_major & 0x3Fu;
  (void)std::snprintf(text, HWL_INVM_VERSION_TEXT_SIZE, "%u%u.%u-%u", major >> 4, major & 0xFu,  // fits, as above
                      version.invm_minor & 0xFu, version.invm_image_type & 0x3Fu);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1GetNvmVersionId(HwlAdapter* adapter, std::uint32_t* id) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (id == nullptr) return HWL_INVALID_PARAMETER;
  lan1g_fw_version version{};
  lan1g_get_fw_version(Gbe1Hw(adapter), &version);
  *id = version.track_id;  // 0 where the NVM carries none
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SetNvmVersionId(HwlAdapter* adapter, std::uint32_t id) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const HWL_STATUS status = HwlWriteEeprom16(adapter, kVersionIdLow, static_cast<std::uint16_t>(id));
  if (status != HWL_SUCCESS) return status;
  return HwlWriteEeprom16(adapter, kVersionIdHigh, static_cast<std::uint16_t>(id >> 16));
}
