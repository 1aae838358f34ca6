// The NVM's MAC address words: the LAN core section of each function, the
// copies velnik and later keep (word 6's section, the alternate section of
// pointer 0x37), the SAN address through the shared code with the second
// copy of pointer 0x27's section as fall-back; the LAN function the swap bit
// picks; the version text and the NVM image identifier; the pointer words of
// the shadow RAM.
//
// Pointers come from the NVM and are untrusted: a section is followed only
// when its pointer names one.
#include <cstdint>
#include <cstdio>

#include "lan10g_eeprom_address.h"
#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_device_ids.h"
#include "lan10g_eeprom.h"
#include "lan10g_nvm.h"

namespace {

constexpr std::uint32_t kLan0Pointer = 0x09;
constexpr std::uint32_t kLan1Pointer = 0x0A;
constexpr std::uint32_t kSwapPointer = 0x06;
constexpr std::uint32_t kSwapWordOffset = 5;
constexpr std::uint16_t kSwapBit = 0x0008;
constexpr std::uint16_t kDorranSwapBit = 0x0400;
constexpr std::uint32_t kVelnikMacCopyOffset = 17;  // word 6's section: a second LAN 0 address
constexpr std::uint32_t kAltMacPointer = 0x37;
constexpr std::uint32_t kAltSanPointer = 0x27;
constexpr std::uint32_t kMacWords = 3;
constexpr std::uint32_t kVersionWordDorran0 = 0x29;
constexpr std::uint32_t kVersionWordDorran1 = 0x2A;
constexpr std::uint32_t kVersionWord = 0x18;
constexpr std::uint32_t kImageIdLow = 0x2D;
constexpr std::uint32_t kImageIdHigh = 0x2E;

// The section a pointer word names; false when the word cannot be read or
// names none.
bool Section(HwlAdapter* adapter, std::uint32_t pointer_word, std::uint32_t* section) {
  std::uint16_t pointer = 0;
  if (HwlReadEeprom16(adapter, pointer_word, &pointer) != HWL_SUCCESS || !Lan10gIsValidPointer(pointer)) return false;
  *section = pointer;
  return true;
}

std::uint16_t AddressWord(const std::uint8_t* address, std::uint32_t word) {
  return static_cast<std::uint16_t>(address[2 * word] | address[2 * word + 1] << 8);
}

// The three address words from `first`; the first failure is the answer.
HWL_STATUS WriteAddress(HwlAdapter* adapter, std::uint32_t first, const std::uint8_t* address) {
  HWL_STATUS result = HWL_SUCCESS;
  for (std::uint32_t word = 0; word < kMacWords; ++word) {
    const HWL_STATUS status = HwlWriteEeprom16(adapter, first + word, AddressWord(address, word));
    if (result == HWL_SUCCESS) result = status;
  }
  return result;
}

// Word 6's section swaps the functions when its swap bit is set.
bool IsSwapped(HwlAdapter* adapter, std::uint16_t bit) {
  std::uint32_t section = 0;
  if (!Section(adapter, kSwapPointer, &section)) return false;
  std::uint16_t word = 0;
  if (HwlReadEeprom16(adapter, section + kSwapWordOffset, &word) != HWL_SUCCESS) return false;
  return (word & bit) != 0;
}

std::uint32_t PciFunction(HwlAdapter* adapter) { return HwlLocationFunction(adapter->Location.packed); }

std::uint32_t LanPointer(HwlAdapter* adapter) {
  return _HwlLan10gGetLanFunction(adapter) != 0 ? kLan1Pointer : kLan0Pointer;
}

}  // namespace

std::uint32_t _HwlLan10gGetLanFunction(HwlAdapter* adapter) {
  const std::uint32_t function = PciFunction(adapter);
  if (lan10g_device_id_has(adapter->DeviceId, LAN10G_ID_NO_LAN_SWAP)) return function;
  const bool swapped = IsSwapped(adapter, Lan10gIsDorran(adapter->MacType) ? kDorranSwapBit : kSwapBit);
  if (!swapped) return function;
  return function == 0 ? 1 : 0;
}

