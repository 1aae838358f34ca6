// Link checks, link set-up and flow-control resolution common to the
// gigabit controllers, and the two PHY status helpers they rely on.
#include "lan1g_link_generic.h"

#include "lan1g_api.h"
#include "lan1g_osdep.h"
#include "lan1g_polls.h"

namespace {

// Registers used only here.
constexpr std::uint32_t kTctl = 0x00400;
constexpr std::uint32_t kPcsLctl = 0x04208;
constexpr std::uint32_t kPcsLsts = 0x0420C;
constexpr std::uint32_t kPcsAnadv = 0x04218;
constexpr std::uint32_t kPcsLpab = 0x0421C;

// Device control.
constexpr std::uint32_t kCtrlFd = 0x00000001;
constexpr std::uint32_t kCtrlLrst = 0x00000008;
constexpr std::uint32_t kCtrlSlu = 0x00000040;
constexpr std::uint32_t kCtrlSignal = 0x00080000;  // signal-detect pin
constexpr std::uint32_t kCtrlRfce = 0x08000000;
constexpr std::uint32_t kCtrlTfce = 0x10000000;
// Device status.
constexpr std::uint32_t kStatusFd = 0x0001;
constexpr std::uint32_t kStatusLu = 0x0002;
constexpr std::uint32_t kStatusSpeed100 = 0x0040;
constexpr std::uint32_t kStatusSpeed1000 = 0x0080;
constexpr std::uint32_t kStatus2500Capable = 0x1000;
constexpr std::uint32_t kStatus2500Override = 0x2000;
// Transmit and receive configuration words.
constexpr std::uint32_t kTxcwAne = 0x80000000;
constexpr std::uint32_t kTxcwFd = 0x00000020;
constexpr std::uint32_t kTxcwPause = 0x00000080;
constexpr std::uint32_t kTxcwAsmDir = 0x00000100;
constexpr std::uint32_t kRxcwC = 0x20000000;
constexpr std::uint32_t kRxcwSynch = 0x40000000;
constexpr std::uint32_t kRxcwIv = 0x08000000;
// Flow-control thresholds and PCS.
constexpr std::uint32_t kFcrtlXone = 0x80000000;
constexpr std::uint32_t kPcsLctlForceFc = 0x80;
constexpr std::uint32_t kPcsLstsAnComplete = 0x10000;
constexpr std::uint32_t kPcsPause = 0x80;
constexpr std::uint32_t kPcsAsm = 0x100;
// Collision distance 63 in transmit control bits 12-21.
constexpr std::uint32_t kTctlColdMask = 0x003FF000;
constexpr std::uint32_t kTctlCold = 0x3F << 12;

// PHY registers and bits.
constexpr std::uint32_t kPhyStatus = 1;
constexpr std::uint32_t kPhyAdvertisement = 4;
constexpr std::uint32_t kPhyPartnerAbility = 5;
constexpr std::uint32_t kPhyM88SpecificStatus = 17;
constexpr std::uint32_t kPhyQuarnLinkHealth = 19;
constexpr std::uint16_t kStatusLinkUp = 0x0004;
constexpr std::uint16_t kStatusAutonegComplete = 0x0020;
constexpr std::uint16_t kPhyPause = 0x0400;
constexpr std::uint16_t kPhyAsm = 0x0800;
constexpr std::uint16_t kM88Downshift = 0x0020;
constexpr std::uint16_t kQuarnDownshift = 0x8000;

// NVM word holding the default flow control in bits 12-13.
constexpr std::uint16_t kNvmInitControl2 = 0x000F;
constexpr std::uint16_t kNvmFcMask = 0x3000;
constexpr std::uint16_t kNvmFcTxPause = 0x2000;
constexpr std::uint16_t kNvmFallback = 0x30F0;  // full flow control



constexpr std::uint16_t kSpeed10 = 10;
constexpr std::uint16_t kSpeed100 = 100;
constexpr std::uint16_t kSpeed1000 = 1000;
constexpr std::uint16_t kSpeed2500 = 2500;
constexpr std::uint16_t kHalfDuplex = 1;
constexpr std::uint16_t kFullDuplex = 2;

bool IsFiberOrSerdes(const lan1g_hw* hw) {
  return hw->phy.media_type == lan1g_media_type_fiber || hw->phy.media_type == lan1g_media_type_internal_serdes;
}

// The symmetric/asymmetric pause resolution of IEEE 802.3 annex 28B, from
// our advertisement and the partner's, with the PAUSE and ASM bits of the
// register pair in use. Sets current_mode and traces the outcome.
void ResolvePause(lan1g_hw* hw, std::uint32_t local, std::uint32_t partner, std::uint32_t pause, std::uint32_t asm_dir,
                  const char* name) {
  const bool local_pause = (local & pause) != 0;
  const bool local_asm = (local & asm_dir) != 0;
  const bool partner_pause = (partner & pause) != 0;
  const bool partner_asm = (partner & asm_dir) != 0;
  if (local_pause && partner_pause) {
    // Both ends symmetric: we receive pause frames, and send them only when
    // that was asked for.
    if (hw->fc.requested_mode == lan1g_fc_full) {
      hw->fc.current_mode = lan1g_fc_full;
      HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Flow Control = FULL.\n", name);
    } else {
      hw->fc.current_mode = lan1g_fc_rx_pause;
      HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Flow Control = Rx PAUSE frames only.\n", name);
    }
  } else if (!local_pause && local_asm && partner_pause && partner_asm) {
    hw->fc.current_mode = lan1g_fc_tx_pause;
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Flow Control = Tx PAUSE frames only.\n", name);
  } else if (local_pause && local_asm && !partner_pause && partner_asm) {
    hw->fc.current_mode = lan1g_fc_rx_pause;
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Flow Control = Rx PAUSE frames only.\n", name);
  } else {
    hw->fc.current_mode = lan1g_fc_none;
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Flow Control = NONE.\n", name);
  }
}

[[nodiscard]] std::int32_t ReadPhy(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  if (hw->phy.ops.read_reg == nullptr) return LAN1G_ERR_CONFIG;
  return hw->phy.ops.read_reg(hw, offset, data);
}

}  // namespace

