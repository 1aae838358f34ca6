// Clause-45 registers of a gigabit PHY through its clause-22 MMD access
// registers: 13 selects the device and the function, 14 carries the
// register address and then the data.
#include <cstdint>

#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"

namespace {

constexpr std::uint32_t kMmdControl = 13;
constexpr std::uint32_t kMmdAddressData = 14;
constexpr std::uint16_t kMmdFunctionData = 0x4000;  // data, no post-increment

}  // namespace

std::int32_t lan1g_access_xmdio_reg(lan1g_hw* hw, std::uint16_t address, std::uint8_t device, std::uint16_t* data,
                                    bool read) {
  std::int32_t ret = hw->phy.ops.write_reg(hw, kMmdControl, device);
  if (ret != LAN1G_SUCCESS) return ret;
  ret = hw->phy.ops.write_reg(hw, kMmdAddressData, address);
  if (ret != LAN1G_SUCCESS) return ret;
  ret = hw->phy.ops.write_reg(hw, kMmdControl, static_cast<std::uint16_t>(kMmdFunctionData | device));
  if (ret != LAN1G_SUCCESS) return ret;
  ret = read ? hw->phy.ops.read_reg(hw, kMmdAddressData, data) : hw->phy.ops.write_reg(hw, kMmdAddressData, *data);
  if (ret != LAN1G_SUCCESS) return ret;
  // Back to plain clause-22 access.
  return hw->phy.ops.write_reg(hw, kMmdControl, 0);
}

std::int32_t lan1g_read_xmdio_reg(lan1g_hw* hw, std::uint16_t address, std::uint8_t device, std::uint16_t* data) {
  return lan1g_access_xmdio_reg(hw, address, device, data, true);
}

std::int32_t lan1g_write_xmdio_reg(lan1g_hw* hw, std::uint16_t address, std::uint8_t device, std::uint16_t data) {
  return lan1g_access_xmdio_reg(hw, address, device, &data, false);
}
