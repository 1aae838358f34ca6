// The chipset-integrated family's set-up, PHY bring-up, software flag and
// manageability checks (MAC types 19-24).
#include "lan1g_baltreelan.h"

#include "lan1g_api.h"
#include "lan1g_baltreelan_nvm.h"
#include "lan1g_baltreelan_regs.h"
#include "lan1g_device_ids.h"
#include "lan1g_link_generic.h"
#include "lan1g_mac_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_setup.h"
#include "lan1g_polls.h"

using namespace lan1g_chipset_regs;

namespace {

constexpr std::uint16_t kMtaRegisters = 32;
constexpr std::uint16_t kReceiveAddresses = 7;
constexpr std::uint16_t kReceiveAddressesBaltreelan = 6;
constexpr std::uint16_t kReceiveAddressesStrell2 = 5;
constexpr std::uint16_t kReceiveAddressesYorvel = 12;
constexpr std::uint32_t kPciRevisionWord = 8;
constexpr std::uint16_t kRevisionMask = 0x000F;
constexpr std::uint32_t kPhyResetDelayUs = 100;
constexpr std::uint16_t kAutonegMaskVexa = 0x0F;
constexpr std::uint16_t kAutonegMaskAll = 0x2F;
constexpr std::uint32_t kUnreadId = 0xFFFFFFF0;

// PHY identifier registers and what a silent PHY answers.
constexpr std::uint32_t kPhyId1 = 2;
constexpr std::uint32_t kPhyId2 = 3;
constexpr std::uint16_t kNoAnswer = 0xFFFF;

// EMI window.
constexpr std::uint32_t kEmiAddress = 0x10;
constexpr std::uint32_t kEmiData = 0x11;

// LANPHYPC toggle and bring-up timing.
constexpr std::uint32_t kLanphypcHoldUs = 10;
constexpr std::uint32_t kLanphypcPollMs = 5;
constexpr std::uint32_t kLanphypcSettleMs = 30;
constexpr std::uint32_t kLanphypcWaitMs = 50;
constexpr std::uint32_t kForceSmbusWaitMs = 50;
constexpr std::uint32_t kUngateWaitMs = 10;

bool FirmwareValid(std::uint32_t fwsm) { return (fwsm & kFwsmValid) != 0; }

void InstallPhyLock(lan1g_hw* hw) {
  hw->phy.ops.acquire = lan1g_acquire_swflag_baltreelan;
  hw->phy.ops.release = lan1g_release_swflag_baltreelan;
  hw->phy.ops.check_reset_block = lan1g_check_reset_block_baltreelan;
  hw->phy.ops.get_cfg_done = lan1g_get_cfg_done_baltreelan;
  hw->phy.ops.hw_reset = lan1g_phy_hw_reset_baltreelan;
  hw->phy.ops.power_up = lan1g_power_up_phy_copper;
  hw->phy.ops.power_down = lan1g_phy_power_off_baltreelan;
}

// The first identifier read with the PHY held, or 0; the revision in `revision`.
std::uint32_t ReadIdLocked(lan1g_hw* hw, std::uint32_t* revision) {
  std::uint32_t id = 0;
  for (std::uint32_t attempt = 0; attempt < lan1g_polls.phy_id_answer; ++attempt) {
    std::uint16_t word = 0;
    if (hw->phy.ops.read_reg_locked(hw, kPhyId1, &word) != LAN1G_SUCCESS || word == kNoAnswer) continue;
    id = static_cast<std::uint32_t>(word) << 16;
    word = 0;
    if (hw->phy.ops.read_reg_locked(hw, kPhyId2, &word) != LAN1G_SUCCESS || word == kNoAnswer) {
      id = 0;
      continue;
    }
    id |= word & ~std::uint32_t{kRevisionMask};
    *revision = word & kRevisionMask;
    break;
  }
  return id;
}

// The PHYs each generation pairs with and what they bring to the PHY
// operations (a null column leaves the slot as it was).
struct PhyTypeRow {
  lan1g_phy_type type;
  bool strell;  // types 22-24, else 19-21
  std::uint16_t autoneg_mask;  // 0: as set before
  std::int32_t (*read_reg)(lan1g_hw*, std::uint32_t, std::uint16_t*);
  std::int32_t (*write_reg)(lan1g_hw*, std::uint32_t, std::uint16_t);
  std::int32_t (*read_reg_locked)(lan1g_hw*, std::uint32_t, std::uint16_t*);
  std::int32_t (*write_reg_locked)(lan1g_hw*, std::uint32_t, std::uint16_t);
  std::int32_t (*sw_reset)(lan1g_hw*);
  std::int32_t (*check_polarity)(lan1g_hw*);
  std::int32_t (*force_speed_duplex)(lan1g_hw*);
  std::int32_t (*get_cable_length)(lan1g_hw*);
  std::int32_t (*get_info)(lan1g_hw*);
};
constexpr PhyTypeRow kPhyTypes[] = {
    {.type = lan1g_phy_vexa, .strell = false, .autoneg_mask = kAutonegMaskVexa, .read_reg = nullptr,
     .write_reg = nullptr, .read_reg_locked = nullptr, .write_reg_locked = nullptr, .sw_reset = nullptr,
     .check_polarity = lan1g_check_polarity_vexa, .force_speed_duplex = lan1g_phy_force_speed_duplex_vexa,
     .get_cable_length = nullptr, .get_info = lan1g_get_phy_info_vexa},
    {.type = lan1g_phy_grunde, .strell = false, .autoneg_mask = kAutonegMaskAll, .read_reg = lan1g_read_phy_reg_grunde,
     .write_reg = lan1g_write_phy_reg_grunde, .read_reg_locked = nullptr, .write_reg_locked = nullptr,
     .sw_reset = lan1g_phy_sw_reset_generic, .check_polarity = lan1g_check_polarity_m88,
     .force_speed_duplex = lan1g_phy_force_speed_duplex_m88, .get_cable_length = nullptr,
     .get_info = lan1g_get_phy_info_m88},
    {.type = lan1g_phy_quarn3, .strell = false, .autoneg_mask = kAutonegMaskAll, .read_reg = nullptr,
     .write_reg = nullptr, .read_reg_locked = lan1g_read_phy_reg_quarn_locked,
     .write_reg_locked = lan1g_write_phy_reg_quarn_locked, .sw_reset = nullptr,
     .check_polarity = lan1g_check_polarity_quarn, .force_speed_duplex = lan1g_phy_force_speed_duplex_quarn,
     .get_cable_length = nullptr, .get_info = lan1g_get_phy_info_quarn},
    {.type = lan1g_phy_kestow, .strell = true, .autoneg_mask = 0, .read_reg = nullptr, .write_reg = nullptr,
     .read_reg_locked = nullptr, .write_reg_locked = nullptr, .sw_reset = nullptr,
     .check_polarity = lan1g_check_polarity_m88, .force_speed_duplex = lan1g_phy_force_speed_duplex_m88,
     .get_cable_length = lan1g_get_cable_length_m88, .get_info = lan1g_get_phy_info_m88},
    {.type = lan1g_phy_harbold, .strell = true, .autoneg_mask = 0, .read_reg = nullptr, .write_reg = nullptr,
     .read_reg_locked = nullptr, .write_reg_locked = nullptr, .sw_reset = lan1g_phy_sw_reset_generic,
     .check_polarity = lan1g_check_polarity_harbold, .force_speed_duplex = lan1g_phy_force_speed_duplex_harbold,
     .get_cable_length = lan1g_get_cable_length_harbold, .get_info = lan1g_get_phy_info_harbold},
    {.type = lan1g_phy_lindle, .strell = true, .autoneg_mask = 0, .read_reg = nullptr, .write_reg = nullptr,
     .read_reg_locked = nullptr, .write_reg_locked = nullptr, .sw_reset = lan1g_phy_sw_reset_generic,
     .check_polarity = lan1g_check_polarity_harbold, .force_speed_duplex = lan1g_phy_force_speed_duplex_harbold,
     .get_cable_length = lan1g_get_cable_length_harbold, .get_info = lan1g_get_phy_info_harbold},
    {.type = lan1g_phy_ambry, .strell = true, .autoneg_mask = 0, .read_reg = nullptr, .write_reg = nullptr,
     .read_reg_locked = nullptr, .write_reg_locked = nullptr, .sw_reset = lan1g_phy_sw_reset_generic,
     .check_polarity = lan1g_check_polarity_harbold, .force_speed_duplex = lan1g_phy_force_speed_duplex_harbold,
     .get_cable_length = lan1g_get_cable_length_harbold, .get_info = lan1g_get_phy_info_harbold},
};

template <typename Slot>
void Fill(Slot& slot, Slot value) {
  if (value != nullptr) slot = value;
}

// The PHY type of the identifier read, and its operations; -2 for a PHY
// this generation does not pair with.
std::int32_t UsePhyType(lan1g_hw* hw, bool strell) {
  lan1g_phy_info& phy = hw->phy;
  phy.type = lan1g_phy_type_for_id(phy.id);
  for (const PhyTypeRow& row : kPhyTypes) {
    if (row.type != phy.type || row.strell != strell) continue;
    if (row.autoneg_mask != 0) phy.autoneg_mask = row.autoneg_mask;
    Fill(phy.ops.read_reg, row.read_reg);
    Fill(phy.ops.write_reg, row.write_reg);
    Fill(phy.ops.read_reg_locked, row.read_reg_locked);
    Fill(phy.ops.write_reg_locked, row.write_reg_locked);
    Fill(phy.ops.sw_reset, row.sw_reset);
    Fill(phy.ops.check_polarity, row.check_polarity);
    Fill(phy.ops.force_speed_duplex, row.force_speed_duplex);
    Fill(phy.ops.get_cable_length, row.get_cable_length);
    Fill(phy.ops.get_info, row.get_info);
    return LAN1G_SUCCESS;
  }
  return LAN1G_ERR_PHY;
}

}  // namespace

