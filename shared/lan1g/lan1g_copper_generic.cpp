// Copper link set-up per PHY family, the advertisement and autonegotiation
// sequence, forced speed/duplex on PHY and MAC together, the autonegotiation
// wait and the kestow PHY's link-stall workaround. "Commit" is the PHY
// sw_reset slot.
#include "lan1g_phy_setup.h"

#include "lan1g_api.h"
#include "lan1g_link_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_polls.h"

namespace {

// PHY registers.
constexpr std::uint32_t kPhyControl = 0;
constexpr std::uint32_t kPhyStatus = 1;
constexpr std::uint32_t kPhyAdvertisement = 4;
constexpr std::uint32_t kPhy1000tControl = 9;
constexpr std::uint32_t kPhySpecificControl = 16;  // m88; port configuration on the quarn PHYs
constexpr std::uint32_t kPhyKestowStatus = 17;
constexpr std::uint32_t kPhyPortControl = 18;   // quarn
constexpr std::uint32_t kHarboldControl2 = 18;  // harbold
constexpr std::uint32_t kPhyExtendedControl = 20;  // m88
constexpr std::uint32_t kHarboldConfiguration = 22;
constexpr std::uint32_t kVexaMdixControl = 28;
constexpr std::uint32_t kPhyM88PageAddress = 29;
constexpr std::uint32_t kPhyM88PageData = 30;
constexpr std::uint32_t kKestowStallRegister = 0x6110;  // page 776, register 16

// Control.
constexpr std::uint16_t kControlLoopback = 0x4000;
constexpr std::uint16_t kControlSpeed100 = 0x2000;
constexpr std::uint16_t kControlAutonegEnable = 0x1000;
constexpr std::uint16_t kControlRestartAutoneg = 0x0200;
constexpr std::uint16_t kControlFullDuplex = 0x0100;
constexpr std::uint16_t kControlSpeed1000 = 0x0040;
// Status.
constexpr std::uint16_t kStatusAutonegComplete = 0x0020;
// Advertisement and 1000BASE-T control.
constexpr std::uint16_t kAdvertise10Half = 0x0020;
constexpr std::uint16_t kAdvertise10Full = 0x0040;
constexpr std::uint16_t kAdvertise100Half = 0x0080;
constexpr std::uint16_t kAdvertise100Full = 0x0100;
constexpr std::uint16_t kAdvertiseSpeeds = 0x01E0;
constexpr std::uint16_t kAdvertisePause = 0x0400;
constexpr std::uint16_t kAdvertiseAsmDir = 0x0800;
constexpr std::uint16_t kAdvertise1000Half = 0x0100;
constexpr std::uint16_t kAdvertise1000Full = 0x0200;
constexpr std::uint16_t kMasterSlaveManual = 0x1000;
constexpr std::uint16_t kMasterSlaveMaster = 0x0800;
// m88 specific and extended control.
constexpr std::uint16_t kM88CrossoverMask = 0x0060;
constexpr std::uint16_t kM88CrossoverMdi = 0x0000;
constexpr std::uint16_t kM88CrossoverMdix = 0x0020;
constexpr std::uint16_t kM88CrossoverAuto1000 = 0x0040;
constexpr std::uint16_t kM88CrossoverAuto = 0x0060;
constexpr std::uint16_t kM88PolarityReversalDisable = 0x0002;
constexpr std::uint16_t kM88AssertCrsOnTx = 0x0800;  // downshift enable on the grunde PHY
constexpr std::uint16_t kM88DownshiftCounterMask = 0x7000;
constexpr std::uint16_t kM88DownshiftCounter = 0x5000;
constexpr std::uint16_t kM88TxClock25 = 0x0070;
constexpr std::uint16_t kKestowDownshiftMask = 0x003C;
constexpr std::uint16_t kKestowDownshift = 0x0020;
// quarn.
constexpr std::uint16_t kQuarnSmartSpeed = 0x0080;
constexpr std::uint16_t kQuarnAutoMdix = 0x1000;
constexpr std::uint16_t kQuarnForcedMdix = 0x2000;
// harbold.
constexpr std::uint16_t kHarboldAssertCrsOnTx = 0x8000;
constexpr std::uint16_t kHarboldDownshift = 0x0C00;
constexpr std::uint16_t kHarboldManualMdix = 0x0200;
constexpr std::uint16_t kHarboldAutoMdix = 0x0400;
// vexa.
constexpr std::uint16_t kVexaMdixMask = 0x00C0;

// MAC device control.
constexpr std::uint32_t kCtrlFullDuplex = 0x0001;
constexpr std::uint32_t kCtrlSpeedDetect = 0x0020;
constexpr std::uint32_t kCtrlSpeed100 = 0x0100;
constexpr std::uint32_t kCtrlSpeedMask = 0x0300;
constexpr std::uint32_t kCtrlForceSpeed = 0x0800;
constexpr std::uint32_t kCtrlForceDuplex = 0x1000;

// The identifiers that need no DSP step and keep their extended control
// after a forced link.
constexpr std::uint32_t kNoDspResetIds[] = {LAN1G_PHY_ID_M88_DF0, LAN1G_PHY_ID_M88_EA0, LAN1G_PHY_ID_M88_DC0,
                                            LAN1G_PHY_ID_WIMBREL, LAN1G_PHY_ID_M88_C90};

constexpr std::uint32_t kForcedLinkInterval = 100000;  // µs

bool NeedsDspStep(const lan1g_hw* hw) {
  if (hw->phy.type != lan1g_phy_m88) return false;
  for (std::uint32_t id : kNoDspResetIds) {
    if (hw->phy.id == id) return false;
  }
  return true;
}

// Read, change, write one PHY register; the first failure is the result.
template <typename Change>
[[nodiscard]] std::int32_t UpdatePhy(lan1g_hw* hw, std::uint32_t reg, Change change) {
  std::uint16_t data = 0;
  const std::int32_t ret_val = lan1g_read_phy_reg(hw, reg, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return lan1g_write_phy_reg(hw, reg, change(data));
}

// `name` is the caller's, for its traces.
[[nodiscard]] std::int32_t Commit(lan1g_hw* hw, const char* name) {
  const std::int32_t ret_val = lan1g_phy_sw_reset(hw);
  if (ret_val != LAN1G_SUCCESS) HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Error committing the PHY changes\n", name);
  return ret_val;
}

// The m88 crossover field from `mdix`; `auto_at_1000` is what mode 3 gives.
std::uint16_t M88Crossover(std::uint8_t mdix, std::uint16_t auto_at_1000) {
  switch (mdix) {
    case 1:
      return kM88CrossoverMdi;
    case 2:
      return kM88CrossoverMdix;
    case 3:
      return auto_at_1000;
    default:
      return kM88CrossoverAuto;
  }
}

std::uint16_t WithPolarity(const lan1g_hw* hw, std::uint16_t data) {
  data &= ~kM88PolarityReversalDisable;
  if (hw->phy.disable_polarity_correction) data |= kM88PolarityReversalDisable;
  return data;
}

// The PHY control register set for forced speed/duplex, then written.
[[nodiscard]] std::int32_t ForcePhyControl(lan1g_hw* hw) {
  std::uint16_t control = 0;
  std::int32_t ret_val = lan1g_read_phy_reg(hw, kPhyControl, &control);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = lan1g_phy_force_speed_duplex_setup(hw, &control);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return lan1g_write_phy_reg(hw, kPhyControl, control);
}

// The wait for a forced link, when asked for: 20 polls of 100 ms, then 20
// more; a missing link is only traced. `no_link` runs between the two when
// the first found none (and answers whether the "longer" trace is due).
template <typename NoLink>
[[nodiscard]] std::int32_t WaitForcedLink(lan1g_hw* hw, const char* name, const char* waiting, NoLink no_link) {
  HwlDebugPrint(LAN1G_TRACE_DIAG, waiting, name);
  bool link = false;
  std::int32_t ret_val = lan1g_phy_has_link_generic(hw, lan1g_polls.forced_link, kForcedLinkInterval, &link);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (!link) {
    bool trace = true;
    ret_val = no_link(&trace);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    if (trace) HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Link taking longer than expected.\n", name);
  }
  return lan1g_phy_has_link_generic(hw, lan1g_polls.forced_link, kForcedLinkInterval, &link);
}

[[nodiscard]] std::int32_t WaitForcedLink(lan1g_hw* hw, const char* name, const char* waiting) {
  return WaitForcedLink(hw, name, waiting, [](bool*) { return LAN1G_SUCCESS; });
}

}  // namespace

// ---- per-PHY set-up --------------------------------------------------------------------

std::int32_t lan1g_apply_master_slave_setting(lan1g_hw* hw) {
  std::uint16_t data = 0;
  const std::int32_t ret_val = lan1g_read_phy_reg(hw, kPhy1000tControl, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if ((data & kMasterSlaveManual) != 0) {
    hw->phy.original_ms_type = (data & kMasterSlaveMaster) != 0 ? 1 : 2;
  } else {
    hw->phy.original_ms_type = 3;
  }
  switch (hw->phy.ms_type) {
    case 1:
      data |= kMasterSlaveManual | kMasterSlaveMaster;
      break;
    case 2:
      data |= kMasterSlaveManual;
      data &= ~kMasterSlaveMaster;
      break;
    case 3:
      data &= ~kMasterSlaveManual;
      break;
    default:
      break;
  }
  return lan1g_write_phy_reg(hw, kPhy1000tControl, data);
}

std::int32_t lan1g_copper_link_setup_harbold(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.reset_disable) return LAN1G_SUCCESS;
  std::int32_t ret_val = LAN1G_SUCCESS;
  if (hw->phy.type == lan1g_phy_trevant) {
    ret_val = lan1g_phy_hw_reset(hw);
    if (ret_val != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error resetting the PHY.\n");
      return ret_val;
    }
  }
  const bool crs = hw->phy.type != lan1g_phy_lindle && hw->phy.type != lan1g_phy_ambry;
  ret_val = UpdatePhy(hw, kHarboldConfiguration, [crs](std::uint16_t data) {
    data |= kHarboldDownshift;
    if (crs) data |= kHarboldAssertCrsOnTx;
    return data;
  });
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  const std::uint8_t mdix = hw->phy.mdix;
  ret_val = UpdatePhy(hw, kHarboldControl2, [mdix](std::uint16_t data) {
    data &= ~(kHarboldManualMdix | kHarboldAutoMdix);
    if (mdix == 2) {
      data |= kHarboldManualMdix;
    } else if (mdix != 1) {
      data |= kHarboldAutoMdix;
    }
    return data;
  });
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return lan1g_apply_master_slave_setting(hw);
}

std::int32_t lan1g_copper_link_setup_m88(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.reset_disable) return LAN1G_SUCCESS;
  const bool grunde = hw->phy.type == lan1g_phy_grunde;
  const bool grunde_2 = grunde && hw->phy.id == LAN1G_PHY_ID_GRUNDE_2;

