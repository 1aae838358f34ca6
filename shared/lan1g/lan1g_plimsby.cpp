// The plimsby family's chip file (MAC types 2 and 3).
#include "lan1g_plimsby.h"

#include <cstdint>

#include "lan1g_api.h"
#include "lan1g_device_ids.h"
#include "lan1g_link_generic.h"
#include "lan1g_mac_generic.h"
#include "lan1g_nvm_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_setup.h"
#include "lan1g_polls.h"

namespace {

constexpr std::uint32_t kVlanEthertype = 0x00038;
constexpr std::uint32_t kInterruptCause = 0x000C0;
constexpr std::uint32_t kInterruptCauseSet = 0x000C8;
constexpr std::uint32_t kInterruptMaskSet = 0x000D0;
constexpr std::uint32_t kInterruptMaskClear = 0x000D8;
constexpr std::uint32_t kReceiveControl = 0x00100;
constexpr std::uint32_t kTransmitControl = 0x00400;

// Device control.
constexpr std::uint32_t kCtrlFullDuplex = 0x00000001;
constexpr std::uint32_t kCtrlReceivePriority = 0x00000004;
constexpr std::uint32_t kCtrlLinkReset = 0x00000008;
constexpr std::uint32_t kCtrlSetLinkUp = 0x00000040;
constexpr std::uint32_t kCtrlSpeedBits = 0x00000380;
constexpr std::uint32_t kCtrlSpeed100 = 0x00000100;
constexpr std::uint32_t kCtrlSpeed1000 = 0x00000200;
constexpr std::uint32_t kCtrlForceSpeedDuplex = 0x00001800;
constexpr std::uint32_t kCtrlLedPin = 0x00040000;
constexpr std::uint32_t kCtrlLedOutput = 0x00400000;
constexpr std::uint32_t kCtrlNoSignal = 0x00080000;  // the inverted signal-detect pin
constexpr std::uint32_t kCtrlDeviceReset = 0x04000000;
// The management lines on software-definable pins.
constexpr std::uint32_t kMdioData = 0x00100000;
constexpr std::uint32_t kMdioClock = 0x00200000;
constexpr std::uint32_t kMdioDataOutput = 0x01000000;
constexpr std::uint32_t kMdioClockOutput = 0x02000000;
constexpr std::uint32_t kMdioPinUsec = 10;
// Extended device control: the PHY reset pin and its direction.
constexpr std::uint32_t kCtrlExtPhyResetPin = 0x00000010;
constexpr std::uint32_t kCtrlExtPhyResetOutput = 0x00000100;
// Device status, configuration words, receive control, interrupts.
constexpr std::uint32_t kStatusLinkUp = 0x00000002;
constexpr std::uint32_t kRxcwConfigWords = 0x20000000;
constexpr std::uint32_t kTxcwAutoneg = 0x80000000;
constexpr std::uint32_t kRctlStoreBadPackets = 0x00000004;
constexpr std::uint32_t kTctlPadShortPackets = 0x00000008;
constexpr std::uint32_t kInterruptLinkChange = 0x00000004;
constexpr std::uint32_t kInterruptsAfterWorkaround = 0x0000009D;

// NVM word 0x0F bits 4-7 are the directions of pins 4-7 of extended control.
constexpr std::uint16_t kNvmInitControl2 = 0x000F;
constexpr std::uint16_t kNvmPinDirections = 0x00F0;

// PHY registers.
constexpr std::uint32_t kPhyStatus = 1;
constexpr std::uint32_t kPhySpecificStatus = 17;
constexpr std::uint32_t kPhyPageSelect = 29;
constexpr std::uint32_t kPhyPageData = 30;
constexpr std::uint32_t kPhyLastRegister = 31;
constexpr std::uint16_t kPhyStatusLinkUp = 0x0004;
constexpr std::uint16_t kPhyFullDuplex = 0x2000;
constexpr std::uint16_t kPhySpeedShift = 14;
constexpr std::uint16_t kPhySpeed100 = 1;
constexpr std::uint16_t kPhySpeed1000 = 2;
constexpr std::uint32_t kPlimsbyPhyId = 0x01410C50;
constexpr std::uint32_t kCobbetPhyId = 0x01410C30;

constexpr std::uint16_t kSpeed1000 = 1000;

bool IsPlimsby(const lan1g_hw* hw) { return hw->mac.type == lan1g_plimsby; }
bool IsCopper(const lan1g_hw* hw) { return hw->phy.media_type == lan1g_media_type_copper; }
lan1g_plimsby_spec& Spec(lan1g_hw* hw) { return hw->chip_spec.plimsby; }

void PinChanged(lan1g_hw* hw, std::uint32_t ctrl) {
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  lan1g_write_flush(hw);
  lan1g_usec_delay(kMdioPinUsec);
}

void ClockPulse(lan1g_hw* hw, std::uint32_t* ctrl) {
  lan1g_raise_mdi_clk_plimsby(hw, ctrl);
  lan1g_lower_mdi_clk_plimsby(hw, ctrl);
}

// Decrements a counter that the hardware has counted; never below 0.
void Uncount(std::uint64_t& counter) {
  if (counter > 0) --counter;
}

// The receive size bins at whose upper edges a frame one byte long moves
// down a bin: the length without the extra byte, then the bin it belongs to
// and the bin the hardware counted it in (none past the last edge).
struct SizeEdge {
  std::uint32_t length;
  std::uint64_t lan1g_tbi_stats::*right;
  std::uint64_t lan1g_tbi_stats::*counted;
};
constexpr SizeEdge kSizeEdges[] = {
    {64, &lan1g_tbi_stats::rx_size_64, &lan1g_tbi_stats::rx_size_65_127},
    {127, &lan1g_tbi_stats::rx_size_65_127, &lan1g_tbi_stats::rx_size_128_255},
    {255, &lan1g_tbi_stats::rx_size_128_255, &lan1g_tbi_stats::rx_size_256_511},
    {511, &lan1g_tbi_stats::rx_size_256_511, &lan1g_tbi_stats::rx_size_512_1023},
    {1023, &lan1g_tbi_stats::rx_size_512_1023, &lan1g_tbi_stats::rx_size_1024_1522},
    {1522, &lan1g_tbi_stats::rx_size_1024_1522, nullptr},
};

}  // namespace

