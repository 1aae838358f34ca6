// The EEPROM slots.
#include "xge10_i_eeprom.h"

#include "hwl_defaults.h"
#include "hwl_status.h"

namespace {

bool ValidHandle(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

}  // namespace

HWL_STATUS _HwlXge10ReadEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  if (index >= XGE10_EEPROM_WORDS) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  *value = lan10x_read_eeprom(&Xge10Ctx(adapter)->hw, index);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10WriteEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (index >= XGE10_EEPROM_WORDS) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  if (!lan10x_write_eeprom(&Xge10Ctx(adapter)->hw, index, value)) return HwlStatus(kHwlEepromWriteFailure);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10UpdateEepromChecksum(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!lan10x_update_eeprom_checksum(&Xge10Ctx(adapter)->hw)) return HwlStatus(kHwlEepromWriteFailure);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10CalculateEepromChecksum(HwlAdapter* adapter, std::uint16_t* checksum) {
  if (checksum == nullptr) return 1;
  std::uint16_t sum = 0;
  for (std::uint32_t index = 0; index + 1 < XGE10_EEPROM_WORDS; ++index) {
    std::uint16_t word = 0;
    const HWL_STATUS status = HwlReadEeprom16(adapter, index, &word);
    if (status != HWL_SUCCESS) return status;
    sum = static_cast<std::uint16_t>(sum + word);
  }
  *checksum = static_cast<std::uint16_t>(LAN10X_EEPROM_SUM - sum);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10WriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                     std::uint8_t overwrite_mac, std::uint16_t* previous) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  // Without the flag the part keeps its station address (words 0-2).
  const HWL_STATUS status =
      _HwlWriteEepromImageWords(adapter, image, words, overwrite_mac == 0 ? 3 : 0, previous, _HwlXge10WriteEeprom16);
  if (status != HWL_SUCCESS) return status;
  return HwlUpdateEepromChecksums(adapter);
}

HWL_STATUS _HwlXge10ReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address) {
  if (address == nullptr) return 1;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan10x_hw* hw = &Xge10Ctx(adapter)->hw;
  // An image the shared code refuses gives no address (it would leave the
  // caller's bytes as they were).
  if (!lan10x_check_and_get_eeprom_data(hw)) return HwlStatus(kHwlEepromImageIsBad);
  lan10x_get_ee_mac_addr(hw, address);
  return HWL_SUCCESS;
}
