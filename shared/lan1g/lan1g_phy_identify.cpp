// PHY identification, the reset family, the third quarn PHY's script,
// copper power and the generic D3 low-power link-up.
#include "lan1g_phy_setup.h"

#include <iterator>

#include "lan1g_api.h"
#include "lan1g_osdep.h"
#include "lan1g_polls.h"

namespace {

// PHY registers and bits.
constexpr std::uint32_t kPhyControl = 0;
constexpr std::uint32_t kPhyId1 = 2;
constexpr std::uint32_t kPhyId2 = 3;
constexpr std::uint32_t kPhySpecificControl = 16;  // port configuration on the quarn PHYs
constexpr std::uint32_t kPhyLedControl = 24;
constexpr std::uint32_t kPhyPowerManagement = 25;
constexpr std::uint32_t kPhyM88GeneralControl = 30;
constexpr std::uint16_t kControlReset = 0x8000;
constexpr std::uint16_t kControlPowerDown = 0x0800;
constexpr std::uint16_t kWimbrelPowerDown = 0x0002;
constexpr std::uint16_t kSmartSpeed = 0x0080;
constexpr std::uint16_t kD3Lplu = 0x0004;
constexpr std::uint16_t kRevisionMask = 0x000F;

constexpr std::uint32_t kCtrlPhyReset = 0x80000000;
constexpr std::uint32_t kMancBlockPhyReset = 0x00040000;

constexpr std::uint32_t kUnreadId = 0xFFFFFFF0;  // both identifier words read 0xFFFF
constexpr std::uint32_t kProbeAddresses = 8;
constexpr std::uint32_t kValidationBoardPhy = LAN1G_PHY_ID_M88_CD0;
constexpr std::uint16_t kValidationBoardLeds = 0x4104;

struct ScriptWrite {
  std::uint32_t reg;  // the quarn paged encoding
  std::uint16_t value;
};
constexpr ScriptWrite kQuarn3Script[] = {
    {0x2F5B, 0x9018}, {0x2F52, 0x0000}, {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0}, {0x2011, 0x0000},
    {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x0000, 0x0140}, {0x1F30, 0x1606},
    {0x1F31, 0xB814}, {0x1F35, 0x002A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065}, {0x1F55, 0x002A}, {0x1F56, 0x002A},
    {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F77, 0x1DEC}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210}, {0x1895, 0x0003},
    {0x1796, 0x0008}, {0x1798, 0xD008}, {0x1898, 0xD918}, {0x187A, 0x0800}, {0x0019, 0x008D}, {0x001B, 0x2080},
    {0x0014, 0x0045}, {0x0000, 0x1340},
};
static_assert(std::size(kQuarn3Script) == 32);

// Advertisements for which D3 low-power link-up may drop to the lowest
// speed: all speeds, all but 1000, 10 only.
bool LpluAllowed(std::uint16_t advertised) { return advertised == 0x2F || advertised == 0x0F || advertised == 0x03; }

// Power up or down: the control register's power-down bit and, on the
// wimbrel PHY, its own one. A register whose read failed is not written
// back, so a failed read never turns into a control value of 0.
void SetCopperPower(lan1g_hw* hw, bool down) {
  std::uint16_t control = 0;
  const bool have_control = lan1g_read_phy_reg(hw, kPhyControl, &control) == LAN1G_SUCCESS;
  control = down ? (control | kControlPowerDown) : (control & ~kControlPowerDown);
  if (hw->phy.type == lan1g_phy_wimbrel) {
    std::uint16_t specific = 0;
    if (lan1g_read_phy_reg(hw, kPhySpecificControl, &specific) == LAN1G_SUCCESS) {
      specific = down ? (specific | kWimbrelPowerDown) : (specific & ~kWimbrelPowerDown);
      // Power is best effort: the slot reports nothing.
      (void)lan1g_write_phy_reg(hw, kPhySpecificControl, specific);
    }
  }
  if (have_control) (void)lan1g_write_phy_reg(hw, kPhyControl, control);
}

// Smart speed in the port configuration: 1 on, 2 off, 0 as found.
[[nodiscard]] std::int32_t ApplySmartSpeed(lan1g_hw* hw) {
  if (hw->phy.smart_speed != 1 && hw->phy.smart_speed != 2) return LAN1G_SUCCESS;
  std::uint16_t data = 0;
  const std::int32_t ret_val = lan1g_read_phy_reg(hw, kPhySpecificControl, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  data = hw->phy.smart_speed == 1 ? (data | kSmartSpeed) : (data & ~kSmartSpeed);
  return lan1g_write_phy_reg(hw, kPhySpecificControl, data);
}

}  // namespace

// ---- identification --------------------------------------------------------------------

std::int32_t lan1g_get_phy_id(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.read_reg == nullptr) return LAN1G_SUCCESS;
  for (std::uint32_t round = 0; round < lan1g_polls.phy_id_rounds; ++round) {
    std::uint16_t word = 0;
    std::int32_t ret_val = hw->phy.ops.read_reg(hw, kPhyId1, &word);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    hw->phy.id = static_cast<std::uint32_t>(word) << 16;
    lan1g_usec_delay(20);
    word = 0;
    ret_val = hw->phy.ops.read_reg(hw, kPhyId2, &word);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    hw->phy.id |= word & ~kRevisionMask;
    hw->phy.revision = word & kRevisionMask;
    if (hw->phy.id != 0 && hw->phy.id != kUnreadId) return LAN1G_SUCCESS;
  }
  return LAN1G_SUCCESS;
}