// ---- parameters ---------------------------------------------------------------------------
void lan1g_init_function_pointers_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->mac.ops.init_params = lan1g_init_mac_params_plimsby;
  hw->nvm.ops.init_params = lan1g_init_nvm_params_plimsby;
  hw->phy.ops.init_params = lan1g_init_phy_params_plimsby;
}

std::int32_t lan1g_init_mac_params_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->phy.media_type = lan1g_device_id_has(hw->device_id, LAN1G_ID_FIBER) ? lan1g_media_type_fiber
                                                                          : lan1g_media_type_copper;
  hw->mac.mta_reg_count = 128;
  hw->mac.rar_entry_count = 15;

  lan1g_mac_ops& mac = hw->mac.ops;
  mac.get_bus_info = lan1g_get_bus_info_pci_generic;
  mac.set_lan_id = lan1g_set_lan_id_multi_port_pci;
  mac.reset_hw = lan1g_reset_hw_plimsby;
  mac.init_hw = lan1g_init_hw_plimsby;
  mac.setup_link = lan1g_setup_link_plimsby;
  if (IsCopper(hw)) {
    mac.setup_media_link = lan1g_setup_copper_link_plimsby;
    mac.check_for_link = lan1g_check_for_copper_link_plimsby;
    mac.get_link_up_info = lan1g_get_speed_and_duplex_copper_generic;
  } else {
    mac.setup_media_link = lan1g_setup_fiber_link_plimsby;
    mac.check_for_link = lan1g_check_for_fiber_link_plimsby;
    mac.get_link_up_info = lan1g_get_speed_and_duplex_fiber_serdes_generic;
  }
  mac.update_mc_addr_list = lan1g_update_mc_addr_list_generic;
  mac.write_vfta = lan1g_write_vfta_plimsby;
  mac.clear_vfta = lan1g_clear_vfta_generic;
  mac.led_on = lan1g_led_on_plimsby;
  mac.led_off = lan1g_led_off_plimsby;
  mac.clear_hw_cntrs = lan1g_clear_hw_cntrs_plimsby;

  // TBI compatibility only ever applies to a copper plimsby.
  if (!(IsPlimsby(hw) && IsCopper(hw))) lan1g_set_tbi_compatibility_plimsby(hw, false);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_nvm_params_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_nvm_info& nvm = hw->nvm;
  nvm.type = lan1g_nvm_eeprom_microwire;
  nvm.word_size = 64;
  nvm.delay_usec = 50;
  nvm.address_bits = 6;
  nvm.opcode_bits = 3;

  nvm.ops.read = lan1g_read_nvm_microwire;
  nvm.ops.write = lan1g_write_nvm_microwire;
  nvm.ops.update_checksum = lan1g_update_nvm_checksum_generic;
  nvm.ops.valid_led_default = lan1g_valid_led_default_generic;
  nvm.ops.validate_checksum = lan1g_validate_nvm_checksum_generic;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_phy_params_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_phy_info& phy = hw->phy;
  if (!IsCopper(hw)) {
    phy.type = lan1g_phy_none;
    return LAN1G_SUCCESS;
  }
  phy.addr = 1;
  phy.autoneg_mask = 0x2F;
  phy.reset_delay_us = 10000;
  phy.type = lan1g_phy_m88;

  phy.ops.power_up = lan1g_power_up_phy_copper;
  phy.ops.power_down = lan1g_power_down_phy_copper;
  phy.ops.check_polarity = lan1g_check_polarity_m88;
  phy.ops.sw_reset = lan1g_phy_sw_reset_generic;
  phy.ops.get_info = lan1g_get_phy_info_m88;
  phy.ops.force_speed_duplex = lan1g_phy_force_speed_duplex_plimsby;
  phy.ops.get_cable_length = lan1g_get_cable_length_m88;
  phy.ops.get_cfg_done = lan1g_get_cfg_done_generic;
  if (IsPlimsby(hw)) {
    phy.ops.read_reg = lan1g_read_phy_reg_plimsby;
    phy.ops.write_reg = lan1g_write_phy_reg_plimsby;
    phy.ops.hw_reset = lan1g_phy_hw_reset_plimsby;
  } else {
    phy.ops.read_reg = lan1g_read_phy_reg_m88;
    phy.ops.write_reg = lan1g_write_phy_reg_m88;
    phy.ops.hw_reset = lan1g_phy_hw_reset_generic;
  }

  if (!lan1g_init_phy_disabled_plimsby(hw)) {
    const std::int32_t status = lan1g_phy_hw_reset(hw);
    if (status != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Resetting PHY during init failed.\n");
      return status;
    }
  }
  lan1g_msec_delay(20);

  const std::int32_t status = lan1g_get_phy_id(hw);
  if (status != LAN1G_SUCCESS) return status;
  const std::uint32_t expected = IsPlimsby(hw) ? kPlimsbyPhyId : kCobbetPhyId;
  return phy.id == expected ? LAN1G_SUCCESS : LAN1G_ERR_PHY;
}