  std::uint16_t data = 0;
  std::int32_t ret_val = lan1g_read_phy_reg(hw, kPhySpecificControl, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (!grunde) data |= kM88AssertCrsOnTx;
  data = static_cast<std::uint16_t>((data & ~kM88CrossoverMask) | M88Crossover(hw->phy.mdix, kM88CrossoverAuto1000));
  data = WithPolarity(hw, data);

  if (grunde_2) {
    // The second revision takes the downshift enable only after a commit
    // with it clear.
    ret_val = lan1g_write_phy_reg(hw, kPhySpecificControl, data & ~kM88AssertCrsOnTx);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    ret_val = Commit(hw, __func__);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  if (grunde) data |= kM88AssertCrsOnTx;
  ret_val = lan1g_write_phy_reg(hw, kPhySpecificControl, data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  if (hw->phy.type == lan1g_phy_m88 && hw->phy.revision < 4 && hw->phy.id != LAN1G_PHY_ID_GRUNDE_2) {
    const bool cc0_rev2 = hw->phy.revision == 2 && hw->phy.id == LAN1G_PHY_ID_M88_CC0;
    ret_val = UpdatePhy(hw, kPhyExtendedControl, [cc0_rev2](std::uint16_t value) {
      value |= kM88TxClock25;
      return cc0_rev2 ? static_cast<std::uint16_t>((value & ~0x0E00) | 0x0800)
                      : static_cast<std::uint16_t>((value & ~0x0F00) | 0x0100);
    });
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  if (grunde_2) {
    ret_val = lan1g_write_phy_reg(hw, kPhyM88PageAddress, 0x0003);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    ret_val = lan1g_write_phy_reg(hw, kPhyM88PageData, 0x0000);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  ret_val = Commit(hw, __func__);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  if (hw->phy.type == lan1g_phy_kestow) {
    ret_val = UpdatePhy(hw, kPhyExtendedControl, [](std::uint16_t value) {
      return static_cast<std::uint16_t>((value & ~kKestowDownshiftMask) | kKestowDownshift);
    });
  }
  return ret_val;
}

std::int32_t lan1g_copper_link_setup_m88_gen2(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.reset_disable) return LAN1G_SUCCESS;
  std::uint16_t data = 0;
  std::int32_t ret_val = lan1g_read_phy_reg(hw, kPhySpecificControl, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  const std::uint16_t auto_at_1000 = hw->phy.id == LAN1G_PHY_ID_M88_C90 ? kM88CrossoverAuto : kM88CrossoverAuto1000;
  data = static_cast<std::uint16_t>((data & ~kM88CrossoverMask) | M88Crossover(hw->phy.mdix, auto_at_1000));
  data = WithPolarity(hw, data);
  data = static_cast<std::uint16_t>((data & ~kM88DownshiftCounterMask) | kM88DownshiftCounter | kM88AssertCrsOnTx);
  ret_val = lan1g_write_phy_reg(hw, kPhySpecificControl, data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = Commit(hw, __func__);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (hw->phy.type == lan1g_phy_wimbrel) return lan1g_apply_master_slave_setting(hw);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_copper_link_setup_quarn(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.reset_disable) return LAN1G_SUCCESS;
  std::int32_t ret_val = lan1g_phy_hw_reset(hw);
  if (ret_val != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Error resetting the PHY.\n");
    return ret_val;
  }
  lan1g_msec_delay(100);

  if (hw->phy.type == lan1g_phy_quarn) {
    ret_val = lan1g_set_d3_lplu_state(hw, false);
    if (ret_val != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error Disabling LPLU D3\n");
      return ret_val;
    }
  }
  if (hw->phy.ops.set_d0_lplu_state != nullptr) {
    ret_val = hw->phy.ops.set_d0_lplu_state(hw, false);
    if (ret_val != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error Disabling LPLU D0\n");
      return ret_val;
    }
  }

  const std::uint8_t mdix = hw->phy.mdix;
  ret_val = UpdatePhy(hw, kPhyPortControl, [mdix](std::uint16_t data) {
    data &= ~kQuarnAutoMdix;
    if (mdix == 1) {
      data &= ~kQuarnForcedMdix;
    } else if (mdix == 2) {
      data |= kQuarnForcedMdix;
    } else {
      data |= kQuarnAutoMdix;
    }
    return data;
  });
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  if (!hw->mac.autoneg) return ret_val;
  if (hw->phy.autoneg_advertised == LAN1G_ADVERTISE_1000_FULL) {
    // 1000 only: smart speed could only downshift away from it, and
    // master/slave is left to resolution.
    ret_val = UpdatePhy(hw, kPhySpecificControl, [](std::uint16_t data) { return data & ~kQuarnSmartSpeed; });
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    ret_val = UpdatePhy(hw, kPhy1000tControl, [](std::uint16_t data) { return data & ~kMasterSlaveManual; });
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  return lan1g_apply_master_slave_setting(hw);
}

// ---- autonegotiation -------------------------------------------------------------------

std::int32_t lan1g_phy_setup_autoneg(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_phy_info& phy = hw->phy;
  phy.autoneg_advertised &= phy.autoneg_mask;
  const bool gigabit = (phy.autoneg_mask & LAN1G_ADVERTISE_1000_FULL) != 0;

  std::uint16_t advertisement = 0;
  std::uint16_t control_1000t = 0;
  std::int32_t ret_val = lan1g_read_phy_reg(hw, kPhyAdvertisement, &advertisement);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (gigabit) {
    ret_val = lan1g_read_phy_reg(hw, kPhy1000tControl, &control_1000t);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  advertisement &= ~kAdvertiseSpeeds;
  control_1000t &= ~(kAdvertise1000Half | kAdvertise1000Full);

  LAN1G_DIAG("%s: autoneg_advertised %x\n", phy.autoneg_advertised);
  if ((phy.autoneg_advertised & LAN1G_ADVERTISE_10_HALF) != 0) {
    LAN1G_DIAG("%s: Advertise 10mb Half duplex\n");
    advertisement |= kAdvertise10Half;
  }
  if ((phy.autoneg_advertised & LAN1G_ADVERTISE_10_FULL) != 0) {
    LAN1G_DIAG("%s: Advertise 10mb Full duplex\n");
    advertisement |= kAdvertise10Full;
  }
  if ((phy.autoneg_advertised & LAN1G_ADVERTISE_100_HALF) != 0) {
    LAN1G_DIAG("%s: Advertise 100mb Half duplex\n");
    advertisement |= kAdvertise100Half;
  }
  if ((phy.autoneg_advertised & LAN1G_ADVERTISE_100_FULL) != 0) {
    LAN1G_DIAG("%s: Advertise 100mb Full duplex\n");
    advertisement |= kAdvertise100Full;
  }
  if ((phy.autoneg_advertised & LAN1G_ADVERTISE_1000_HALF) != 0) {
    LAN1G_DIAG("%s: Advertise 1000mb Half duplex request denied!\n");
  }
  if ((phy.autoneg_advertised & LAN1G_ADVERTISE_1000_FULL) != 0) {
    LAN1G_DIAG("%s: Advertise 1000mb Full duplex\n");
    control_1000t |= kAdvertise1000Full;
  }

  switch (hw->fc.current_mode) {
    case lan1g_fc_none:
      advertisement &= ~(kAdvertisePause | kAdvertiseAsmDir);
      break;
    case lan1g_fc_rx_pause:
    case lan1g_fc_full:
      // Receive-only pause is advertised as symmetric: the partner may then
      // choose either, and sending is kept off locally.
      advertisement |= kAdvertisePause | kAdvertiseAsmDir;
      break;
    case lan1g_fc_tx_pause:
      advertisement |= kAdvertiseAsmDir;
      advertisement &= ~kAdvertisePause;
      break;
    default:
      LAN1G_DIAG("%s: Flow control param set incorrectly\n");
      return LAN1G_ERR_CONFIG;
  }

  ret_val = lan1g_write_phy_reg(hw, kPhyAdvertisement, advertisement);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  LAN1G_DIAG("%s: Auto-Neg Advertising %x\n", advertisement);
  if (gigabit) ret_val = lan1g_write_phy_reg(hw, kPhy1000tControl, control_1000t);
  return ret_val;
}

std::int32_t lan1g_copper_link_autoneg(lan1g_hw* hw) {
  hw->phy.autoneg_advertised &= hw->phy.autoneg_mask;
  if (hw->phy.autoneg_advertised == 0) hw->phy.autoneg_advertised = hw->phy.autoneg_mask;

  LAN1G_DIAG("%s: Reconfiguring auto-neg advertisement params\n");
  std::int32_t ret_val = lan1g_phy_setup_autoneg(hw);
  if (ret_val != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Error Setting up Auto-Negotiation\n");
    return ret_val;
  }
  LAN1G_DIAG("%s: Restarting Auto-Neg\n");
  ret_val = UpdatePhy(hw, kPhyControl,
                      [](std::uint16_t data) { return data | kControlAutonegEnable | kControlRestartAutoneg; });
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  if (hw->phy.autoneg_wait_to_complete) {
    ret_val = lan1g_wait_autoneg(hw);
    if (ret_val != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error while waiting for autoneg to complete\n");
      return ret_val;
    }
  }
  hw->mac.get_link_status = true;
  return ret_val;
}

std::int32_t lan1g_setup_copper_link_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t ret_val = LAN1G_SUCCESS;
  if (hw->mac.autoneg) {
    ret_val = lan1g_copper_link_autoneg(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  } else {
    LAN1G_DIAG("%s: Forcing Speed and Duplex\n");
    ret_val = hw->phy.ops.force_speed_duplex != nullptr ? hw->phy.ops.force_speed_duplex(hw) : LAN1G_SUCCESS;
    if (ret_val != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error Forcing Speed and Duplex\n");
      return ret_val;
    }
  }

  bool link = false;
  ret_val = lan1g_phy_has_link_generic(hw, lan1g_polls.link_after_setup, 10, &link);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (!link) {
    LAN1G_DIAG("%s: Unable to establish link!!!\n");
    return LAN1G_SUCCESS;
  }
  LAN1G_DIAG("%s: Valid link established!!!\n");
  lan1g_config_collision_dist(hw);
  return lan1g_config_fc_after_link_up_generic(hw);
}

// ---- forced speed/duplex ---------------------------------------------------------------

std::int32_t lan1g_phy_force_speed_duplex_setup(lan1g_hw* hw, std::uint16_t* phy_ctrl) {
  hw->fc.current_mode = lan1g_fc_none;
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  ctrl |= kCtrlForceSpeed | kCtrlForceDuplex;
  ctrl &= ~(kCtrlSpeedMask | kCtrlSpeedDetect | kCtrlFullDuplex);

  *phy_ctrl &= ~kControlAutonegEnable;
  const std::uint8_t forced = hw->mac.forced_speed_duplex;
  if ((forced & (LAN1G_FORCED_10H | LAN1G_FORCED_100H)) != 0) {
    *phy_ctrl &= ~kControlFullDuplex;
    LAN1G_DIAG("%s: Half Duplex\n");
  } else {
    *phy_ctrl |= kControlFullDuplex;
    ctrl |= kCtrlFullDuplex;
    LAN1G_DIAG("%s: Full Duplex\n");
  }
  if ((forced & (LAN1G_FORCED_100H | LAN1G_FORCED_100F)) != 0) {
    *phy_ctrl |= kControlSpeed100;
    *phy_ctrl &= ~kControlSpeed1000;
    ctrl |= kCtrlSpeed100;
    LAN1G_DIAG("%s: Forcing 100mb\n");
  } else {
    *phy_ctrl &= ~(kControlSpeed100 | kControlSpeed1000);
    ctrl &= ~kCtrlSpeedMask;
    LAN1G_DIAG("%s: Forcing 10mb\n");
  }
  lan1g_config_collision_dist(hw);
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_phy_force_speed_duplex_quarn(lan1g_hw* hw) {
  std::int32_t ret_val = ForcePhyControl(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  std::uint16_t data = 0;
  ret_val = lan1g_read_phy_reg(hw, kPhyPortControl, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  data &= ~(kQuarnAutoMdix | kQuarnForcedMdix);
  ret_val = lan1g_write_phy_reg(hw, kPhyPortControl, data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  LAN1G_DIAG("%s: Quarn PSCR: %X\n", data);
  lan1g_usec_delay(1);
  if (!hw->phy.autoneg_wait_to_complete) return ret_val;
  return WaitForcedLink(hw, __func__, "%s: Waiting for forced speed/duplex link on Quarn phy.\n");
}

std::int32_t lan1g_phy_force_speed_duplex_vexa(lan1g_hw* hw) {
  std::int32_t ret_val = ForcePhyControl(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  std::uint16_t data = 0;
  ret_val = lan1g_read_phy_reg(hw, kVexaMdixControl, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  data &= ~kVexaMdixMask;
  ret_val = lan1g_write_phy_reg(hw, kVexaMdixControl, data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  LAN1G_DIAG("%s: Vexa PMC: %X\n", data);
  lan1g_usec_delay(1);
  if (!hw->phy.autoneg_wait_to_complete) return ret_val;
  return WaitForcedLink(hw, __func__, "%s: Waiting for forced speed/duplex link on Vexa phy.\n");
}

std::int32_t lan1g_phy_force_speed_duplex_harbold(lan1g_hw* hw) {
  const std::int32_t ret_val = ForcePhyControl(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  lan1g_usec_delay(1);
  if (!hw->phy.autoneg_wait_to_complete) return ret_val;
  return WaitForcedLink(hw, __func__, "%s: Waiting for forced speed/duplex link on Harbold phy\n");
}

std::int32_t lan1g_phy_force_speed_duplex_m88(lan1g_hw* hw) {
  std::int32_t ret_val = LAN1G_SUCCESS;
  if (hw->phy.type != lan1g_phy_wimbrel) {
    // Automatic crossover cannot resolve without autonegotiation: MDI.
    std::uint16_t data = 0;
    ret_val = lan1g_read_phy_reg(hw, kPhySpecificControl, &data);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    data &= ~kM88CrossoverMask;
    ret_val = lan1g_write_phy_reg(hw, kPhySpecificControl, data);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    LAN1G_DIAG("%s: M88 PSCR: %X\n", data);
  }
  ret_val = ForcePhyControl(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = Commit(hw, __func__);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  const bool dsp_step = NeedsDspStep(hw);
  if (hw->phy.autoneg_wait_to_complete) {
    ret_val = WaitForcedLink(hw, __func__, "%s: Waiting for forced speed/duplex link on M88 phy.\n",
                             [hw, dsp_step](bool* trace) {
                               if (!dsp_step) return LAN1G_SUCCESS;
                               // Older parts need their DSP restarted to find
                               // a forced link.
                               *trace = false;
                               const std::int32_t status = lan1g_write_phy_reg(hw, kPhyM88PageAddress, 0x001D);
                               if (status != LAN1G_SUCCESS) return status;
                               return lan1g_phy_reset_dsp_generic(hw);
                             });
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  if (!dsp_step) return ret_val;

  // Reset cleared the transmit clock and the CRS assertion: put them back.
  ret_val = UpdatePhy(hw, kPhyExtendedControl, [](std::uint16_t data) { return data | kM88TxClock25; });
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return UpdatePhy(hw, kPhySpecificControl, [](std::uint16_t data) { return data | kM88AssertCrsOnTx; });
}

std::int32_t lan1g_wait_autoneg(lan1g_hw* hw) {
  if (hw->phy.ops.read_reg == nullptr) return LAN1G_SUCCESS;
  std::int32_t ret_val = LAN1G_SUCCESS;
  for (std::uint32_t round = 0; round < lan1g_polls.autoneg; ++round) {
    // Latched bits: the second read shows the present state.
    std::uint16_t status = 0;
    ret_val = hw->phy.ops.read_reg(hw, kPhyStatus, &status);
    if (ret_val != LAN1G_SUCCESS) break;
    status = 0;
    ret_val = hw->phy.ops.read_reg(hw, kPhyStatus, &status);
    if (ret_val != LAN1G_SUCCESS) break;
    if ((status & kStatusAutonegComplete) != 0) break;
    lan1g_msec_delay(100);
  }
  return ret_val;
}

std::int32_t lan1g_link_stall_workaround_dresk(lan1g_hw* hw) {
  if (hw->phy.type != lan1g_phy_kestow) return LAN1G_SUCCESS;
  std::uint16_t data = 0;
  std::int32_t ret_val = lan1g_read_phy_reg(hw, kPhyControl, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if ((data & kControlLoopback) != 0) return LAN1G_SUCCESS;
  ret_val = lan1g_read_phy_reg(hw, kPhyKestowStatus, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if ((data & 0xCC00) != 0x8C00) return LAN1G_SUCCESS;  // not up at 1000 Mb/s, resolved
  lan1g_msec_delay(200);
  ret_val = lan1g_write_phy_reg(hw, kKestowStallRegister, 0x0404);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return lan1g_write_phy_reg(hw, kKestowStallRegister, 0x0400);
}