// ---- link checks -------------------------------------------------------------------------

std::int32_t lan1g_check_for_copper_link_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // Only after a link-status change was signalled is there anything to do.
  if (!hw->mac.get_link_status) return LAN1G_SUCCESS;

  bool link = false;
  std::int32_t ret_val = lan1g_phy_has_link_generic(hw, 1, 0, &link);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (!link) return LAN1G_SUCCESS;

  hw->mac.get_link_status = false;
  // The downshift flag only informs; the link is up either way.
  (void)lan1g_check_downshift_generic(hw);

  // Forced speed/duplex: the caller configures flow control itself.
  if (!hw->mac.autoneg) return LAN1G_ERR_CONFIG;

  lan1g_config_collision_dist(hw);
  ret_val = lan1g_config_fc_after_link_up_generic(hw);
  if (ret_val != LAN1G_SUCCESS) LAN1G_DIAG("%s: Error configuring flow control\n");
  return ret_val;
}

namespace {

// The part the fiber and serdes checks share. `need_signal`: fiber optics
// report loss of signal on a pin, internal serdes has none. Answers whether
// the caller goes on; `ret_val` is what to return otherwise. `name` is the
// caller's, for its traces.
bool CheckConfigWords(lan1g_hw* hw, bool need_signal, const char* name, bool* forced_or_restored,
                      std::int32_t* ret_val) {
  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  const std::uint32_t status = lan1g_read_reg(hw, LAN1G_STATUS);
  const std::uint32_t rxcw = lan1g_read_reg(hw, LAN1G_RXCW);
  *forced_or_restored = false;
  *ret_val = LAN1G_SUCCESS;

  const bool signal = !need_signal || (ctrl & kCtrlSignal) != 0;
  if (signal && (status & kStatusLu) == 0 && (rxcw & kRxcwC) == 0) {
    // The partner sends no configuration words: give it one more check,
    // then assume it does not autonegotiate and force the link.
    if (!hw->mac.autoneg_failed) {
      hw->mac.autoneg_failed = true;
      return false;
    }
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: NOT Rx'ing /C/, disable AutoNeg and force link.\n",
                  name);
    lan1g_write_reg(hw, LAN1G_TXCW, hw->mac.txcw & ~kTxcwAne);
    lan1g_write_reg(hw, LAN1G_CTRL, ctrl | kCtrlSlu | kCtrlFd);
    *forced_or_restored = true;
    *ret_val = lan1g_config_fc_after_link_up_generic(hw);
    if (*ret_val != LAN1G_SUCCESS) {
      HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Error configuring flow control\n",
                    name);
      return false;
    }
  } else if ((ctrl & kCtrlSlu) != 0 && (rxcw & kRxcwC) != 0) {
    // The link was forced and the partner now autonegotiates: go back to it.
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Rx'ing /C/, enable AutoNeg and stop forcing link.\n",
                  name);
    lan1g_write_reg(hw, LAN1G_TXCW, hw->mac.txcw);
    lan1g_write_reg(hw, LAN1G_CTRL, ctrl & ~kCtrlSlu);
    hw->mac.serdes_has_link = true;
    *forced_or_restored = true;
  }
  return true;
}

}  // namespace