// ---- bit-banged management interface ------------------------------------------------------
void lan1g_raise_mdi_clk_plimsby(lan1g_hw* hw, std::uint32_t* ctrl) {
  *ctrl |= kMdioClock;
  PinChanged(hw, *ctrl);
}

void lan1g_lower_mdi_clk_plimsby(lan1g_hw* hw, std::uint32_t* ctrl) {
  *ctrl &= ~kMdioClock;
  PinChanged(hw, *ctrl);
}

void lan1g_shift_out_mdi_bits_plimsby(lan1g_hw* hw, std::uint32_t data, std::uint16_t count) {
  if (count == 0 || count > 32) return;
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  ctrl |= kMdioDataOutput | kMdioClockOutput;
  for (std::uint32_t mask = 1u << (count - 1); mask != 0; mask >>= 1) {
    if ((data & mask) != 0) {
      ctrl |= kMdioData;
    } else {
      ctrl &= ~kMdioData;
    }
    PinChanged(hw, ctrl);
    ClockPulse(hw, &ctrl);
  }
}

std::uint16_t lan1g_shift_in_mdi_bits_plimsby(lan1g_hw* hw) {
  // The PHY drives the data line from here: release it, and clock over the
  // turnaround bit.
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  ctrl &= ~(kMdioDataOutput | kMdioData);
  PinChanged(hw, ctrl);
  ClockPulse(hw, &ctrl);

  std::uint16_t data = 0;
  for (int i = 0; i < 16; ++i) {
    lan1g_raise_mdi_clk_plimsby(hw, &ctrl);
    ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
    lan1g_lower_mdi_clk_plimsby(hw, &ctrl);
    data = static_cast<std::uint16_t>(data << 1 | ((ctrl & kMdioData) != 0 ? 1 : 0));
  }
  ClockPulse(hw, &ctrl);
  return data;
}