lan1g_phy_type lan1g_phy_type_for_id(std::uint32_t id) {
  for (const lan1g_phy_id_row& row : lan1g_phy_id_table) {
    if (row.id == id) return row.type;
  }
  return lan1g_phy_unknown;
}

std::int32_t lan1g_probe_phy_address(lan1g_hw* hw) {
  hw->phy.id = 0;
  for (std::uint32_t address = 0; address < kProbeAddresses; ++address) {
    hw->phy.addr = address;
    for (std::uint32_t attempt = 0; attempt < lan1g_polls.phy_probe; ++attempt) {
      // A failed read leaves a partial identifier behind: it does not count.
      if (lan1g_get_phy_id(hw) == LAN1G_SUCCESS && lan1g_phy_type_for_id(hw->phy.id) != lan1g_phy_unknown) {
        return LAN1G_SUCCESS;
      }
      lan1g_msec_delay(1);
    }
  }
  return LAN1G_ERR_PHY_TYPE;
}

// ---- resets ----------------------------------------------------------------------------

std::int32_t lan1g_check_reset_block_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return (lan1g_read_reg(hw, LAN1G_MANC) & kMancBlockPhyReset) != 0 ? LAN1G_BLK_PHY_RESET : LAN1G_SUCCESS;
}

std::int32_t lan1g_phy_reset_dsp_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.write_reg == nullptr) return LAN1G_SUCCESS;
  const std::int32_t ret_val = hw->phy.ops.write_reg(hw, kPhyM88GeneralControl, 0x00C1);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return hw->phy.ops.write_reg(hw, kPhyM88GeneralControl, 0x0000);
}

std::int32_t lan1g_phy_sw_reset_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.read_reg == nullptr) return LAN1G_SUCCESS;
  std::uint16_t control = 0;
  std::int32_t ret_val = hw->phy.ops.read_reg(hw, kPhyControl, &control);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = lan1g_write_phy_reg(hw, kPhyControl, control | kControlReset);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  lan1g_usec_delay(1);
  return ret_val;
}

std::int32_t lan1g_phy_hw_reset_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // Firmware that holds the PHY keeps it: not an error.
  if (hw->phy.ops.check_reset_block != nullptr && hw->phy.ops.check_reset_block(hw) != LAN1G_SUCCESS) {
    return LAN1G_SUCCESS;
  }
  std::int32_t ret_val = lan1g_acquire_phy(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl | kCtrlPhyReset);
  lan1g_usec_delay(hw->phy.reset_delay_us);
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  lan1g_usec_delay(150);
  lan1g_release_phy(hw);

  ret_val = hw->phy.ops.get_cfg_done != nullptr ? hw->phy.ops.get_cfg_done(hw) : LAN1G_SUCCESS;
  if (hw->mac.fpga_platform && hw->phy.id == kValidationBoardPhy) {
    // The board's LED set-up; the reset's outcome does not depend on it.
    (void)lan1g_write_phy_reg(hw, kPhyLedControl, kValidationBoardLeds);
  }
  return ret_val;
}

std::int32_t lan1g_get_cfg_done_generic(lan1g_hw* /*hw*/) {
  LAN1G_TRACE_ENTER();
  lan1g_msec_delay(10);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_phy_init_script_quarn3(lan1g_hw* hw) {
  LAN1G_DIAG("%s: Running Quarn 3 PHY init script\n");
  for (const ScriptWrite& write : kQuarn3Script) {
    // The script is run blind: one write that fails does not stop the rest.
    (void)lan1g_write_phy_reg(hw, write.reg, write.value);
  }
  return LAN1G_SUCCESS;
}

// ---- power -----------------------------------------------------------------------------

void lan1g_power_up_phy_copper(lan1g_hw* hw) { SetCopperPower(hw, false); }

void lan1g_power_down_phy_copper(lan1g_hw* hw) {
  SetCopperPower(hw, true);
  lan1g_msec_delay(1);
}

std::int32_t lan1g_set_d3_lplu_state_generic(lan1g_hw* hw, bool active) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.read_reg == nullptr) return LAN1G_SUCCESS;
  std::uint16_t power = 0;
  std::int32_t ret_val = hw->phy.ops.read_reg(hw, kPhyPowerManagement, &power);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  if (!active) {
    ret_val = lan1g_write_phy_reg(hw, kPhyPowerManagement, power & ~kD3Lplu);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    return ApplySmartSpeed(hw);
  }
  if (!LpluAllowed(hw->phy.autoneg_advertised)) return LAN1G_SUCCESS;
  ret_val = lan1g_write_phy_reg(hw, kPhyPowerManagement, power | kD3Lplu);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  // Smart speed would fight the low-power link: off.
  std::uint16_t data = 0;
  ret_val = lan1g_read_phy_reg(hw, kPhySpecificControl, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return lan1g_write_phy_reg(hw, kPhySpecificControl, data & ~kSmartSpeed);
}