std::int32_t lan1g_check_for_fiber_link_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  bool acted = false;
  std::int32_t ret_val = LAN1G_SUCCESS;
  CheckConfigWords(hw, true, __func__, &acted, &ret_val);
  return ret_val;
}

std::int32_t lan1g_check_for_serdes_link_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  bool acted = false;
  std::int32_t ret_val = LAN1G_SUCCESS;
  if (!CheckConfigWords(hw, false, __func__, &acted, &ret_val)) return ret_val;

  if (!acted && (lan1g_read_reg(hw, LAN1G_TXCW) & kTxcwAne) == 0) {
    // Forced link: it holds while the receiver stays synchronised.
    lan1g_usec_delay(10);
    const std::uint32_t rxcw = lan1g_read_reg(hw, LAN1G_RXCW);
    if ((rxcw & kRxcwSynch) != 0) {
      if ((rxcw & kRxcwIv) == 0) {
        hw->mac.serdes_has_link = true;
        LAN1G_DIAG("%s: SERDES: Link up - forced.\n");
      }
    } else {
      hw->mac.serdes_has_link = false;
      LAN1G_DIAG("%s: SERDES: Link down - force failed.\n");
    }
  }

  if ((lan1g_read_reg(hw, LAN1G_TXCW) & kTxcwAne) != 0) {
    if ((lan1g_read_reg(hw, LAN1G_STATUS) & kStatusLu) != 0) {
      lan1g_usec_delay(10);
      const std::uint32_t rxcw = lan1g_read_reg(hw, LAN1G_RXCW);
      if ((rxcw & kRxcwSynch) != 0) {
        if ((rxcw & kRxcwIv) == 0) {
          hw->mac.serdes_has_link = true;
          LAN1G_DIAG("%s: SERDES: Link up - autoneg completed successfully.\n");
        } else {
          hw->mac.serdes_has_link = false;
          LAN1G_DIAG("%s: SERDES: Link down - invalid codewords detected in autoneg.\n");
        }
      } else {
        hw->mac.serdes_has_link = false;
        LAN1G_DIAG("%s: SERDES: Link down - no sync.\n");
      }
    } else {
      hw->mac.serdes_has_link = false;
      LAN1G_DIAG("%s: SERDES: Link down - autoneg failed\n");
    }
  }
  return LAN1G_SUCCESS;
}

// ---- link set-up and flow control -------------------------------------------------------------

std::int32_t lan1g_set_default_fc_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t data = 0;
  const std::int32_t ret_val = lan1g_read_nvm(hw, kNvmInitControl2, 1, &data);
  // Without the word, full flow control; the failure still goes back.
  if (ret_val != LAN1G_SUCCESS) data = kNvmFallback;

  if ((data & kNvmFcMask) == 0) {
    hw->fc.requested_mode = lan1g_fc_none;
  } else if ((data & kNvmFcMask) == kNvmFcTxPause) {
    hw->fc.requested_mode = lan1g_fc_tx_pause;
  } else {
    hw->fc.requested_mode = lan1g_fc_full;
  }
  return ret_val;
}