std::int32_t lan1g_read_phy_reg_plimsby(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (offset > kPhyLastRegister) {
    LAN1G_DIAG("%s: PHY Address %d is out of range\n", offset);
    return LAN1G_ERR_PARAM;
  }
  // Preamble, then start, read opcode, PHY address and register.
  lan1g_shift_out_mdi_bits_plimsby(hw, 0xFFFFFFFF, 32);
  lan1g_shift_out_mdi_bits_plimsby(hw, 0x1800 | (hw->phy.addr & 0x1F) << 5 | offset, 14);
  const std::uint16_t value = lan1g_shift_in_mdi_bits_plimsby(hw);
  if (data != nullptr) *data = value;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_write_phy_reg_plimsby(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  LAN1G_TRACE_ENTER();
  if (offset > kPhyLastRegister) {
    LAN1G_DIAG("%s: PHY Address %d is out of range\n", offset);
    return LAN1G_ERR_PARAM;
  }
  // Preamble, then start, write opcode, address, register, turnaround, data.
  lan1g_shift_out_mdi_bits_plimsby(hw, 0xFFFFFFFF, 32);
  const std::uint32_t frame = (0x5000 | (hw->phy.addr & 0x1F) << 7 | offset << 2 | 0x2) << 16 | data;
  lan1g_shift_out_mdi_bits_plimsby(hw, frame, 32);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_phy_hw_reset_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // Drive the PHY's reset pin low, hold it, then release it.
  const std::uint32_t ctrl_ext = lan1g_read_reg(hw, LAN1G_CTRL_EXT);
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, (ctrl_ext & ~kCtrlExtPhyResetPin) | kCtrlExtPhyResetOutput);
  lan1g_write_flush(hw);
  lan1g_msec_delay(10);
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, ctrl_ext | kCtrlExtPhyResetPin | kCtrlExtPhyResetOutput);
  lan1g_write_flush(hw);
  lan1g_usec_delay(150);
  return hw->phy.ops.get_cfg_done != nullptr ? hw->phy.ops.get_cfg_done(hw) : LAN1G_SUCCESS;
}

// ---- forced speed and the polarity workaround -----------------------------------------------
std::int32_t lan1g_polarity_reversal_workaround_plimsby(lan1g_hw* hw) {
  if (hw->phy.ops.write_reg == nullptr) return LAN1G_SUCCESS;
  const auto write = [hw](std::uint32_t offset, std::uint16_t value) { return hw->phy.ops.write_reg(hw, offset, value); };

  // Turn off the transmitter while the PHY settles.
  std::int32_t status = write(kPhyPageSelect, 0x0019);
  if (status != LAN1G_SUCCESS) return status;
  status = write(kPhyPageData, 0xFFFF);
  if (status != LAN1G_SUCCESS) return status;
  status = write(kPhyPageSelect, 0x0000);
  if (status != LAN1G_SUCCESS) return status;

  for (std::uint32_t i = 0; i < lan1g_polls.plimsby_idle; ++i) {
    std::uint16_t phy_status = 0;
    status = lan1g_read_phy_reg(hw, kPhyStatus, &phy_status);
    if (status != LAN1G_SUCCESS) return status;
    status = lan1g_read_phy_reg(hw, kPhyStatus, &phy_status);
    if (status != LAN1G_SUCCESS) return status;
    if ((phy_status & ~kPhyStatusLinkUp) == 0) break;
    lan1g_msec_delay(100);
  }
  lan1g_msec_delay(1000);

  // Then bring the transmitter back in steps.
  status = write(kPhyPageSelect, 0x0019);
  if (status != LAN1G_SUCCESS) return status;
  lan1g_msec_delay(50);
  status = write(kPhyPageData, 0xFFF0);
  if (status != LAN1G_SUCCESS) return status;
  lan1g_msec_delay(50);
  status = write(kPhyPageData, 0xFF00);
  if (status != LAN1G_SUCCESS) return status;
  lan1g_msec_delay(50);
  status = write(kPhyPageData, 0x0000);
  if (status != LAN1G_SUCCESS) return status;
  status = write(kPhyPageSelect, 0x0000);
  if (status != LAN1G_SUCCESS) return status;

  bool link = false;
  return lan1g_phy_has_link_generic(hw, lan1g_polls.forced_link, 100000, &link);
}