HWL_STATUS _HwlLan10gReadEepromMacAddress(HwlAdapter* adapter, std::uint32_t index, std::uint8_t* address) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (address == nullptr) return 1;
  if (index == 1) {
    const std::int32_t result = lan10g_get_san_mac_addr(Lan10gHw(adapter), address);
    if (result == LAN10G_SUCCESS) return HWL_SUCCESS;
    return HwlStatus(result == LAN10G_NOT_IMPLEMENTED ? kHwlNotImplemented : kHwlFailedToReadEepromOrEepromImage);
  }
  if (index != 0) return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  std::uint32_t section = 0;
  if (!Section(adapter, LanPointer(adapter), &section)) return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  std::uint8_t bytes[2 * kMacWords] = {};
  for (std::uint32_t word = 0; word < kMacWords; ++word) {
    std::uint16_t value = 0;
    const HWL_STATUS status = HwlReadEeprom16(adapter, section + 1 + word, &value);
    if (status != HWL_SUCCESS) return status;
    bytes[2 * word] = static_cast<std::uint8_t>(value);
    bytes[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  for (std::uint32_t i = 0; i < 2 * kMacWords; ++i) address[i] = bytes[i];
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gWriteMacAddressToEeprom(HwlAdapter* adapter, std::uint32_t index, const std::uint8_t* address) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (address == nullptr) return 1;
  const std::uint32_t code = adapter->MacType;
  // The SAN address goes through the shared code's own writes, past the word write's refusal.
  if ((index == 0 || index == 1) && Lan10gIsEepromUnreachable(adapter)) return HwlStatus(kHwlEepromWriteFailure);
  if (index == 1) {
    std::uint8_t copy[2 * kMacWords];
    for (std::uint32_t i = 0; i < 2 * kMacWords; ++i) copy[i] = address[i];
    if (lan10g_set_san_mac_addr(Lan10gHw(adapter), copy) == LAN10G_SUCCESS) return HWL_SUCCESS;
    std::uint32_t section = 0;
    if (Section(adapter, kAltSanPointer, &section)) {
      // The second copy of both ports' addresses; the operation still failed.
      (void)WriteAddress(adapter, section + (PciFunction(adapter) == 1 ? 4 : 1), address);
    }
    return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  }
  if (index != 0) return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);

  const std::uint32_t function = _HwlLan10gGetLanFunction(adapter);
  std::uint32_t section = 0;
  if (!Section(adapter, function != 0 ? kLan1Pointer : kLan0Pointer, &section)) {
    return HwlStatus(kHwlEepromWriteFailure);
  }
  HWL_STATUS result = WriteAddress(adapter, section + 1, address);
  std::uint32_t copy = 0;
  if (Lan10gIsVelnik(code) && function == 0 && Section(adapter, kSwapPointer, &copy)) {
    const HWL_STATUS status = WriteAddress(adapter, copy + kVelnikMacCopyOffset, address);
    if (result == HWL_SUCCESS) result = status;
  }
  std::uint32_t alternate = 0;
  if (Lan10gIsVelnikOrLater(code) && Section(adapter, kAltMacPointer, &alternate)) {
    bool second_half = function != 0;
    if (IsSwapped(adapter, kSwapBit)) second_half = !second_half;
    const HWL_STATUS status = WriteAddress(adapter, alternate + (second_half ? kMacWords : 0), address);
    if (result == HWL_SUCCESS) result = status;
  }
  return result;
}

HWL_STATUS _HwlLan10gGetEepromVersionString(HwlAdapter* adapter, char* text) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (text == nullptr) return 1;
  if (Lan10gIsEarly(adapter->MacType)) {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    HWL_STATUS status = HwlReadEeprom16(adapter, kVersionWordDorran0, &first);
    if (status == HWL_SUCCESS) status = HwlReadEeprom16(adapter, kVersionWordDorran1, &second);
    if (status != HWL_SUCCESS) return status;
    std::snprintf(text, HWL_EEPROM_VERSION_TEXT_SIZE, "%04x.%04x", first, second);
    return HWL_SUCCESS;
  }
  std::uint16_t version = 0;
  const HWL_STATUS status = HwlReadEeprom16(adapter, kVersionWord, &version);
  if (status != HWL_SUCCESS) return status;
  std::snprintf(text, HWL_EEPROM_VERSION_TEXT_SIZE, "%.1x.%02x.%.1x", version >> 12, (version >> 4) & 0xFF,
                version & 0xF);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetNvmImageId(HwlAdapter* adapter, std::uint32_t* id) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (id == nullptr) return HWL_INVALID_PARAMETER;
  lan10g_nvm_version version{};
  lan10g_get_nvm_version(Lan10gHw(adapter), &version);
  *id = version.track_id;  // words that cannot be read count as 0xFFFF
  return HWL_SUCCESS;
}

// The high half is written only after the low half was; a failed write is
// the answer, so a half-written identifier never passes for a written one.
HWL_STATUS _HwlLan10gSetNvmImageId(HwlAdapter* adapter, std::uint32_t id) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const HWL_STATUS status = HwlWriteEeprom16(adapter, kImageIdLow, static_cast<std::uint16_t>(id));
  if (status != HWL_SUCCESS) return status;
  return HwlWriteEeprom16(adapter, kImageIdHigh, static_cast<std::uint16_t>(id >> 16));
}

bool _HwlLan10gIsShadowRamWordAPointer(HwlAdapter*, std::uint32_t word) {
  return (word >= 0x03 && word <= 0x0F) || word == 0x2B;
}