std::int32_t lan1g_setup_link_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // Firmware may own the PHY: leave the link alone then.
  if (hw->phy.ops.check_reset_block != nullptr && hw->phy.ops.check_reset_block(hw) != 0) return LAN1G_SUCCESS;

  if (hw->fc.requested_mode == lan1g_fc_default) {
    const std::int32_t ret_val = lan1g_set_default_fc_generic(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }

  // What autonegotiation advertises; it may change once the link is up.
  hw->fc.current_mode = hw->fc.requested_mode;
  LAN1G_DIAG("%s: After fix-ups FlowControl is now = %x\n", static_cast<unsigned>(hw->fc.current_mode));

  if (hw->mac.ops.setup_media_link != nullptr) {
    const std::int32_t ret_val = hw->mac.ops.setup_media_link(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }

  LAN1G_DIAG("%s: Initializing the Flow Control address, type and timer regs\n");
  lan1g_write_reg(hw, LAN1G_FCT, LAN1G_FLOW_CONTROL_TYPE);
  lan1g_write_reg(hw, LAN1G_FCAH, LAN1G_FLOW_CONTROL_ADDRESS_HIGH);
  lan1g_write_reg(hw, LAN1G_FCAL, LAN1G_FLOW_CONTROL_ADDRESS_LOW);
  lan1g_write_reg(hw, LAN1G_FCTTV, hw->fc.pause_time);

  return lan1g_set_fc_watermarks_generic(hw);
}

std::int32_t lan1g_set_fc_watermarks_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // Thresholds matter only when we send pause frames; 0 turns them off.
  std::uint32_t fcrtl = 0;
  std::uint32_t fcrth = 0;
  if ((hw->fc.current_mode & lan1g_fc_tx_pause) != 0) {
    fcrtl = hw->fc.low_water;
    if (hw->fc.send_xon) fcrtl |= kFcrtlXone;
    fcrth = hw->fc.high_water;
  }
  lan1g_write_reg(hw, LAN1G_FCRTL, fcrtl);
  lan1g_write_reg(hw, LAN1G_FCRTH, fcrth);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_commit_fc_settings_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // Advertised in the configuration word: none; symmetric and asymmetric
  // pause (receive-only cannot be advertised alone, we may still refuse to
  // send); asymmetric only (send, never honour).
  std::uint32_t txcw = 0;
  switch (hw->fc.current_mode) {
    case lan1g_fc_none:
      txcw = kTxcwAne | kTxcwFd;
      break;
    case lan1g_fc_rx_pause:
    case lan1g_fc_full:
      txcw = kTxcwAne | kTxcwFd | kTxcwPause | kTxcwAsmDir;
      break;
    case lan1g_fc_tx_pause:
      txcw = kTxcwAne | kTxcwFd | kTxcwAsmDir;
      break;
    default:
      LAN1G_DIAG("%s: Flow control param set incorrectly\n");
      return LAN1G_ERR_CONFIG;
  }
  lan1g_write_reg(hw, LAN1G_TXCW, txcw);
  hw->mac.txcw = txcw;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_setup_fiber_serdes_link_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  lan1g_config_collision_dist(hw);

  std::int32_t ret_val = lan1g_commit_fc_settings_generic(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  LAN1G_DIAG("%s: Auto-negotiation enabled\n");
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl & ~kCtrlLrst);
  lan1g_write_flush(hw);
  lan1g_msec_delay(1);

  // Fiber optics without signal: no partner to wait for.
  if (hw->phy.media_type != lan1g_media_type_internal_serdes &&
      (lan1g_read_reg(hw, LAN1G_CTRL) & kCtrlSignal) == 0) {
    LAN1G_DIAG("%s: No signal detected\n");
    return LAN1G_SUCCESS;
  }
  ret_val = lan1g_poll_fiber_serdes_link_generic(hw);
  return ret_val;
}

std::int32_t lan1g_poll_fiber_serdes_link_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t i = 0;
  for (; i < lan1g_polls.fiber_link; ++i) {
    lan1g_msec_delay(10);
    if ((lan1g_read_reg(hw, LAN1G_STATUS) & kStatusLu) != 0) break;
  }
  if (i == lan1g_polls.fiber_link) {
    LAN1G_DIAG("%s: Never got a valid link from auto-neg!!!\n");
    // A partner that does not autonegotiate: the link check forces the link.
    hw->mac.autoneg_failed = true;
    const std::int32_t ret_val = lan1g_check_for_link(hw);
    if (ret_val != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error while checking for link\n");
      return ret_val;
    }
    hw->mac.autoneg_failed = false;
  } else {
    hw->mac.autoneg_failed = false;
    LAN1G_DIAG("%s: Valid Link Found\n");
  }
  return LAN1G_SUCCESS;
}