// ---- set-up -----------------------------------------------------------------------------

void lan1g_init_function_pointers_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->mac.ops.init_params = lan1g_init_mac_params_baltreelan;
  hw->nvm.ops.init_params = lan1g_init_nvm_params_baltreelan;
  switch (hw->mac.type) {
    case lan1g_baltreelan:
    case lan1g_baltreelan_2:
    case lan1g_tollandlan:
      hw->phy.ops.init_params = lan1g_init_phy_params_baltreelan;
      break;
    case lan1g_strelllan:
    case lan1g_strell2lan:
    case lan1g_strell_yorvel:
      hw->phy.ops.init_params = lan1g_init_phy_params_strelllan;
      break;
    default:
      break;
  }
}

std::int32_t lan1g_init_mac_params_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_mac_info& mac = hw->mac;
  hw->phy.media_type = lan1g_media_type_copper;
  mac.mta_reg_count = kMtaRegisters;
  mac.rar_entry_count = mac.type == lan1g_baltreelan ? kReceiveAddressesBaltreelan : kReceiveAddresses;
  mac.asf_firmware_present = true;
  mac.has_fwsm = true;
  mac.arc_subsystem_valid = false;
  mac.adaptive_ifs = true;

  mac.ops.get_bus_info = lan1g_get_bus_info_baltreelan;
  mac.ops.set_lan_id = lan1g_set_lan_id_single_port;
  mac.ops.reset_hw = lan1g_reset_hw_baltreelan;
  mac.ops.init_hw = lan1g_init_hw_baltreelan;
  mac.ops.setup_link = lan1g_setup_link_baltreelan;
  mac.ops.setup_media_link = mac.type == lan1g_strell_yorvel ? lan1g_setup_copper_link_strell_yorvel
                                                             : lan1g_setup_copper_link_baltreelan;
  mac.ops.check_for_link = lan1g_check_for_copper_link_baltreelan;
  mac.ops.get_link_up_info = lan1g_get_link_up_info_baltreelan;
  if (mac.type == lan1g_strell_yorvel) mac.ops.set_obff_timer = lan1g_set_obff_timer_strell_yorvel;
  mac.ops.update_mc_addr_list = lan1g_update_mc_addr_list_generic;
  mac.ops.clear_hw_cntrs = lan1g_clear_hw_cntrs_baltreelan;

  if (mac.type >= lan1g_strelllan) {
    std::uint16_t word = 0;
    lan1g_read_pci_cfg(hw, kPciRevisionWord, &word);
    hw->revision_id = static_cast<std::uint8_t>(word & kRevisionMask);
    mac.ops.check_mng_mode = lan1g_check_mng_mode_strelllan;
    mac.ops.id_led_init = lan1g_id_led_init_strelllan;
    mac.ops.setup_led = lan1g_setup_led_strelllan;
    mac.ops.cleanup_led = lan1g_cleanup_led_strelllan;
    mac.ops.led_on = lan1g_led_on_strelllan;
    mac.ops.led_off = lan1g_led_off_strelllan;
    if (mac.type == lan1g_strell2lan) {
      mac.rar_entry_count = kReceiveAddressesStrell2;
      mac.ops.rar_set = lan1g_rar_set_strell2lan;
    }
    if (mac.type >= lan1g_strell2lan) mac.ops.update_mc_addr_list = lan1g_update_mc_addr_list_strell2lan;
  } else {
    mac.ops.check_mng_mode = lan1g_check_mng_mode_baltreelan;
    mac.ops.id_led_init = lan1g_id_led_init_generic;
    mac.ops.blink_led = lan1g_blink_led_generic;
    mac.ops.setup_led = lan1g_setup_led_generic;
    mac.ops.cleanup_led = lan1g_cleanup_led_baltreelan;
    mac.ops.led_on = lan1g_led_on_baltreelan;
    mac.ops.led_off = lan1g_led_off_baltreelan;
  }
  if (mac.type == lan1g_strell_yorvel) {
    mac.rar_entry_count = kReceiveAddressesYorvel;
    mac.ops.rar_set = lan1g_rar_set_strell_yorvel;
  }
  // Type 19's interconnect lock-loss workaround is on from the start.
  if (mac.type == lan1g_baltreelan) hw->chip_spec.baltreelan.pvln_lock_loss_workaround = true;

  const lan1g_device_id_entry* entry = lan1g_find_device_id(hw->device_id);
  mac.fpga_platform = entry != nullptr && (entry->flags & LAN1G_ID_FPGA) != 0;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_phy_params_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_phy_info& phy = hw->phy;
  phy.addr = 1;
  phy.reset_delay_us = kPhyResetDelayUs;
  InstallPhyLock(hw);
  phy.ops.get_cable_length = lan1g_get_cable_length_quarn_2;
  phy.ops.read_reg = lan1g_read_phy_reg_quarn;
  phy.ops.write_reg = lan1g_write_phy_reg_quarn;
  phy.ops.set_d0_lplu_state = lan1g_set_d0_lplu_state_baltreelan;
  phy.ops.set_d3_lplu_state = lan1g_set_d3_lplu_state_baltreelan;

  std::int32_t ret_val = lan1g_probe_phy_address(hw);
  if (ret_val != LAN1G_SUCCESS) {
    phy.ops.read_reg = lan1g_read_phy_reg_grunde;
    phy.ops.write_reg = lan1g_write_phy_reg_grunde;
    ret_val = lan1g_probe_phy_address(hw);
    if (ret_val != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Cannot determine PHY addr. Erroring out\n");
      return ret_val;
    }
  }

  phy.id = 0;
  for (std::uint32_t tries = 0; lan1g_phy_type_for_id(phy.id) == lan1g_phy_unknown && tries < lan1g_polls.phy_id;
       ++tries) {
    lan1g_msec_delay(1);
    ret_val = lan1g_get_phy_id(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }

  return UsePhyType(hw, false);
}

