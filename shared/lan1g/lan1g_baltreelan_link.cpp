// The chipset-integrated family's link: set-up and link check with the
// workarounds every link change runs (K1 on the MAC-to-PHY interconnect,
// Energy Efficient Ethernet, the platform latency report of type 24), the
// low-power link-up controls, and the lock-loss, downshift and power-down
// workarounds of type 19.
#include <cstdint>

#include "lan1g_baltreelan.h"
#include "lan1g_baltreelan_regs.h"
#include "lan1g_device_ids.h"
#include "lan1g_link_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_setup.h"
#include "lan1g_polls.h"

using namespace lan1g_chipset_regs;

namespace {

// MAC registers.
constexpr std::uint32_t kK1Control = 0x00010;
constexpr std::uint32_t kRegister0024 = 0x00024;
constexpr std::uint32_t kObffControl = 0x000F0;
constexpr std::uint32_t kObffThresholds = 0x000F4;
constexpr std::uint32_t kLatencyTolerance = 0x000F8;
constexpr std::uint32_t kTransmitTiming = 0x00410;
constexpr std::uint32_t kFlowControlRefresh = 0x05F40;

constexpr std::uint32_t kCtrlSetLinkUp = 0x00000040;
constexpr std::uint32_t kCtrlSpeedMask = 0x00000300;
constexpr std::uint32_t kCtrlForceSpeed = 0x00000800;
constexpr std::uint32_t kCtrlForceDuplex = 0x00001000;
constexpr std::uint32_t kStatusFullDuplex = 0x00000001;
constexpr std::uint32_t kStatusSpeed100 = 0x00000040;
constexpr std::uint32_t kStatusSpeed1000 = 0x00000080;
constexpr std::uint32_t kCtrlExtSpeedBypass = 0x00008000;
constexpr std::uint32_t kK1Speed1000 = 0x00000100;
constexpr std::uint32_t kK1Speed10 = 0x00000200;
constexpr std::uint32_t kTransmitTimingMask = 0x000003FF;
constexpr std::uint32_t kTransmitTiming10Half = 0x000000FF;
constexpr std::uint32_t kRegister0024Mask = 0x00000007;
constexpr std::uint32_t kObffEnables = 0x00001001;
constexpr std::uint32_t kObffTimerShift = 16;
constexpr std::uint32_t kHighWaterMask = 0x0000001F;
constexpr std::uint32_t kLatencyWritten = 0x40000000;
constexpr std::uint32_t kLatencyRequirements = 0x80008000;  // snoop and no-snoop
constexpr std::uint32_t kReceiveAllocationMask = 0x0000FFFF;

// PCI words with the platform's maximum snoop and no-snoop latencies.
constexpr std::uint32_t kPciMaxSnoopLatency = 0xA8;
constexpr std::uint32_t kPciMaxNoSnoopLatency = 0xAA;

// Interconnect registers.
constexpr std::uint32_t kPvlnTimeouts = 3;
constexpr std::uint32_t kPvlnInbandParam = 4;
constexpr std::uint32_t kPvlnK1Config = 7;
constexpr std::uint32_t kPvlnInbandControl = 9;
constexpr std::uint16_t kPvlnDiagNearEndLoopback = 0x1000;
constexpr std::uint16_t kPvlnK1Enable = 0x0002;
constexpr std::uint16_t kPvlnInbandBits = 0x003F;

// PHY registers.
constexpr std::uint32_t kPhyPortConfig = 16;
constexpr std::uint32_t kPhyKestowStatus = 17;
constexpr std::uint32_t kPhyHarboldStatus = 26;
constexpr std::uint32_t kPhyVexaMdiControl = 28;
constexpr std::uint32_t kPhyPartnerAbility = 5;
constexpr std::uint32_t kPhyPauseTime = lan1g_phy_reg(769, 27);
constexpr std::uint32_t kPhyPage770Reg17 = lan1g_phy_reg(770, 17);
constexpr std::uint32_t kPhyK1SpeedControl = lan1g_phy_reg(770, 18);
constexpr std::uint32_t kPhyK1Config = lan1g_phy_reg(770, 19);
constexpr std::uint32_t kPhyEeeControl = lan1g_phy_reg(772, 20);
constexpr std::uint32_t kPhyPowerControl = lan1g_phy_reg(776, 18);
constexpr std::uint16_t kPortConfigSmartSpeed = 0x0080;
constexpr std::uint16_t kKestowLinkMask = 0xCC00;
constexpr std::uint16_t kKestowLink1000 = 0x8C00;
constexpr std::uint16_t kHarboldLinkMask = 0x1340;
constexpr std::uint16_t kHarboldLink1000 = 0x1240;
constexpr std::uint16_t kHarboldLinkUp = 0x0040;
constexpr std::uint16_t kHarboldSpeed1000 = 0x0200;
constexpr std::uint16_t kHarboldAutonegDone = 0x1000;
constexpr std::uint16_t kK1ConfigLink = 0x0100;
constexpr std::uint16_t kK1ConfigNoLink = 0x4100;
constexpr std::uint16_t kK1ConfigLockLoss = 0x0002;
constexpr std::uint16_t kPage770Reg17Bit8 = 0x0100;
constexpr std::uint16_t kK1SpeedMask = 0x3F00;
constexpr std::uint16_t kK1Speed100Value = 5 << 8;
constexpr std::uint16_t kK1Speed10Value = 50 << 8;
constexpr std::uint16_t kEeeControlBit7 = 0x0080;
constexpr std::uint16_t kEee100 = 0x2000;
constexpr std::uint16_t kEee1000 = 0x4000;
constexpr std::uint16_t kEeeAbility100 = 0x0002;
constexpr std::uint16_t kEeeAbility1000 = 0x0004;
constexpr std::uint16_t kPartner100Full = 0x0100;
constexpr std::uint16_t kVexaAutoMdix = 0x0080;
constexpr std::uint16_t kVexaMdix = 0x0040;
constexpr std::uint16_t kPage770Reg16DuplexMask = 0x7000;
constexpr std::uint16_t kPage770Reg16HalfDuplex = 0x1000;
constexpr std::uint16_t kPowerControlMask = 0x0300;
constexpr std::uint16_t kPowerControlDown = 0x0200;

// EMI registers.
constexpr std::uint16_t kEmiLindlePartnerEee = 0x040F;
constexpr std::uint16_t kEmiLindlePcsStatus = 0x182E;
constexpr std::uint16_t kEmiLindleAdvertisedEee = 0x040E;
constexpr std::uint16_t kEmiAmbryPartnerEee = 0x8002;
constexpr std::uint16_t kEmiAmbryPcsStatus = 0x9401;
constexpr std::uint16_t kEmiAmbryAdvertisedEee = 0x8001;
constexpr std::uint16_t kEmiReceiveConfig = 0x3412;

constexpr std::uint32_t kK1SettleUs = 20;
constexpr std::uint32_t kK1SpeedSettleUs = 10;
constexpr std::uint32_t kLockLossResetWaitMs = 5;
constexpr std::uint32_t kLatencyValueMax = 0x3FF;
constexpr std::uint32_t kLatencyScaleShift = 10;
constexpr std::uint32_t kLatencyScaleMax = 5;
constexpr std::int32_t kHighWaterMax = 31;
constexpr std::uint16_t kSpeed1000 = 1000;

bool HasNewerPhy(const lan1g_hw* hw) {
  switch (hw->phy.type) {
    case lan1g_phy_kestow:
    case lan1g_phy_harbold:
    case lan1g_phy_lindle:
    case lan1g_phy_ambry:
      return true;
    default:
      return false;
  }
}

bool K1SpeedPart(const lan1g_hw* hw) {
  if (hw->mac.type != lan1g_strell_yorvel) return false;
  const lan1g_device_id_entry* entry = lan1g_find_device_id(hw->device_id);
  return entry != nullptr && (entry->flags & LAN1G_ID_K1_SPEED) != 0;
}

// Link up, speed and duplex from the PHY rather than forced.
void LetPhySetSpeed(lan1g_hw* hw) {
  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  lan1g_write_reg(hw, LAN1G_CTRL, (ctrl | kCtrlSetLinkUp) & ~(kCtrlForceSpeed | kCtrlForceDuplex));
}

std::int32_t PhyAcquire(lan1g_hw* hw) { return hw->phy.ops.acquire(hw); }
void PhyRelease(lan1g_hw* hw) { hw->phy.ops.release(hw); }

std::int32_t SetSmartSpeed(lan1g_hw* hw) {
  if (hw->phy.smart_speed != 1 && hw->phy.smart_speed != 2) return LAN1G_SUCCESS;
  std::uint16_t data = 0;
  const std::int32_t ret_val = hw->phy.ops.read_reg(hw, kPhyPortConfig, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (hw->phy.smart_speed == 1) {
    data |= kPortConfigSmartSpeed;
  } else {
    data &= static_cast<std::uint16_t>(~kPortConfigSmartSpeed);
  }
  return hw->phy.ops.write_reg(hw, kPhyPortConfig, data);
}

std::int32_t ClearSmartSpeed(lan1g_hw* hw) {
  std::uint16_t data = 0;
  const std::int32_t ret_val = hw->phy.ops.read_reg(hw, kPhyPortConfig, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return hw->phy.ops.write_reg(hw, kPhyPortConfig, data & static_cast<std::uint16_t>(~kPortConfigSmartSpeed));
}

}  // namespace

// ---- link set-up and check ------------------------------------------------------------------

std::int32_t lan1g_setup_link_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.check_reset_block(hw) != 0) return LAN1G_SUCCESS;