void lan1g_config_collision_dist_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t tctl = lan1g_read_reg(hw, kTctl);
  lan1g_write_reg(hw, kTctl, (tctl & ~kTctlColdMask) | kTctlCold);
  lan1g_write_flush(hw);
}

std::int32_t lan1g_force_mac_fc_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  LAN1G_DIAG("%s: hw->fc.current_mode = %u\n", static_cast<unsigned>(hw->fc.current_mode));
  switch (hw->fc.current_mode) {
    case lan1g_fc_none:
      ctrl &= ~(kCtrlTfce | kCtrlRfce);
      break;
    case lan1g_fc_rx_pause:
      ctrl &= ~kCtrlTfce;
      ctrl |= kCtrlRfce;
      break;
    case lan1g_fc_tx_pause:
      ctrl &= ~kCtrlRfce;
      ctrl |= kCtrlTfce;
      break;
    case lan1g_fc_full:
      ctrl |= kCtrlTfce | kCtrlRfce;
      break;
    default:
      LAN1G_DIAG("%s: Flow control param set incorrectly\n");
      return LAN1G_ERR_CONFIG;
  }
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_config_fc_after_link_up_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t ret_val = LAN1G_SUCCESS;

  // Without negotiated results the MAC takes the configured mode as it is.
  if (hw->mac.autoneg_failed) {
    if (IsFiberOrSerdes(hw)) ret_val = lan1g_force_mac_fc_generic(hw);
  } else if (hw->phy.media_type == lan1g_media_type_copper) {
    ret_val = lan1g_force_mac_fc_generic(hw);
  }
  if (ret_val != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Error forcing flow control settings\n");
    return ret_val;
  }

  if (hw->phy.media_type == lan1g_media_type_copper && hw->mac.autoneg) {
    // The status bits latch: the second read is the current state.
    std::uint16_t mii_status = 0;
    ret_val = ReadPhy(hw, kPhyStatus, &mii_status);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    ret_val = ReadPhy(hw, kPhyStatus, &mii_status);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    if ((mii_status & kStatusAutonegComplete) == 0) {
      LAN1G_DIAG("%s: Copper PHY and Auto Neg has not completed.\n");
      return ret_val;
    }

    std::uint16_t local = 0;
    std::uint16_t partner = 0;
    ret_val = ReadPhy(hw, kPhyAdvertisement, &local);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    ret_val = ReadPhy(hw, kPhyPartnerAbility, &partner);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    ResolvePause(hw, local, partner, kPhyPause, kPhyAsm, __func__);

    std::uint16_t speed = 0;
    std::uint16_t duplex = 0;
    ret_val = lan1g_get_speed_and_duplex(hw, &speed, &duplex);
    if (ret_val != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error getting link speed and duplex\n");
      return ret_val;
    }
    // Pause frames are a full-duplex mechanism.
    if (duplex == kHalfDuplex) hw->fc.current_mode = lan1g_fc_none;

    ret_val = lan1g_force_mac_fc_generic(hw);
    if (ret_val != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error forcing flow control settings\n");
      return ret_val;
    }
  }

  if (hw->phy.media_type == lan1g_media_type_internal_serdes && hw->mac.autoneg) {
    if ((lan1g_read_reg(hw, kPcsLsts) & kPcsLstsAnComplete) == 0) {
      LAN1G_DIAG("%s: PCS Auto Neg has not completed.\n");
      return ret_val;
    }
    const std::uint32_t local = lan1g_read_reg(hw, kPcsAnadv);
    const std::uint32_t partner = lan1g_read_reg(hw, kPcsLpab);
    ResolvePause(hw, local, partner, kPcsPause, kPcsAsm, __func__);

    // The PCS would otherwise apply its own resolution over ours.
    lan1g_write_reg(hw, kPcsLctl, lan1g_read_reg(hw, kPcsLctl) | kPcsLctlForceFc);
    ret_val = lan1g_force_mac_fc_generic(hw);
    if (ret_val != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error forcing flow control settings\n");
      return ret_val;
    }
  }
  return LAN1G_SUCCESS;
}

// ---- speed and duplex -------------------------------------------------------------------------