std::int32_t lan1g_phy_force_speed_duplex_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::int32_t status = lan1g_phy_force_speed_duplex_m88(hw);
  if (status != LAN1G_SUCCESS) return status;
  if (!hw->mac.autoneg && (hw->mac.forced_speed_duplex & (LAN1G_FORCED_10H | LAN1G_FORCED_10F)) != 0) {
    return lan1g_polarity_reversal_workaround_plimsby(hw);
  }
  return status;
}

// ---- reset and initialisation ---------------------------------------------------------------
std::int32_t lan1g_reset_hw_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  LAN1G_DIAG("%s: Masking off all interrupts\n");
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_write_reg(hw, kReceiveControl, 0);
  lan1g_write_reg(hw, kTransmitControl, kTctlPadShortPackets);
  lan1g_write_flush(hw);
  lan1g_set_tbi_sbp_plimsby(hw, false);
  // Let pending transactions end before the reset.
  lan1g_msec_delay(10);

  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  LAN1G_DIAG("%s: Issuing a global reset to Plimsby/Cobbet MAC\n");
  if (IsPlimsby(hw)) {
    lan1g_write_reg(hw, LAN1G_CTRL, ctrl | kCtrlDeviceReset);
  } else {
    // The cobbet does not take the reset through memory.
    (void)lan1g_write_reg_io(hw, LAN1G_CTRL, ctrl | kCtrlDeviceReset);
  }
  lan1g_reload_nvm(hw);
  lan1g_msec_delay(2);

  // The reset left interrupts enabled and perhaps one pending.
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_read_reg(hw, kInterruptCause);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_hw_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_write_reg(hw, kVlanEthertype, 0);
  lan1g_clear_vfta(hw);
  lan1g_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);

  LAN1G_DIAG("%s: Zeroing the MTA\n");
  for (std::uint32_t i = 0; i < hw->mac.mta_reg_count; ++i) {
    lan1g_write_reg_array(hw, LAN1G_MTA, i, 0);
    lan1g_write_flush(hw);
  }

  if (IsPlimsby(hw) && Spec(hw).rx_priority != 0) {
    lan1g_write_reg(hw, LAN1G_CTRL, lan1g_read_reg(hw, LAN1G_CTRL) | kCtrlReceivePriority);
  }
  lan1g_pcix_mmrbc_workaround_generic(hw);

  const std::int32_t status = lan1g_setup_link(hw);
  // Counters start from zero whether or not the link came up.
  lan1g_clear_hw_cntrs_plimsby(hw);
  return status;
}

// ---- link ---------------------------------------------------------------------------------
std::int32_t lan1g_setup_link_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (IsPlimsby(hw)) {
    std::uint16_t word = 0;
    if (lan1g_read_nvm(hw, kNvmInitControl2, 1, &word) != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: NVM Read Error\n");
      return LAN1G_ERR_NVM;
    }
    lan1g_write_reg(hw, LAN1G_CTRL_EXT, static_cast<std::uint32_t>(word & kNvmPinDirections) << 4);
  }
  return lan1g_setup_link_generic(hw);
}