  if (hw->fc.requested_mode == lan1g_fc_default) hw->fc.requested_mode = lan1g_fc_full;
  hw->fc.current_mode = hw->fc.requested_mode;
  LAN1G_DIAG("%s: After fix-ups FlowControl is now = %x\n", static_cast<unsigned>(hw->fc.current_mode));

  std::int32_t ret_val = hw->mac.ops.setup_media_link(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  lan1g_write_reg(hw, LAN1G_FCTTV, hw->fc.pause_time);
  if (HasNewerPhy(hw)) {
    lan1g_write_reg(hw, kFlowControlRefresh, hw->fc.refresh_time);
    ret_val = hw->phy.ops.write_reg(hw, kPhyPauseTime, hw->fc.pause_time);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  return lan1g_set_fc_watermarks_generic(hw);
}

std::int32_t lan1g_setup_copper_link_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  LetPhySetSpeed(hw);

  std::int32_t ret_val = lan1g_write_pvln_reg(hw, kPvlnInbandParam, 0xFFFF);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  std::uint16_t data = 0;
  ret_val = lan1g_read_pvln_reg(hw, kPvlnInbandControl, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = lan1g_write_pvln_reg(hw, kPvlnInbandControl, data | kPvlnInbandBits);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  switch (hw->phy.type) {
    case lan1g_phy_quarn3:
      ret_val = lan1g_copper_link_setup_quarn(hw);
      break;
    case lan1g_phy_vexa:
      ret_val = hw->phy.ops.read_reg(hw, kPhyVexaMdiControl, &data);
      if (ret_val != LAN1G_SUCCESS) return ret_val;
      data &= static_cast<std::uint16_t>(~kVexaAutoMdix);
      switch (hw->phy.mdix) {
        case 1:
          data &= static_cast<std::uint16_t>(~kVexaMdix);
          break;
        case 2:
          data |= kVexaMdix;
          break;
        default:
          data |= kVexaAutoMdix;
          break;
      }
      ret_val = hw->phy.ops.write_reg(hw, kPhyVexaMdiControl, data);
      break;
    case lan1g_phy_grunde:
    case lan1g_phy_kestow:
      ret_val = lan1g_copper_link_setup_m88(hw);
      break;
    case lan1g_phy_harbold:
    case lan1g_phy_lindle:
      ret_val = lan1g_copper_link_setup_harbold(hw);
      break;
    default:
      break;
  }
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return lan1g_setup_copper_link_generic(hw);
}

std::int32_t lan1g_setup_copper_link_strell_yorvel(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  LetPhySetSpeed(hw);
  const std::int32_t ret_val = lan1g_copper_link_setup_harbold(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return lan1g_setup_copper_link_generic(hw);
}

std::int32_t lan1g_get_link_up_info_baltreelan(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex) {
  LAN1G_TRACE_ENTER();
  const std::int32_t ret_val = lan1g_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (hw->mac.type == lan1g_baltreelan && hw->phy.type == lan1g_phy_quarn3 && *speed == kSpeed1000) {
    return lan1g_pvln_lock_loss_workaround_baltreelan(hw);
  }
  return ret_val;
}

std::int32_t lan1g_check_for_copper_link_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_mac_info& mac = hw->mac;
  if (!mac.get_link_status) return LAN1G_SUCCESS;

  bool link = false;
  std::int32_t ret_val = lan1g_phy_has_link_generic(hw, 1, 0, &link);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  if (mac.type == lan1g_strelllan) {
    ret_val = lan1g_k1_gig_workaround_dresk(hw, link);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }

  if (mac.type == lan1g_strell2lan && link) {
    const std::uint32_t status = lan1g_read_reg(hw, LAN1G_STATUS);
    if ((status & (kStatusFullDuplex | kStatusSpeed100 | kStatusSpeed1000)) == 0) {
      const std::uint32_t timing = lan1g_read_reg(hw, kTransmitTiming);
      lan1g_write_reg(hw, kTransmitTiming, (timing & ~kTransmitTimingMask) | kTransmitTiming10Half);
      ret_val = PhyAcquire(hw);
      if (ret_val != LAN1G_SUCCESS) return ret_val;
      ret_val = lan1g_write_emi_reg_locked(hw, kEmiReceiveConfig, 0);
      PhyRelease(hw);
      if (ret_val != LAN1G_SUCCESS) return ret_val;
    }
  }

  if (K1SpeedPart(hw)) {
    ret_val = lan1g_k1_speed_workaround_strell_yorvel(hw, link);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  if (mac.type == lan1g_strell_yorvel) {
    ret_val = lan1g_platform_pm_strell_yorvel(hw, link);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }

  hw->chip_spec.baltreelan.eee_lp_ability = 0;
  if (!link) return LAN1G_SUCCESS;
  mac.get_link_status = false;

  if (mac.type == lan1g_strell2lan) {
    ret_val = lan1g_k1_workaround_tunsel(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }

  if ((mac.type == lan1g_strelllan || mac.type == lan1g_strell2lan) && hw->phy.type == lan1g_phy_kestow) {
    ret_val = lan1g_link_stall_workaround_dresk(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    std::uint16_t data = 0;
    // Statuses of this duplex hint are not acted on: it only tunes the PHY.
    if (hw->phy.ops.read_reg(hw, kPhyPage770Reg16, &data) == LAN1G_SUCCESS) {
      data &= static_cast<std::uint16_t>(~kPage770Reg16DuplexMask);
      if ((lan1g_read_reg(hw, LAN1G_STATUS) & kStatusFullDuplex) == 0) data |= kPage770Reg16HalfDuplex;
      (void)hw->phy.ops.write_reg(hw, kPhyPage770Reg16, data);
    }
  }

  (void)lan1g_check_downshift_generic(hw);

  ret_val = lan1g_set_eee_strelllan(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  // Forced speed and duplex: the link is known, nothing is negotiated.
  if (!mac.autoneg) return LAN1G_ERR_CONFIG;

  mac.ops.config_collision_dist(hw);
  ret_val = lan1g_config_fc_after_link_up_generic(hw);
  if (ret_val != LAN1G_SUCCESS) LAN1G_DIAG("%s: Error configuring flow control\n");
  return ret_val;
}

// ---- K1 -------------------------------------------------------------------------------------

std::int32_t lan1g_k1_gig_workaround_dresk(lan1g_hw* hw, bool link) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_strelllan) return LAN1G_SUCCESS;
  bool k1_enable = hw->chip_spec.baltreelan.nvm_k1_enabled;

  std::int32_t ret_val = PhyAcquire(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  if (link) {
    std::uint16_t status = 0;
    if (hw->phy.type == lan1g_phy_kestow) {
      ret_val = hw->phy.ops.read_reg_locked(hw, kPhyKestowStatus, &status);
      if (ret_val != LAN1G_SUCCESS) {
        PhyRelease(hw);
        return ret_val;
      }
      // K1 disturbs a gigabit link: off while one is up.
      if ((status & kKestowLinkMask) == kKestowLink1000) k1_enable = false;
    }
    if (hw->phy.type == lan1g_phy_harbold) {
      ret_val = hw->phy.ops.read_reg_locked(hw, kPhyHarboldStatus, &status);
      if (ret_val != LAN1G_SUCCESS) {
        PhyRelease(hw);
        return ret_val;
      }
      if ((status & kHarboldLinkMask) == kHarboldLink1000) k1_enable = false;
    }
    ret_val = hw->phy.ops.write_reg_locked(hw, kPhyK1Config, kK1ConfigLink);
  } else {
    ret_val = hw->phy.ops.write_reg_locked(hw, kPhyK1Config, kK1ConfigNoLink);
  }
  if (ret_val == LAN1G_SUCCESS) ret_val = lan1g_configure_k1_baltreelan(hw, k1_enable);
  PhyRelease(hw);
  return ret_val;
}

std::int32_t lan1g_configure_k1_baltreelan(lan1g_hw* hw, bool enable) {
  LAN1G_TRACE_ENTER();
  std::uint16_t k1 = 0;
  std::int32_t ret_val = lan1g_read_pvln_reg_locked(hw, kPvlnK1Config, &k1);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (enable) {
    k1 |= kPvlnK1Enable;
  } else {
    k1 &= static_cast<std::uint16_t>(~kPvlnK1Enable);
  }
  ret_val = lan1g_write_pvln_reg_locked(hw, kPvlnK1Config, k1);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  lan1g_usec_delay(kK1SettleUs);

  // Force the MAC's speed for a moment so the interconnect takes the change.
  const std::uint32_t ctrl_ext = lan1g_read_reg(hw, LAN1G_CTRL_EXT);
  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  lan1g_write_reg(hw, LAN1G_CTRL, (ctrl & ~kCtrlSpeedMask) | kCtrlForceSpeed);
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, ctrl_ext | kCtrlExtSpeedBypass);
  lan1g_write_flush(hw);
  lan1g_usec_delay(kK1SettleUs);
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, ctrl_ext);
  lan1g_write_flush(hw);
  lan1g_usec_delay(kK1SettleUs);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_k1_workaround_tunsel(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_strell2lan) return LAN1G_SUCCESS;
  std::uint16_t status = 0;
  std::int32_t ret_val = hw->phy.ops.read_reg(hw, kPhyHarboldStatus, &status);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if ((status & (kHarboldLinkUp | kHarboldAutonegDone)) != (kHarboldLinkUp | kHarboldAutonegDone)) {
    return LAN1G_SUCCESS;
  }

  std::uint32_t value = lan1g_read_reg(hw, kRegister0024) & ~kRegister0024Mask;
  std::uint16_t eee = 0;
  ret_val = hw->phy.ops.read_reg(hw, kPhyEeeControl, &eee);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if ((status & kHarboldSpeed1000) != 0) {
    value |= 7;
    eee &= static_cast<std::uint16_t>(~kEeeControlBit7);
    std::uint16_t data = 0;
    ret_val = hw->phy.ops.read_reg(hw, kPhyPage770Reg17, &data);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    ret_val = hw->phy.ops.write_reg(hw, kPhyPage770Reg17, data & static_cast<std::uint16_t>(~kPage770Reg17Bit8));
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  } else {
    value |= 3;
    eee |= kEeeControlBit7;
  }
  lan1g_write_reg(hw, kRegister0024, value);
  return hw->phy.ops.write_reg(hw, kPhyEeeControl, eee);
}

std::int32_t lan1g_k1_speed_workaround_strell_yorvel(lan1g_hw* hw, bool link) {
  std::uint32_t k1_control = lan1g_read_reg(hw, kK1Control);
  const std::uint32_t status = lan1g_read_reg(hw, LAN1G_STATUS);

  if (link && (status & kStatusSpeed1000) != 0) {
    std::int32_t ret_val = PhyAcquire(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    std::uint16_t k1 = 0;
    ret_val = lan1g_read_pvln_reg_locked(hw, kPvlnK1Config, &k1);
    if (ret_val == LAN1G_SUCCESS) {
      ret_val = lan1g_write_pvln_reg_locked(hw, kPvlnK1Config, k1 & static_cast<std::uint16_t>(~kPvlnK1Enable));
    }
    if (ret_val == LAN1G_SUCCESS) {
      lan1g_usec_delay(kK1SpeedSettleUs);
      lan1g_write_reg(hw, kK1Control, k1_control | kK1Speed1000);
      ret_val = lan1g_write_pvln_reg_locked(hw, kPvlnK1Config, k1);
    }
    PhyRelease(hw);
    return ret_val;
  }

  k1_control &= ~kK1Speed1000;
  const bool full_100 = (status & (kStatusSpeed100 | kStatusFullDuplex)) == (kStatusSpeed100 | kStatusFullDuplex);
  if (link && !full_100) {
    std::uint16_t data = 0;
    std::int32_t ret_val = hw->phy.ops.read_reg(hw, kPhyK1SpeedControl, &data);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    data &= static_cast<std::uint16_t>(~kK1SpeedMask);
    if ((status & kStatusSpeed100) != 0) {
      data |= kK1Speed100Value;
      k1_control &= ~kK1Speed10;
    } else {
      data |= kK1Speed10Value;
      k1_control |= kK1Speed10;
    }
    ret_val = hw->phy.ops.write_reg(hw, kPhyK1SpeedControl, data);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  lan1g_write_reg(hw, kK1Control, k1_control);
  return LAN1G_SUCCESS;
}

// ---- Energy Efficient Ethernet ----------------------------------------------------------------

std::int32_t lan1g_set_eee_strelllan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t partner_address = 0;
  std::uint16_t advertised_address = 0;
  std::uint16_t pcs_address = 0;
  switch (hw->phy.type) {
    case lan1g_phy_lindle:
      partner_address = kEmiLindlePartnerEee;
      advertised_address = kEmiLindleAdvertisedEee;
      pcs_address = kEmiLindlePcsStatus;
      break;
    case lan1g_phy_ambry:
      partner_address = kEmiAmbryPartnerEee;
      advertised_address = kEmiAmbryAdvertisedEee;
      pcs_address = kEmiAmbryPcsStatus;
      break;
    default:
      return LAN1G_SUCCESS;
  }

  std::int32_t ret_val = PhyAcquire(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  std::uint16_t control = 0;
  ret_val = hw->phy.ops.read_reg_locked(hw, kPhyEeeControl, &control);
  if (ret_val != LAN1G_SUCCESS) {
    PhyRelease(hw);
    return ret_val;
  }
  control &= static_cast<std::uint16_t>(~(kEee100 | kEee1000));

  lan1g_baltreelan_spec& spec = hw->chip_spec.baltreelan;
  if (!spec.eee_disabled) {
    std::uint16_t advertised = 0;
    ret_val = lan1g_read_emi_reg_locked(hw, partner_address, &spec.eee_lp_ability);
    if (ret_val == LAN1G_SUCCESS) ret_val = lan1g_read_emi_reg_locked(hw, advertised_address, &advertised);
    if (ret_val != LAN1G_SUCCESS) {
      PhyRelease(hw);
      return ret_val;
    }
    if ((spec.eee_lp_ability & advertised & kEeeAbility1000) != 0) control |= kEee1000;
    if ((spec.eee_lp_ability & advertised & kEeeAbility100) != 0) {
      std::uint16_t partner = 0;
      (void)hw->phy.ops.read_reg_locked(hw, kPhyPartnerAbility, &partner);
      if ((partner & kPartner100Full) != 0) {
        control |= kEee100;
      } else {
        // No EEE on a 100 Mb/s half-duplex link.
        spec.eee_lp_ability &= static_cast<std::uint16_t>(~kEeeAbility100);
      }
    }
  }

  // The PCS status read settles the PHY's EEE state before the control write.
  std::uint16_t pcs = 0;
  ret_val = lan1g_read_emi_reg_locked(hw, pcs_address, &pcs);
  if (ret_val == LAN1G_SUCCESS) ret_val = hw->phy.ops.write_reg_locked(hw, kPhyEeeControl, control);
  PhyRelease(hw);
  return ret_val;
}

// ---- latency tolerance and OBFF (type 24) ------------------------------------------------------

std::uint64_t lan1g_ltr_latency_to_ns(std::uint16_t encoded) {
  const std::uint64_t value = encoded & kLatencyValueMax;
  const std::uint32_t scale = (encoded >> kLatencyScaleShift) & 7;
  return value << (5 * scale);
}

std::int32_t lan1g_platform_pm_strell_yorvel(lan1g_hw* hw, bool link) {
  LAN1G_TRACE_ENTER();
  std::uint32_t value = kLatencyWritten;
  std::uint16_t encoded = 0;
  std::int32_t high_water = 0;

  if (link) {
    value |= kLatencyRequirements;
    if (hw->mac.max_frame_size == 0) {
      LAN1G_DIAG("%s: max_frame_size not set.\n");
      return LAN1G_ERR_CONFIG;
    }
    std::uint16_t speed = 0;
    std::uint16_t duplex = 0;
    (void)hw->mac.ops.get_link_up_info(hw, &speed, &duplex);
    if (speed == 0) {
      LAN1G_DIAG("%s: Speed not set.\n");
      return LAN1G_ERR_CONFIG;
    }

    // How long the receive buffer, less two frames, lasts at line rate.
    const std::int64_t allocation = lan1g_read_reg(hw, kPacketBufferAllocation) & kReceiveAllocationMask;
    std::int64_t latency = (allocation * 1024 - 2 * static_cast<std::int64_t>(hw->mac.max_frame_size)) * 8 * 1000;
    latency = latency < 0 ? 0 : latency / speed;

    std::int64_t scaled = latency;
    std::uint32_t scale = 0;
    while (scaled > static_cast<std::int64_t>(kLatencyValueMax)) {
      ++scale;
      scaled = (scaled + 31) / 32;
    }
    if (scale > kLatencyScaleMax) {
      LAN1G_DIAG("%s: Invalid LTR latency scale %d\n", static_cast<int>(scale));
      return LAN1G_ERR_CONFIG;
    }
    encoded = static_cast<std::uint16_t>(scale << kLatencyScaleShift | static_cast<std::uint32_t>(scaled));

    std::uint16_t max_snoop = 0;
    std::uint16_t max_no_snoop = 0;
    lan1g_read_pci_cfg(hw, kPciMaxSnoopLatency, &max_snoop);
    lan1g_read_pci_cfg(hw, kPciMaxNoSnoopLatency, &max_no_snoop);
    const std::uint16_t limit = max_snoop > max_no_snoop ? max_snoop : max_no_snoop;
    if (encoded > limit) {
      encoded = limit;
      latency = static_cast<std::int64_t>(lan1g_ltr_latency_to_ns(limit));
    }

    if (latency != 0) {
      // The kilobytes that arrive while the platform may be asleep.
      latency = latency * speed * 1000 / 8 / 1000000000;
      const std::int64_t mark = allocation - latency;
      if (mark < 0 || mark > kHighWaterMax) {
        LAN1G_DIAG("%s: Invalid high water mark %d\n", static_cast<int>(mark));
        return LAN1G_ERR_CONFIG;
      }
      high_water = static_cast<std::int32_t>(mark);
    }
  }

  lan1g_write_reg(hw, kLatencyTolerance, value | encoded | static_cast<std::uint32_t>(encoded) << 16);
  const std::uint32_t thresholds = lan1g_read_reg(hw, kObffThresholds);
  lan1g_write_reg(hw, kObffThresholds, (thresholds & ~kHighWaterMask) | static_cast<std::uint32_t>(high_water));
  lan1g_write_reg(hw, kObffControl, lan1g_read_reg(hw, kObffControl) | kObffEnables);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_set_obff_timer_strell_yorvel(lan1g_hw* hw, std::uint32_t itr) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t timer = (itr & 0xFFFFF) * 256 / 1000;
  const std::uint32_t control = lan1g_read_reg(hw, kObffControl) & 0xFFFF;
  lan1g_write_reg(hw, kObffControl, control | timer << kObffTimerShift);
  return LAN1G_SUCCESS;
}

// ---- low-power link-up ----------------------------------------------------------------------

std::int32_t lan1g_set_lplu_state_strelllan(lan1g_hw* hw, bool active) {
  LAN1G_TRACE_ENTER();
  std::uint16_t oem = 0;
  const std::int32_t ret_val = hw->phy.ops.read_reg(hw, kPhyOemBits, &oem);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (active) {
    oem |= kOemLplu;
  } else {
    oem &= static_cast<std::uint16_t>(~kOemLplu);
  }
  if (hw->phy.ops.check_reset_block(hw) == 0) oem |= kOemRestartAutoneg;
  return hw->phy.ops.write_reg(hw, kPhyOemBits, oem);
}

std::int32_t lan1g_set_d0_lplu_state_baltreelan(lan1g_hw* hw, bool active) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.type == lan1g_phy_vexa) return LAN1G_SUCCESS;
  std::uint32_t phy_ctrl = lan1g_read_reg(hw, LAN1G_PHY_CTRL);
  if (active) {
    lan1g_write_reg(hw, LAN1G_PHY_CTRL, phy_ctrl | kPhyCtrlD0Lplu);
    if (hw->phy.type != lan1g_phy_quarn3) return LAN1G_SUCCESS;
    if (hw->mac.type == lan1g_baltreelan) lan1g_gig_downshift_workaround_baltreelan(hw);
    // Smart speed and LPLU fight each other.
    return ClearSmartSpeed(hw);
  }
  phy_ctrl &= ~kPhyCtrlD0Lplu;
  lan1g_write_reg(hw, LAN1G_PHY_CTRL, phy_ctrl);
  if (hw->phy.type != lan1g_phy_quarn3) return LAN1G_SUCCESS;
  return SetSmartSpeed(hw);
}

std::int32_t lan1g_set_d3_lplu_state_baltreelan(lan1g_hw* hw, bool active) {
  LAN1G_TRACE_ENTER();
  std::uint32_t phy_ctrl = lan1g_read_reg(hw, LAN1G_PHY_CTRL);
  if (!active) {
    lan1g_write_reg(hw, LAN1G_PHY_CTRL, phy_ctrl & ~kPhyCtrlNonD0Lplu);
    if (hw->phy.type != lan1g_phy_quarn3) return LAN1G_SUCCESS;
    return SetSmartSpeed(hw);
  }
  const std::uint16_t advertised = hw->phy.autoneg_advertised;
  if (advertised != 0x2F && advertised != 0x0F && advertised != 0x03) return LAN1G_SUCCESS;
  lan1g_write_reg(hw, LAN1G_PHY_CTRL, phy_ctrl | kPhyCtrlNonD0Lplu);
  if (hw->phy.type != lan1g_phy_quarn3) return LAN1G_SUCCESS;
  if (hw->mac.type == lan1g_baltreelan) lan1g_gig_downshift_workaround_baltreelan(hw);
  return ClearSmartSpeed(hw);
}

// ---- type 19: lock loss, downshift, power-down -------------------------------------------------

std::int32_t lan1g_pvln_lock_loss_workaround_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!hw->chip_spec.baltreelan.pvln_lock_loss_workaround) return LAN1G_SUCCESS;
  bool link = false;
  std::int32_t ret_val = lan1g_phy_has_link_generic(hw, 1, 0, &link);
  if (ret_val != LAN1G_SUCCESS || !link) return LAN1G_SUCCESS;

  for (std::uint32_t i = 0; i < lan1g_polls.lock_loss_resets; ++i) {
    std::uint16_t data = 0;
    // The first read returns a latched value; the second the current one.
    ret_val = hw->phy.ops.read_reg(hw, kPhyK1Config, &data);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    ret_val = hw->phy.ops.read_reg(hw, kPhyK1Config, &data);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    if ((data & kK1ConfigLockLoss) == 0) return LAN1G_SUCCESS;
    ret_val = hw->phy.ops.hw_reset(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    lan1g_msec_delay(kLockLossResetWaitMs);
  }

  // The interconnect will not lock at gigabit: stay below it in every state.
  lan1g_write_reg(hw, LAN1G_PHY_CTRL,
                  lan1g_read_reg(hw, LAN1G_PHY_CTRL) | kPhyCtrlNonD0GbeDisable | kPhyCtrlGbeDisable);
  lan1g_gig_downshift_workaround_baltreelan(hw);
  return LAN1G_ERR_PHY;
}

bool lan1g_get_pvln_lock_loss_workaround_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_baltreelan) {
    LAN1G_DIAG("%s: Workaround applies to Baltree only.\n");
    return false;
  }
  return hw->chip_spec.baltreelan.pvln_lock_loss_workaround;
}