std::int32_t lan1g_get_speed_and_duplex_copper_generic(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t status = lan1g_read_reg(hw, LAN1G_STATUS);
  // The 2.5 Gb/s controller shows that rate through its capability bit
  // unless the override bit holds it back.
  if (hw->mac.type == lan1g_wexley && (status & kStatus2500Capable) != 0 &&
      (status & kStatus2500Override) == 0) {
    *speed = kSpeed2500;
    *duplex = kFullDuplex;
    LAN1G_DIAG("%s: 2500 Mbs, ");
    LAN1G_DIAG("%s: Full Duplex\n");
    return LAN1G_SUCCESS;
  }

  lan1g_speed_and_duplex_of_status(status, speed, duplex, __func__);
  return LAN1G_SUCCESS;
}

void lan1g_speed_and_duplex_of_status(std::uint32_t status, std::uint16_t* speed, std::uint16_t* duplex,
                                      const char* caller) {
  if ((status & kStatusSpeed1000) != 0) {
    *speed = kSpeed1000;
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: 1000 Mbs, ", caller);
  } else if ((status & kStatusSpeed100) != 0) {
    *speed = kSpeed100;
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: 100 Mbs, ", caller);
  } else {
    *speed = kSpeed10;
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: 10 Mbs, ", caller);
  }
  if ((status & kStatusFd) != 0) {
    *duplex = kFullDuplex;
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Full Duplex\n", caller);
  } else {
    *duplex = kHalfDuplex;
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Half Duplex\n", caller);
  }
}

std::int32_t lan1g_get_speed_and_duplex_fiber_serdes_generic(lan1g_hw*, std::uint16_t* speed,
                                                             std::uint16_t* duplex) {
  LAN1G_TRACE_ENTER();
  *speed = kSpeed1000;
  *duplex = kFullDuplex;
  return LAN1G_SUCCESS;
}

// ---- PHY helpers ------------------------------------------------------------------------------

std::int32_t lan1g_phy_has_link_generic(lan1g_hw* hw, std::uint32_t iterations, std::uint32_t usec_interval,
                                        bool* success) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.read_reg == nullptr) return LAN1G_SUCCESS;

  const auto wait = [usec_interval] {
    if (usec_interval >= 1000) {
      lan1g_msec_delay(usec_interval / 1000);
    } else {
      lan1g_usec_delay(usec_interval);
    }
  };
  std::int32_t ret_val = LAN1G_SUCCESS;
  bool link = false;
  for (std::uint32_t i = 0; i < iterations; ++i) {
    // The link bit latches low: the first read clears a stale loss, the
    // second shows the present state. A failing first read is only waited
    // over.
    std::uint16_t phy_status = 0;
    if (hw->phy.ops.read_reg(hw, kPhyStatus, &phy_status) != LAN1G_SUCCESS) wait();
    phy_status = 0;
    ret_val = hw->phy.ops.read_reg(hw, kPhyStatus, &phy_status);
    // A failed read tells nothing about the link, whatever it left behind.
    if (ret_val != LAN1G_SUCCESS) break;
    if ((phy_status & kStatusLinkUp) != 0) {
      link = true;
      break;
    }
    wait();
  }
  *success = link;
  return ret_val;
}

std::int32_t lan1g_check_downshift_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t offset = 0;
  std::uint16_t mask = 0;
  switch (hw->phy.type) {
    case lan1g_phy_m88:
    case lan1g_phy_thessby:
    case lan1g_phy_grunde:
    case lan1g_phy_kestow:
    case lan1g_phy_wimbrel:
      offset = kPhyM88SpecificStatus;
      mask = kM88Downshift;
      break;
    case lan1g_phy_quarn:
    case lan1g_phy_quarn_2:
    case lan1g_phy_quarn3:
      offset = kPhyQuarnLinkHealth;
      mask = kQuarnDownshift;
      break;
    default:
      // No downshift indication on the other PHYs.
      hw->phy.speed_downgraded = false;
      return LAN1G_SUCCESS;
  }
  std::uint16_t phy_data = 0;
  const std::int32_t ret_val = ReadPhy(hw, offset, &phy_data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  hw->phy.speed_downgraded = (phy_data & mask) != 0;
  return LAN1G_SUCCESS;
}