std::int32_t lan1g_init_phy_params_strelllan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_phy_info& phy = hw->phy;
  phy.addr = 1;
  phy.reset_delay_us = kPhyResetDelayUs;
  phy.autoneg_mask = kAutonegMaskAll;
  phy.id = 0;
  InstallPhyLock(hw);
  phy.ops.set_page = lan1g_set_page_quarn;
  phy.ops.read_reg = lan1g_read_phy_reg_dresk;
  phy.ops.read_reg_locked = lan1g_read_phy_reg_dresk_locked;
  phy.ops.read_reg_page = lan1g_read_phy_reg_page_dresk;
  phy.ops.write_reg = lan1g_write_phy_reg_dresk;
  phy.ops.write_reg_locked = lan1g_write_phy_reg_dresk_locked;
  phy.ops.write_reg_page = lan1g_write_phy_reg_page_dresk;
  phy.ops.set_d0_lplu_state = lan1g_set_lplu_state_strelllan;
  phy.ops.set_d3_lplu_state = lan1g_set_lplu_state_strelllan;

  std::int32_t ret_val = lan1g_init_phy_workarounds_strelllan(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  if (phy.id == 0) {
    bool slow = hw->mac.type == lan1g_strell2lan || hw->mac.type == lan1g_strell_yorvel;
    if (!slow) {
      ret_val = lan1g_get_phy_id(hw);
      if (ret_val != LAN1G_SUCCESS) return ret_val;
      slow = phy.id == 0 || phy.id == kUnreadId;
    }
    if (slow) {
      ret_val = lan1g_set_mdio_slow_mode_dresk(hw);
      if (ret_val != LAN1G_SUCCESS) return ret_val;
      ret_val = lan1g_get_phy_id(hw);
      if (ret_val != LAN1G_SUCCESS) return ret_val;
    }
  }

  return UsePhyType(hw, true);
}