std::int32_t lan1g_setup_copper_link_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL) | kCtrlSetLinkUp;
  std::int32_t status = LAN1G_SUCCESS;
  if (IsPlimsby(hw)) {
    // The plimsby MAC takes speed and duplex from software, never from the PHY.
    ctrl |= kCtrlForceSpeedDuplex;
    lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
    status = lan1g_phy_hw_reset(hw);
    if (status != LAN1G_SUCCESS) return status;
    hw->phy.reset_disable = false;
  } else {
    ctrl &= ~kCtrlForceSpeedDuplex;
    lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  }

  status = lan1g_copper_link_setup_m88(hw);
  if (status != LAN1G_SUCCESS) return status;

  if (hw->mac.autoneg) {
    status = lan1g_copper_link_autoneg(hw);
    if (status != LAN1G_SUCCESS) return status;
  } else {
    LAN1G_DIAG("%s: Forcing Speed and Duplex\n");
    status = lan1g_phy_force_speed_duplex_plimsby(hw);
    if (status != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error Forcing Speed and Duplex\n");
      return status;
    }
  }

  bool link = false;
  status = lan1g_phy_has_link_generic(hw, lan1g_polls.link_after_setup, 10, &link);
  if (status != LAN1G_SUCCESS) return status;
  if (!link) {
    LAN1G_DIAG("%s: Unable to establish link!!!\n");
    return LAN1G_SUCCESS;
  }
  LAN1G_DIAG("%s: Valid link established!!!\n");
  if (IsPlimsby(hw)) {
    status = lan1g_config_mac_to_phy_plimsby(hw);
    if (status != LAN1G_SUCCESS) return status;
  } else {
    lan1g_config_collision_dist(hw);
  }
  return lan1g_config_fc_after_link_up_generic(hw);
}

std::int32_t lan1g_config_mac_to_phy_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.read_reg == nullptr) return LAN1G_SUCCESS;
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  ctrl |= kCtrlForceSpeedDuplex;
  ctrl &= ~kCtrlSpeedBits;

  std::uint16_t phy_status = 0;
  const std::int32_t status = hw->phy.ops.read_reg(hw, kPhySpecificStatus, &phy_status);
  if (status != LAN1G_SUCCESS) return status;

  if ((phy_status & kPhyFullDuplex) != 0) {
    ctrl |= kCtrlFullDuplex;
  } else {
    ctrl &= ~kCtrlFullDuplex;
  }
  lan1g_config_collision_dist(hw);
  const std::uint16_t speed = static_cast<std::uint16_t>(phy_status >> kPhySpeedShift & 0x3);
  if (speed == kPhySpeed1000) {
    ctrl |= kCtrlSpeed1000;
  } else if (speed == kPhySpeed100) {
    ctrl |= kCtrlSpeed100;
  }
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_check_for_copper_link_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!hw->mac.get_link_status) return LAN1G_SUCCESS;

  bool link = false;
  std::int32_t status = lan1g_phy_has_link_generic(hw, 1, 0, &link);
  if (status != LAN1G_SUCCESS) return status;
  if (!link) return LAN1G_SUCCESS;

  hw->mac.get_link_status = false;
  // The downshift flag only informs; the link is up either way.
  (void)lan1g_check_downshift_generic(hw);

  if (!hw->mac.autoneg) {
    // Forced: at 10 Mb/s the PHY may come up with reversed polarity. The
    // workaround bounces the link, so keep its interrupt out of the way.
    if ((hw->mac.forced_speed_duplex & (LAN1G_FORCED_10H | LAN1G_FORCED_10F)) != 0) {
      lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
      (void)lan1g_polarity_reversal_workaround_plimsby(hw);
      const std::uint32_t cause = lan1g_read_reg(hw, kInterruptCause);
      lan1g_write_reg(hw, kInterruptCauseSet, cause & ~kInterruptLinkChange);
      lan1g_write_reg(hw, kInterruptMaskSet, kInterruptsAfterWorkaround);
    }
    return LAN1G_ERR_CONFIG;
  }

  if (IsPlimsby(hw)) {
    status = lan1g_config_mac_to_phy_plimsby(hw);
    if (status != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error configuring MAC to PHY settings\n");
      return status;
    }
  } else {
    lan1g_config_collision_dist(hw);
  }

  status = lan1g_config_fc_after_link_up_generic(hw);
  if (status != LAN1G_SUCCESS) LAN1G_DIAG("%s: Error configuring flow control\n");

  // Under TBI compatibility the receiver keeps bad packets at 1000 Mb/s only.
  if (lan1g_tbi_compatibility_enabled_plimsby(hw)) {
    std::uint16_t speed = 0;
    std::uint16_t duplex = 0;
    const std::int32_t info = lan1g_get_speed_and_duplex(hw, &speed, &duplex);
    if (info != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error getting link speed and duplex\n");
      return info;
    }
    if (speed == kSpeed1000) {
      if (!lan1g_tbi_sbp_enabled_plimsby(hw)) {
        lan1g_set_tbi_sbp_plimsby(hw, true);
        lan1g_write_reg(hw, kReceiveControl, lan1g_read_reg(hw, kReceiveControl) | kRctlStoreBadPackets);
      }
    } else if (lan1g_tbi_sbp_enabled_plimsby(hw)) {
      lan1g_set_tbi_sbp_plimsby(hw, false);
      lan1g_write_reg(hw, kReceiveControl, lan1g_read_reg(hw, kReceiveControl) & ~kRctlStoreBadPackets);
    }
  }
  return status;
}

