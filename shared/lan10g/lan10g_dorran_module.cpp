#include "lan10g_dorran_module.h"

#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_i2c.h"
#include "lan10g_osdep.h"
#include "lan10g_phy.h"
#include "lan10g_polls.h"

namespace {

constexpr std::uint32_t kReadPollMs = 10;

// The PHY window's registers without the semaphore, which the read holds.
std::int32_t ReadWindow(lan10g_hw* hw, std::uint32_t reg, std::uint16_t* value) {
  if (hw->phy.ops.read_phy_reg_mdi == nullptr) return LAN10G_NOT_IMPLEMENTED;
  return hw->phy.ops.read_phy_reg_mdi(hw, reg, LAN10G_MDIO_PMA_DEV, value);
}
std::int32_t WriteWindow(lan10g_hw* hw, std::uint32_t reg, std::uint16_t value) {
  if (hw->phy.ops.write_phy_reg_mdi == nullptr) return LAN10G_NOT_IMPLEMENTED;
  return hw->phy.ops.write_phy_reg_mdi(hw, reg, LAN10G_MDIO_PMA_DEV, value);
}

std::int32_t ReadThroughWindow(lan10g_hw* hw, std::uint8_t device_address, std::uint8_t offset, std::uint8_t* value) {
  const std::uint16_t command =
      static_cast<std::uint16_t>((std::uint16_t{device_address} << 8 | offset) | LAN10G_NL_I2C_READ);
  (void)WriteWindow(hw, LAN10G_NL_I2C_COMMAND, command);  // the status tells whether it went
  std::uint16_t status = LAN10G_NL_I2C_IN_PROGRESS;
  for (std::uint32_t i = 0; i < lan10g_polls.nl_i2c_read; ++i) {
    status = LAN10G_NL_I2C_IN_PROGRESS;  // unread: still going
    (void)ReadWindow(hw, LAN10G_NL_I2C_STATUS, &status);
    if ((status & LAN10G_NL_I2C_STATUS_MASK) != LAN10G_NL_I2C_IN_PROGRESS) break;
    lan10g_msec_delay(kReadPollMs);
  }
  std::uint16_t data = 0;
  if ((status & LAN10G_NL_I2C_STATUS_MASK) != LAN10G_NL_I2C_PASSED ||
      ReadWindow(hw, LAN10G_NL_I2C_DATA, &data) != LAN10G_SUCCESS) {
    HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: EEPROM read did not pass.\n", "lan10g_read_i2c_phy_dorran");
    return LAN10G_ERR_SFP_NOT_PRESENT;
  }
  *value = static_cast<std::uint8_t>(data >> 8);
  return LAN10G_SUCCESS;
}

}  // namespace

std::int32_t lan10g_read_i2c_phy_dorran(lan10g_hw* hw, std::uint8_t device_address, std::uint8_t offset,
                                        std::uint8_t* value) {
  LAN10G_TRACE_ENTER();
  const std::uint16_t resource = lan10g_phy_resource(hw);
  if (lan10g_acquire_swfw_sync_api(hw, resource) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  const std::int32_t status =
      hw->phy.type == lan10g_phy_nl ? ReadThroughWindow(hw, device_address, offset, value) : LAN10G_ERR_PHY;
  lan10g_release_swfw_sync_api(hw, resource);
  return status;
}

std::int32_t lan10g_read_i2c_eeprom_dorran(lan10g_hw* hw, std::uint8_t offset, std::uint8_t* value) {
  return lan10g_read_i2c_phy_dorran(hw, LAN10G_I2C_EEPROM_DEV_ADDR, offset, value);
}

std::int32_t lan10g_read_i2c_sff8472_dorran(lan10g_hw* hw, std::uint8_t offset, std::uint8_t* value) {
  return lan10g_read_i2c_phy_dorran(hw, LAN10G_I2C_EEPROM_DEV_ADDR2, offset, value);
}