// ---- PHY bring-up -------------------------------------------------------------------------

std::int32_t lan1g_init_phy_workarounds_strelllan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t fwsm = lan1g_read_reg(hw, LAN1G_FWSM);
  lan1g_gate_hw_phy_config_baltreelan(hw, true);

  std::int32_t ret_val = hw->phy.ops.acquire(hw);
  if (ret_val != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Failed to initialize PHY flow\n");
  } else {
    // Whether the PHY must be made to answer: a PHY that answers at once is
    // left alone; a strelllan with firmware running is reset only.
    bool toggle = false;
    switch (hw->mac.type) {
      case lan1g_strell_yorvel:
        if (lan1g_phy_answers_strelllan(hw)) break;
        // Keep the interconnect out of the way while the PHY comes up.
        lan1g_write_reg(hw, LAN1G_CTRL_EXT, lan1g_read_reg(hw, LAN1G_CTRL_EXT) | kCtrlExtForceSmbus);
        lan1g_msec_delay(kForceSmbusWaitMs);
        [[fallthrough]];
      case lan1g_strell2lan:
        if (lan1g_phy_answers_strelllan(hw)) break;
        [[fallthrough]];
      case lan1g_strelllan:
        toggle = !(hw->mac.type == lan1g_strelllan && FirmwareValid(fwsm));
        break;
      default:
        break;
    }

    if (toggle) {
      if (hw->phy.ops.check_reset_block(hw) != LAN1G_SUCCESS) {
        LAN1G_DIAG("%s: Required LANPHYPC toggle blocked by Warden\n");
        ret_val = LAN1G_ERR_PHY;
      } else {
        lan1g_toggle_lanphypc_strell_yorvel(hw);
        if (hw->mac.type == lan1g_strell_yorvel && !lan1g_phy_answers_strelllan(hw)) {
          lan1g_write_reg(hw, LAN1G_CTRL_EXT, lan1g_read_reg(hw, LAN1G_CTRL_EXT) & ~kCtrlExtForceSmbus);
          if (!lan1g_phy_answers_strelllan(hw)) ret_val = LAN1G_ERR_PHY;
        }
      }
    }
    hw->phy.ops.release(hw);
    if (ret_val == LAN1G_SUCCESS) ret_val = lan1g_phy_hw_reset_generic(hw);
  }

  if (hw->mac.type == lan1g_strell2lan && !FirmwareValid(fwsm)) {
    lan1g_msec_delay(kUngateWaitMs);
    lan1g_gate_hw_phy_config_baltreelan(hw, false);
  }
  return ret_val;
}