std::int32_t lan1g_setup_fiber_link_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  lan1g_config_collision_dist(hw);
  const std::int32_t status = lan1g_commit_fc_settings_generic(hw);
  if (status != LAN1G_SUCCESS) return status;

  LAN1G_DIAG("%s: Auto-negotiation enabled\n");
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl & ~kCtrlLinkReset);
  lan1g_write_flush(hw);
  lan1g_msec_delay(1);

  // The pin reads clear while the optics see a signal.
  if ((lan1g_read_reg(hw, LAN1G_CTRL) & kCtrlNoSignal) == 0) return lan1g_poll_fiber_serdes_link_generic(hw);
  LAN1G_DIAG("%s: No signal detected\n");
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_check_for_fiber_link_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  const std::uint32_t status = lan1g_read_reg(hw, LAN1G_STATUS);
  const std::uint32_t rxcw = lan1g_read_reg(hw, LAN1G_RXCW);

  if ((ctrl & kCtrlNoSignal) == 0 && (status & kStatusLinkUp) == 0 && (rxcw & kRxcwConfigWords) == 0) {
    // The partner sends no configuration words: give it one more check,
    // then assume it does not autonegotiate and force the link.
    if (!hw->mac.autoneg_failed) {
      hw->mac.autoneg_failed = true;
      return LAN1G_SUCCESS;
    }
    LAN1G_DIAG("%s: NOT RXing /C/, disable AutoNeg and force link.\n");
    lan1g_write_reg(hw, LAN1G_TXCW, hw->mac.txcw & ~kTxcwAutoneg);
    lan1g_write_reg(hw, LAN1G_CTRL, lan1g_read_reg(hw, LAN1G_CTRL) | kCtrlSetLinkUp | kCtrlFullDuplex);
    const std::int32_t ret_val = lan1g_config_fc_after_link_up_generic(hw);
    if (ret_val != LAN1G_SUCCESS) LAN1G_DIAG("%s: Error configuring flow control\n");
    return ret_val;
  }
  if ((ctrl & kCtrlSetLinkUp) != 0 && (rxcw & kRxcwConfigWords) != 0) {
    // The link was forced and the partner now autonegotiates: go back to it.
    LAN1G_DIAG("%s: RXing /C/, enable AutoNeg and stop forcing link.\n");
    lan1g_write_reg(hw, LAN1G_TXCW, hw->mac.txcw);
    lan1g_write_reg(hw, LAN1G_CTRL, ctrl & ~kCtrlSetLinkUp);
    hw->mac.serdes_has_link = true;
  }
  return LAN1G_SUCCESS;
}

// ---- filters, LEDs, counters --------------------------------------------------------------
void lan1g_write_vfta_plimsby(lan1g_hw* hw, std::uint32_t offset, std::uint32_t value) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type == lan1g_cobbet && (offset & 1) != 0) {
    // A write to an odd word can corrupt the even word before it on the
    // cobbet: put that one back.
    const std::uint32_t saved = lan1g_read_reg_array(hw, LAN1G_VFTA, offset - 1);
    lan1g_write_reg_array(hw, LAN1G_VFTA, offset, value);
    lan1g_write_flush(hw);
    lan1g_write_reg_array(hw, LAN1G_VFTA, offset - 1, saved);
    lan1g_write_flush(hw);
    return;
  }
  lan1g_write_vfta_generic(hw, offset, value);
}

