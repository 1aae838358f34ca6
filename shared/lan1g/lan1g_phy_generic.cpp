#include "lan1g_phy_generic.h"

#include "lan1g_defines.h"
#include "lan1g_osdep.h"

namespace {

constexpr std::uint32_t kPvlnRegisterMask = 0x001F0000;
constexpr std::uint32_t kPvlnReadEnable = 0x00200000;
constexpr std::uint32_t kPvlnSettleUsec = 2;

std::uint32_t PvlnAddress(std::uint32_t reg) { return (reg << 16) & kPvlnRegisterMask; }

// Runs an access under the PHY lock unless the caller holds it already.
template <typename Access>
[[nodiscard]] std::int32_t UnderPhyLock(lan1g_hw* hw, bool locked, Access access) {
  if (!locked) {
    if (hw->phy.ops.acquire == nullptr) return LAN1G_SUCCESS;
    const std::int32_t status = hw->phy.ops.acquire(hw);
    if (status != LAN1G_SUCCESS) return status;
  }
  access();
  if (!locked && hw->phy.ops.release != nullptr) hw->phy.ops.release(hw);
  return LAN1G_SUCCESS;
}

[[nodiscard]] std::int32_t ReadPvln(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data, bool locked) {
  return UnderPhyLock(hw, locked, [&] {
    lan1g_write_reg(hw, LAN1G_PVLN_CTRL_STA, PvlnAddress(reg) | kPvlnReadEnable);
    lan1g_write_flush(hw);
    lan1g_usec_delay(kPvlnSettleUsec);
    const std::uint16_t value = static_cast<std::uint16_t>(lan1g_read_reg(hw, LAN1G_PVLN_CTRL_STA));
    if (data != nullptr) *data = value;
  });
}

[[nodiscard]] std::int32_t WritePvln(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data, bool locked) {
  return UnderPhyLock(hw, locked, [&] {
    lan1g_write_reg(hw, LAN1G_PVLN_CTRL_STA, PvlnAddress(reg) | data);
    lan1g_write_flush(hw);
    lan1g_usec_delay(kPvlnSettleUsec);
  });
}

}  // namespace

std::int32_t lan1g_read_pvln_reg(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data) {
  return ReadPvln(hw, reg, data, false);
}
std::int32_t lan1g_read_pvln_reg_locked(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data) {
  return ReadPvln(hw, reg, data, true);
}
std::int32_t lan1g_write_pvln_reg(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data) {
  return WritePvln(hw, reg, data, false);
}
std::int32_t lan1g_write_pvln_reg_locked(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data) {
  return WritePvln(hw, reg, data, true);
}