bool lan1g_phy_answers_strelllan(lan1g_hw* hw) {
  lan1g_phy_info& phy = hw->phy;
  std::uint32_t revision = 0;
  const std::uint32_t id = ReadIdLocked(hw, &revision);

  bool answers = false;
  if (phy.id != 0) {
    answers = phy.id == id;
  } else if (id != 0) {
    phy.id = id;
    phy.revision = revision;
    answers = true;
  }

  if (!answers) {
    // Last chance at the slower MDIO clock: the identifier as the unlocked
    // path reads it.
    const std::uint32_t known = phy.id;
    phy.ops.release(hw);
    std::int32_t ret_val = lan1g_set_mdio_slow_mode_dresk(hw);
    if (ret_val == LAN1G_SUCCESS) ret_val = lan1g_get_phy_id(hw);
    const std::int32_t taken = phy.ops.acquire(hw);
    if (ret_val != LAN1G_SUCCESS || taken != LAN1G_SUCCESS) return false;
    const std::uint32_t read = phy.id;
    answers = read != 0 && read != kUnreadId && (known == 0 || read == known);
    if (!answers) {
      // Not the PHY set up (or nothing usable): keep the identifier known before.
      phy.id = known;
      return false;
    }
  }

  if (hw->mac.type == lan1g_strell_yorvel) {
    // Unblock the PHY's own power management now that it answers; a failed
    // access here leaves the PHY answering all the same.
    std::uint16_t data = 0;
    (void)phy.ops.read_reg_locked(hw, kPhyPortControl23, &data);
    (void)phy.ops.write_reg_locked(hw, kPhyPortControl23, static_cast<std::uint16_t>(data & ~kPortControl23Bit0));
    lan1g_write_reg(hw, LAN1G_CTRL_EXT, lan1g_read_reg(hw, LAN1G_CTRL_EXT) & ~kCtrlExtForceSmbus);
  }
  return true;
}