void lan1g_set_pvln_lock_loss_workaround_baltreelan(lan1g_hw* hw, bool state) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_baltreelan) {
    LAN1G_DIAG("%s: Workaround applies to Baltree only.\n");
    return;
  }
  hw->chip_spec.baltreelan.pvln_lock_loss_workaround = state;
}

void lan1g_gig_downshift_workaround_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_baltreelan || hw->phy.type == lan1g_phy_vexa) return;
  std::uint16_t data = 0;
  if (lan1g_read_pvln_reg(hw, kPvlnTimeouts, &data) != LAN1G_SUCCESS) return;
  if (lan1g_write_pvln_reg(hw, kPvlnTimeouts, data | kPvlnDiagNearEndLoopback) != LAN1G_SUCCESS) return;
  (void)lan1g_write_pvln_reg(hw, kPvlnTimeouts, data & static_cast<std::uint16_t>(~kPvlnDiagNearEndLoopback));
}

void lan1g_quarn3_phy_powerdown_workaround_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.type != lan1g_phy_quarn3) return;
  for (std::uint32_t pass = 0; pass < 2; ++pass) {
    lan1g_write_reg(hw, LAN1G_PHY_CTRL,
                    lan1g_read_reg(hw, LAN1G_PHY_CTRL) | kPhyCtrlNonD0GbeDisable | kPhyCtrlGbeDisable);
    if (hw->mac.type == lan1g_baltreelan) lan1g_gig_downshift_workaround_baltreelan(hw);
    std::uint16_t data = 0;
    (void)hw->phy.ops.read_reg(hw, kPhyPowerControl, &data);
    data = static_cast<std::uint16_t>((data & ~kPowerControlMask) | kPowerControlDown);
    (void)hw->phy.ops.write_reg(hw, kPhyPowerControl, data);
    data = 0;
    (void)hw->phy.ops.read_reg(hw, kPhyPowerControl, &data);
    if ((data & kPowerControlMask) == kPowerControlDown || pass == 1) break;
    lan1g_write_reg(hw, LAN1G_CTRL, lan1g_read_reg(hw, LAN1G_CTRL) | kCtrlPhyReset);
  }
}