std::int32_t lan1g_led_on_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  // The copper cobbet's LED is wired active low.
  if (hw->mac.type == lan1g_cobbet && IsCopper(hw)) {
    ctrl &= ~kCtrlLedPin;
    ctrl |= kCtrlLedOutput;
  } else {
    ctrl |= kCtrlLedPin | kCtrlLedOutput;
  }
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_led_off_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  if (hw->mac.type == lan1g_cobbet && IsCopper(hw)) {
    ctrl |= kCtrlLedPin | kCtrlLedOutput;
  } else {
    ctrl &= ~kCtrlLedPin;
    ctrl |= kCtrlLedOutput;
  }
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  return LAN1G_SUCCESS;
}

void lan1g_clear_hw_cntrs_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_clear_hw_cntrs_base_generic(hw);
  lan1g_clear_family_hw_cntrs(hw, LAN1G_FAMILY_STATS_PLIMSBY);
}

// ---- TBI compatibility and PHY reset at init ----------------------------------------------
void lan1g_set_tbi_compatibility_plimsby(lan1g_hw* hw, bool state) {
  LAN1G_TRACE_ENTER();
  if (!IsPlimsby(hw)) {
    LAN1G_DIAG("%s: TBI compatibility workaround for Plimsby only.\n");
    return;
  }
  if (state) {
    Spec(hw).tbi_flags |= LAN1G_TBI_COMPAT_ENABLED;
  } else {
    Spec(hw).tbi_flags &= ~LAN1G_TBI_COMPAT_ENABLED;
  }
}

bool lan1g_tbi_compatibility_enabled_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!IsPlimsby(hw)) {
    LAN1G_DIAG("%s: TBI compatibility workaround for Plimsby only.\n");
    return false;
  }
  return (Spec(hw).tbi_flags & LAN1G_TBI_COMPAT_ENABLED) != 0;
}

void lan1g_set_tbi_sbp_plimsby(lan1g_hw* hw, bool state) {
  LAN1G_TRACE_ENTER();
  if (!IsPlimsby(hw)) LAN1G_DIAG("%s: TBI compatibility workaround for Plimsby only.\n");
  // Store-bad-packets only ever rides on TBI compatibility.
  if (state && IsPlimsby(hw) && (Spec(hw).tbi_flags & LAN1G_TBI_COMPAT_ENABLED) != 0) {
    Spec(hw).tbi_flags |= LAN1G_TBI_SBP_ENABLED;
  } else {
    Spec(hw).tbi_flags &= ~LAN1G_TBI_SBP_ENABLED;
  }
}

bool lan1g_tbi_sbp_enabled_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!IsPlimsby(hw)) {
    LAN1G_DIAG("%s: TBI compatibility workaround for Plimsby only.\n");
    return false;
  }
  return (Spec(hw).tbi_flags & LAN1G_TBI_SBP_ENABLED) != 0;
}

void lan1g_disable_init_phy_plimsby(lan1g_hw* hw, bool state) {
  LAN1G_TRACE_ENTER();
  if (IsPlimsby(hw)) Spec(hw).skip_phy_reset_at_init = state ? 1 : 0;
}

bool lan1g_init_phy_disabled_plimsby(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return IsPlimsby(hw) && Spec(hw).skip_phy_reset_at_init != 0;
}

void lan1g_tbi_adjust_stats_plimsby(lan1g_hw* hw, lan1g_tbi_stats* stats, std::uint32_t frame_len,
                                    const std::uint8_t* mac_addr, std::uint32_t max_frame_size) {
  if (stats == nullptr || !lan1g_tbi_sbp_enabled_plimsby(hw)) return;
  // Without the trailing byte there is no frame to count.
  if (frame_len == 0) return;
  const std::uint32_t length = frame_len - 1;

  // The frame is good after all: one CRC error less, one good packet more.
  Uncount(stats->crc_errors);
  ++stats->good_packets_received;
  stats->good_octets_received += length;

  if (mac_addr != nullptr) {
    if (mac_addr[0] == 0xFF && mac_addr[1] == 0xFF) {
      ++stats->broadcast_received;
    } else if ((mac_addr[0] & 0x01) != 0) {
      ++stats->multicast_received;
    }
  }

  // One byte over the largest frame was counted oversize.
  if (length == max_frame_size) Uncount(stats->oversize_received);

  for (const SizeEdge& edge : kSizeEdges) {
    if (edge.length != length) continue;
    ++(stats->*edge.right);
    if (edge.counted != nullptr) Uncount(stats->*edge.counted);
    break;
  }
}