void lan1g_toggle_lanphypc_strell_yorvel(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t timing = lan1g_read_reg(hw, kPhyConfigTiming);
  lan1g_write_reg(hw, kPhyConfigTiming, (timing & ~kPhyConfigTimingMask) | kPhyConfigTiming50ms);

  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  ctrl &= ~(kCtrlLanphypcOverride | kCtrlLanphypcValue);
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl | kCtrlLanphypcOverride);
  lan1g_write_flush(hw);
  lan1g_usec_delay(kLanphypcHoldUs);
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  lan1g_write_flush(hw);

  if (hw->mac.type != lan1g_strell_yorvel) {
    lan1g_msec_delay(kLanphypcWaitMs);
    return;
  }
  for (std::uint32_t poll = 0; poll < lan1g_polls.lanphypc_done; ++poll) {
    lan1g_msec_delay(kLanphypcPollMs);
    if ((lan1g_read_reg(hw, LAN1G_CTRL_EXT) & kCtrlExtLanphypcDone) != 0) break;
  }
  lan1g_msec_delay(kLanphypcSettleMs);
}

std::int32_t lan1g_set_mdio_slow_mode_dresk(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t data = 0;
  const std::int32_t ret_val = hw->phy.ops.read_reg(hw, kPhyKmrnMode, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return hw->phy.ops.write_reg(hw, kPhyKmrnMode, static_cast<std::uint16_t>(data | kKmrnSlowMdio));
}

void lan1g_gate_hw_phy_config_baltreelan(lan1g_hw* hw, bool gate) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type < lan1g_strell2lan) return;
  const std::uint32_t extcnf = lan1g_read_reg(hw, LAN1G_EXTCNF_CTRL);
  lan1g_write_reg(hw, LAN1G_EXTCNF_CTRL, gate ? extcnf | kExtcnfGatePhyConfig : extcnf & ~kExtcnfGatePhyConfig);
}

// ---- software flag, manageability, reset block ------------------------------------------------

