// PHY, SFP module, I2C and analog-register access: thin calls into the
// shared code on the adapter's hardware context. The MDIO operations turn
// any failure into "Hardware Failure"; the others hand the shared code's
// status on as it is (0x7FFFFFFF, an entry the generation lacks, too).
#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_i_phy.h"

namespace {

constexpr std::uint32_t kPhyAddresses = 32;  // MDIO port addresses 0-31
constexpr std::uint32_t kPmaPmdDevice = 1;   // the MDIO device of the plain register calls
constexpr std::uint32_t kPages = 15;         // pages 0-14

bool HasPhyFirmware(std::int32_t type) { return type == lan10g_phy_tn || type == lan10g_phy_cu_integrated; }

HWL_STATUS MdioStatus(std::int32_t status) {
  return status == LAN10G_SUCCESS ? HWL_SUCCESS : HwlStatus(kHwlHardwareFailure);
}

// The shared code's answer as it is; 1 for an adapter the module did not open.
template <typename Call>
HWL_STATUS AsIs(HwlAdapter* adapter, Call call) {
  lan10g_hw* hw = Lan10gHw(adapter);
  return hw != nullptr ? static_cast<HWL_STATUS>(call(hw)) : 1;
}

// The page select and the access form one critical section under the
// semaphore firmware shares; dorran's analog core has no pages.
template <typename Access>
HWL_STATUS OnExternalPage(HwlAdapter* adapter, lan10g_hw* hw, std::uint32_t page, Access access) {
  if (Lan10gIsDorran(adapter->MacType)) return static_cast<HWL_STATUS>(access());
  if (page >= kPages) return 1;
  const std::int32_t taken = lan10g_acquire_swfw_sync_api(hw, kLan10gAnalogSemaphore);
  if (taken != LAN10G_SUCCESS) return static_cast<HWL_STATUS>(taken);
  std::int32_t status = lan10g_write_analog_reg8(hw, kLan10gAnalogPageSelect, static_cast<std::uint8_t>(page));
  if (status == LAN10G_SUCCESS) status = access();
  lan10g_release_swfw_sync_api(hw, kLan10gAnalogSemaphore);
  return static_cast<HWL_STATUS>(status);
}

}  // namespace

std::int32_t _HwlLan10gGetPhyAddress(HwlAdapter* adapter) {
  const lan10g_hw* hw = Lan10gHw(adapter);
  return hw != nullptr ? static_cast<std::int32_t>(hw->phy.mdio_addr) : -1;
}

HWL_STATUS _HwlLan10gSetPhyAddress(HwlAdapter* adapter, std::uint32_t address) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr || address >= kPhyAddresses) return 1;
  hw->phy.mdio_addr = address;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetPhyId(HwlAdapter* adapter, std::uint32_t* id) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr || id == nullptr) return 1;
  // An identification that finds nothing leaves 0, which is the answer.
  if (hw->phy.id == 0) (void)lan10g_identify_phy(hw);
  *id = hw->phy.id;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetPhyFirmwareVersion(HwlAdapter* adapter, std::uint32_t* version) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (version == nullptr) return 1;
  if (!HasPhyFirmware(hw->phy.type)) return HwlStatus(kHwlFeatureNotEnabledInHw);
  std::uint16_t read = 0;
  const std::int32_t status = lan10g_get_phy_firmware_version(hw, &read);
  if (status == LAN10G_SUCCESS) *version = read;
  return static_cast<HWL_STATUS>(status);
}

HWL_STATUS _HwlLan10gReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value) {
  return _HwlLan10gReadPhyRegister16Ex(adapter, kPmaPmdDevice, reg, value);
}

HWL_STATUS _HwlLan10gReadPhyRegister16Ex(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                         std::uint16_t* value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  return MdioStatus(lan10g_read_phy_reg(hw, reg, device, value));
}

HWL_STATUS _HwlLan10gWritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  return _HwlLan10gWritePhyRegister16Ex(adapter, kPmaPmdDevice, reg, value);
}

HWL_STATUS _HwlLan10gWritePhyRegister16Ex(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                          std::uint16_t value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return MdioStatus(lan10g_write_phy_reg(hw, reg, device, value));
}

HWL_STATUS _HwlLan10gReadSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t* value) {
  if (value == nullptr) return 1;
  return AsIs(adapter, [&](lan10g_hw* hw) { return lan10g_read_i2c_eeprom(hw, offset, value); });
}

HWL_STATUS _HwlLan10gWriteSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t value) {
  return AsIs(adapter, [&](lan10g_hw* hw) { return lan10g_write_i2c_eeprom(hw, offset, value); });
}

HWL_STATUS _HwlLan10gReadI2cByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t device_address,
                                 std::uint8_t* value) {
  if (value == nullptr) return 1;
  return AsIs(adapter, [&](lan10g_hw* hw) { return lan10g_read_i2c_byte(hw, offset, device_address, value); });
}

HWL_STATUS _HwlLan10gWriteI2cByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t device_address,
                                  std::uint8_t value) {
  return AsIs(adapter, [&](lan10g_hw* hw) { return lan10g_write_i2c_byte(hw, offset, device_address, value); });
}

HWL_STATUS _HwlLan10gReadExternalPhyRegister(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg,
                                             std::uint16_t* value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr || value == nullptr) return 1;
  std::uint8_t read = 0;
  const HWL_STATUS status = OnExternalPage(adapter, hw, page, [&] { return lan10g_read_analog_reg8(hw, reg, &read); });
  if (status == HWL_SUCCESS) *value = read;
  return status;
}

HWL_STATUS _HwlLan10gWriteExternalPhyRegister(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg,
                                              std::uint16_t value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  // The registers hold a byte: a wider value would land cut short.
  if (hw == nullptr || value > 0xFF) return 1;
  return OnExternalPage(adapter, hw, page,
                        [&] { return lan10g_write_analog_reg8(hw, reg, static_cast<std::uint8_t>(value)); });
}

HWL_STATUS _HwlLan10gReadAnalogRegister8(HwlAdapter* adapter, std::uint32_t reg, std::uint8_t* value) {
  if (value == nullptr) return 1;
  return AsIs(adapter, [&](lan10g_hw* hw) { return lan10g_read_analog_reg8(hw, reg, value); });
}

HWL_STATUS _HwlLan10gWriteAnalogRegister8(HwlAdapter* adapter, std::uint32_t reg, std::uint8_t value) {
  return AsIs(adapter, [&](lan10g_hw* hw) { return lan10g_write_analog_reg8(hw, reg, value); });
}