std::int32_t lan1g_acquire_swflag_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  HwlDebugPrint(LAN1G_TRACE_DIAG, "Shared code requesting mutex acquire, we ignore");
  std::int32_t ret_val = LAN1G_SUCCESS;
  std::uint32_t extcnf = 0;
  std::uint32_t tries = 0;
  for (; tries < lan1g_polls.swflag_free; ++tries) {
    extcnf = lan1g_read_reg(hw, LAN1G_EXTCNF_CTRL);
    if ((extcnf & LAN1G_EXTCNF_CTRL_SWFLAG) == 0) break;
    lan1g_msec_delay(1);
  }
  if (tries == lan1g_polls.swflag_free) {
    LAN1G_DIAG("%s: SW has already locked the resource.\n");
    ret_val = LAN1G_ERR_CONFIG;
  } else {
    lan1g_write_reg(hw, LAN1G_EXTCNF_CTRL, extcnf | LAN1G_EXTCNF_CTRL_SWFLAG);
    for (tries = 0; tries < lan1g_polls.swflag_set; ++tries) {
      extcnf = lan1g_read_reg(hw, LAN1G_EXTCNF_CTRL);
      if ((extcnf & LAN1G_EXTCNF_CTRL_SWFLAG) != 0) break;
      lan1g_msec_delay(1);
    }
    if (tries == lan1g_polls.swflag_set) {
      LAN1G_DIAG("%s: Failed to acquire the semaphore, FW or HW has it: FWSM=0x%8.8x EXTCNF_CTRL=0x%8.8x)\n",
                 lan1g_read_reg(hw, LAN1G_FWSM), extcnf);
      lan1g_write_reg(hw, LAN1G_EXTCNF_CTRL, extcnf & ~LAN1G_EXTCNF_CTRL_SWFLAG);
      ret_val = LAN1G_ERR_CONFIG;
    }
  }
  if (ret_val != LAN1G_SUCCESS) HwlDebugPrint(LAN1G_TRACE_DIAG, "Shared code requesting mutex release, we ignore");
  return ret_val;
}

void lan1g_release_swflag_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t extcnf = lan1g_read_reg(hw, LAN1G_EXTCNF_CTRL);
  if ((extcnf & LAN1G_EXTCNF_CTRL_SWFLAG) != 0) {
    lan1g_write_reg(hw, LAN1G_EXTCNF_CTRL, extcnf & ~LAN1G_EXTCNF_CTRL_SWFLAG);
  } else {
    LAN1G_DIAG("%s: Semaphore unexpectedly released by sw/fw/hw\n");
  }
  HwlDebugPrint(LAN1G_TRACE_DIAG, "Shared code requesting mutex release, we ignore");
}

bool lan1g_check_mng_mode_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t fwsm = lan1g_read_reg(hw, LAN1G_FWSM);
  return FirmwareValid(fwsm) && (fwsm & kFwsmModeMask) == kFwsmModeIamt;
}

bool lan1g_check_mng_mode_strelllan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t fwsm = lan1g_read_reg(hw, LAN1G_FWSM);
  return FirmwareValid(fwsm) && (fwsm & kFwsmBit2) != 0;
}

std::int32_t lan1g_check_reset_block_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.reset_disable) return LAN1G_BLK_PHY_RESET;
  return (lan1g_read_reg(hw, LAN1G_FWSM) & kFwsmResetAllowed) != 0 ? LAN1G_SUCCESS : LAN1G_BLK_PHY_RESET;
}

// ---- EMI ------------------------------------------------------------------------------------

std::int32_t lan1g_access_emi_reg_locked(lan1g_hw* hw, std::uint16_t address, std::uint16_t* data, bool read) {
  LAN1G_TRACE_ENTER();
  const std::int32_t ret_val = hw->phy.ops.write_reg_locked(hw, kEmiAddress, address);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return read ? hw->phy.ops.read_reg_locked(hw, kEmiData, data) : hw->phy.ops.write_reg_locked(hw, kEmiData, *data);
}

std::int32_t lan1g_read_emi_reg_locked(lan1g_hw* hw, std::uint16_t address, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  return lan1g_access_emi_reg_locked(hw, address, data, true);
}

std::int32_t lan1g_write_emi_reg_locked(lan1g_hw* hw, std::uint16_t address, std::uint16_t data) {
  LAN1G_TRACE_ENTER();
  return lan1g_access_emi_reg_locked(hw, address, &data, false);
}
