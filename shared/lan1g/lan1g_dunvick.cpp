// The dunvick family's chip file (MAC types 13 to 17): filler, parameters,
// semaphores, low-power link-up and NVM.
#include "lan1g_dunvick.h"

#include <cstdint>

#include "lan1g_api.h"
#include "lan1g_device_ids.h"
#include "lan1g_dunvick_mac.h"
#include "lan1g_link_generic.h"
#include "lan1g_mac_generic.h"
#include "lan1g_manage.h"
#include "lan1g_nvm_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_setup.h"
#include "lan1g_polls.h"

namespace {

constexpr std::uint32_t kSwsmPortBit = 0x1;      // shared by the two ports
constexpr std::uint32_t kSwsmFirmwareBit = 0x2;  // shared with firmware
constexpr std::uint32_t kSemaphoreWaitUs = 50;
constexpr std::uint32_t kStuckLimit = 2;  // beyond it, stage 1 looks once
constexpr std::uint32_t kPortInitialised = 0x5B58;
constexpr std::uint32_t kPortInitialisedBit = 0x2;

constexpr std::uint32_t kOwnershipWaitMs = 2;

constexpr std::uint32_t kEecdSizeShift = 11;  // bits 11-14
constexpr std::uint32_t kEecdSizeMask = 0xF;
constexpr std::uint32_t kEecdAddressBits = 0x00000400;
constexpr std::uint32_t kEecdFlashBits = 0x00018000;  // both set: a flash
constexpr std::uint32_t kEecdSecondBank = 0x00100000;
constexpr std::uint32_t kEecdFlashUpdate = 0x00080000;
constexpr std::uint32_t kSpiMaxSizeShift = 14;
constexpr std::uint32_t kSpiSizeBase = 6;
constexpr std::uint16_t kFlashWords = 2048;
constexpr std::int32_t kOverrideSmall = 1;
constexpr std::int32_t kOverrideLarge = 2;

constexpr std::uint32_t kEewrStart = 0x1;
constexpr std::uint32_t kEewrAddressShift = 2;
constexpr std::uint32_t kEewrDataShift = 16;
constexpr std::int32_t kPollWrite = 1;

constexpr std::uint32_t kFlashOpcode = 0x103C;
constexpr std::uint32_t kFlashOpcodeShift = 8;
constexpr std::uint32_t kFlashOpcodeUpdate = 0xDB;
constexpr std::uint32_t kHicrFlashStep1 = 0x40;
constexpr std::uint32_t kHicrFlashStep2 = 0x80;

constexpr std::uint16_t kNvmLedDefault = 0x0004;
constexpr std::uint16_t kNvmInitControl = 0x0010;
constexpr std::uint16_t kNvmInitControlFixed = 0x0010;  // set: the image needs no fix
constexpr std::uint16_t kNvmWord23 = 0x0023;
constexpr std::uint16_t kNvmWord23Fix = 0x8000;
constexpr std::uint16_t kNvmWord19 = 0x0019;
constexpr std::uint16_t kNvmWord19Set = 0x1000;
constexpr std::uint16_t kNvmWord1B = 0x001B;
constexpr std::uint16_t kNvmWord1BKeepRalvo = 0xFFBF;
constexpr std::uint16_t kNvmWord1BKeep = 0xFC3F;
constexpr std::uint16_t kNvmWord4A = 0x004A;
constexpr std::uint16_t kNvmWord4AKeepFlash = 0xFFDF;
constexpr std::uint16_t kLedWordOld = 0xF746;
constexpr std::uint16_t kLedWordNew = 0x1811;
constexpr std::uint16_t kLedWordDefault = 0x8911;
constexpr std::uint16_t kLedWordBlank = 0x0000;
constexpr std::uint16_t kLedWordErased = 0xFFFF;

constexpr std::uint32_t kConfigDone = 0x1010;
constexpr std::uint32_t kConfigDoneBit = 0x00040000;

constexpr std::uint32_t kPhyId1 = 2;
constexpr std::uint32_t kPhyId2 = 3;
constexpr std::uint32_t kPhyPortConfig = 16;
constexpr std::uint32_t kPhyPowerManagement = 25;
constexpr std::uint16_t kSmartSpeed = 0x0080;
constexpr std::uint16_t kD0Lplu = 0x0002;
constexpr std::uint32_t kPmD0Lplu = 0x2;  // MAC-side PHY power management
constexpr std::uint32_t kPmD3Lplu = 0x4;
constexpr std::uint16_t kRevisionMask = 0x000F;
constexpr std::uint32_t kPhyIdQuarn2 = LAN1G_PHY_ID_QUARN_2;
constexpr std::uint32_t kPhyIdOmbrey = LAN1G_PHY_ID_M88_CC0;
constexpr std::uint32_t kPhyIdRalvo = LAN1G_PHY_ID_GRUNDE_2;
constexpr std::uint32_t kPhyIdRalvoBoard = LAN1G_PHY_ID_M88_CD0;

constexpr std::uint32_t kFwsmMode = 0xE;

bool IsDualPort(const lan1g_hw* hw) { return hw->mac.type == lan1g_dunvick || hw->mac.type == lan1g_dunvick_2; }
bool IsRalvo(const lan1g_hw* hw) { return hw->mac.type == lan1g_ralvo || hw->mac.type == lan1g_hawdon; }
bool IsFamily(const lan1g_hw* hw) { return hw->mac.type >= lan1g_dunvick && hw->mac.type <= lan1g_hawdon; }
bool IsFlash(const lan1g_hw* hw) { return hw->nvm.type == lan1g_nvm_flash_hw; }

// Advertisements for which D3 low-power link-up may drop to the lowest
// speed: all speeds, all but 1000, 10 only.
bool LpluAllowed(std::uint16_t advertised) { return advertised == 0x2F || advertised == 0x0F || advertised == 0x03; }

// The three texts stand for an operating-system lock this library does not
// take: the ownership bit alone serialises.
void TraceMutex(const char* text) { HwlDebugPrint(LAN1G_TRACE_DIAG, "%s", text); }

// A firmware image older than the port bit leaves it set; whoever comes
// first on the card clears it. Whether it was set.
bool ClearStuckPortBit(lan1g_hw* hw) {
  const std::uint32_t swsm = lan1g_read_reg(hw, LAN1G_SWSM);
  lan1g_write_reg(hw, LAN1G_SWSM, swsm & ~kSwsmPortBit);
  return (swsm & kSwsmPortBit) != 0;
}

// Up to `waits` polls 1 ms apart for the flash update bit to clear.
bool FlashUpdateIdle(lan1g_hw* hw) {
  for (std::uint32_t i = 0; i < lan1g_polls.dunvick_flash_update; ++i) {
    if ((lan1g_read_reg(hw, LAN1G_EECD) & kEecdFlashUpdate) == 0) return true;
    lan1g_msec_delay(1);
  }
  return false;
}

// Whether NVM words [offset, offset + words) hold one the write path adjusts.
bool CoversFixedWord(std::uint16_t offset, std::uint16_t words) {
  const std::uint32_t end = std::uint32_t{offset} + words;
  for (const std::uint16_t word : {kNvmWord19, kNvmWord1B, kNvmWord4A}) {
    if (word >= offset && word < end) return true;
  }
  return false;
}

// The PHY of each kind of part: 13 and 14, 15, 16 and 17, and the 16/17
// validation board; each with the identifiers it accepts.
struct PhySetting {
  lan1g_phy_type type;
  std::uint32_t id;
  std::uint32_t other_id;  // 0: none
  std::int32_t (*set_d0_lplu_state)(lan1g_hw*, bool);
  std::int32_t (*set_d3_lplu_state)(lan1g_hw*, bool);
  std::int32_t (*acquire)(lan1g_hw*);
  void (*release)(lan1g_hw*);
  std::int32_t (*read_reg)(lan1g_hw*, std::uint32_t, std::uint16_t*);
  std::int32_t (*write_reg)(lan1g_hw*, std::uint32_t, std::uint16_t);
  std::int32_t (*get_cfg_done)(lan1g_hw*);
  std::int32_t (*get_info)(lan1g_hw*);
  std::int32_t (*check_polarity)(lan1g_hw*);
  std::int32_t (*force_speed_duplex)(lan1g_hw*);
  std::int32_t (*get_cable_length)(lan1g_hw*);
  std::int32_t (*sw_reset)(lan1g_hw*);  // null: the generic default stays
};
constexpr PhySetting kPhySettings[] = {
    {lan1g_phy_quarn_2, kPhyIdQuarn2, 0, lan1g_set_d0_lplu_state_dunvick, lan1g_set_d3_lplu_state_generic,
     lan1g_get_hw_semaphore_dunvick, lan1g_put_hw_semaphore_dunvick, lan1g_read_phy_reg_quarn,
     lan1g_write_phy_reg_quarn, lan1g_get_cfg_done_dunvick, lan1g_get_phy_info_quarn, lan1g_check_polarity_quarn,
     lan1g_phy_force_speed_duplex_quarn, lan1g_get_cable_length_quarn_2, nullptr},
    {lan1g_phy_m88, kPhyIdOmbrey, 0, lan1g_set_d0_lplu_state_dunvick, lan1g_set_d3_lplu_state_generic,
     lan1g_get_hw_semaphore_dunvick, lan1g_put_hw_semaphore_dunvick, lan1g_read_phy_reg_m88, lan1g_write_phy_reg_m88,
     lan1g_get_cfg_done_generic, lan1g_get_phy_info_m88, lan1g_check_polarity_m88, lan1g_phy_force_speed_duplex_m88,
     lan1g_get_cable_length_m88, lan1g_phy_sw_reset_generic},
    {lan1g_phy_grunde, kPhyIdRalvo, kPhyIdRalvoBoard, lan1g_set_d0_lplu_state_ralvo, lan1g_set_d3_lplu_state_ralvo,
     lan1g_get_hw_semaphore_ralvo, lan1g_put_hw_semaphore_ralvo, lan1g_read_phy_reg_grunde2,
     lan1g_write_phy_reg_grunde2, lan1g_get_cfg_done_generic, lan1g_get_phy_info_m88, lan1g_check_polarity_m88,
     lan1g_phy_force_speed_duplex_m88, lan1g_get_cable_length_m88, lan1g_phy_sw_reset_generic},
    {lan1g_phy_m88, kPhyIdRalvo, kPhyIdRalvoBoard, lan1g_set_d0_lplu_state_ralvo, lan1g_set_d3_lplu_state_ralvo,
     lan1g_get_hw_semaphore_ralvo, lan1g_put_hw_semaphore_ralvo, lan1g_read_phy_reg_m88, lan1g_write_phy_reg_m88,
     lan1g_get_cfg_done_generic, lan1g_get_phy_info_m88, lan1g_check_polarity_m88, lan1g_phy_force_speed_duplex_m88,
     lan1g_get_cable_length_m88, lan1g_phy_sw_reset_generic},
};

}  // namespace

// ---- filler and parameters ---------------------------------------------------------------
void lan1g_init_function_pointers_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->mac.ops.init_params = lan1g_init_mac_params_dunvick;
  hw->nvm.ops.init_params = lan1g_init_nvm_params_dunvick;
  hw->phy.ops.init_params = lan1g_init_phy_params_dunvick;
}

std::int32_t lan1g_init_mac_params_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_mac_info& mac = hw->mac;
  if (lan1g_device_id_has(hw->device_id, LAN1G_ID_FIBER)) {
    hw->phy.media_type = lan1g_media_type_fiber;
  } else if (lan1g_device_id_has(hw->device_id, LAN1G_ID_SERDES)) {
    hw->phy.media_type = lan1g_media_type_internal_serdes;
  } else {
    mac.fpga_platform = lan1g_device_id_has(hw->device_id, LAN1G_ID_FPGA);
    hw->phy.media_type = lan1g_media_type_copper;
  }
  mac.mta_reg_count = 128;
  mac.rar_entry_count = 15;
  mac.asf_firmware_present = true;
  mac.adaptive_ifs = true;
  mac.has_fwsm = !IsRalvo(hw);
  if (mac.type == lan1g_ombrey) {
    mac.arc_subsystem_valid = (lan1g_read_reg(hw, LAN1G_FWSM) & kFwsmMode) != 0;
  }

  lan1g_mac_ops& ops = mac.ops;
  switch (hw->phy.media_type) {
    case lan1g_media_type_fiber:
      ops.setup_media_link = lan1g_setup_fiber_serdes_link_dunvick;
      ops.check_for_link = lan1g_check_for_fiber_link_generic;
      ops.get_link_up_info = lan1g_get_speed_and_duplex_fiber_serdes_generic;
      break;
    case lan1g_media_type_internal_serdes:
      ops.setup_media_link = lan1g_setup_fiber_serdes_link_dunvick;
      ops.check_for_link = lan1g_check_for_serdes_link_dunvick;
      ops.get_link_up_info = lan1g_get_speed_and_duplex_fiber_serdes_generic;
      break;
    default:
      ops.setup_media_link = lan1g_setup_copper_link_dunvick;
      ops.check_for_link = lan1g_check_for_copper_link_generic;
      ops.get_link_up_info = lan1g_get_speed_and_duplex_copper_generic;
      break;
  }
  ops.get_bus_info = lan1g_get_bus_info_pcie_generic;
  ops.reset_hw = lan1g_reset_hw_dunvick;
  ops.init_hw = lan1g_init_hw_dunvick;
  ops.setup_link = lan1g_setup_link_dunvick;
  ops.update_mc_addr_list = lan1g_update_mc_addr_list_generic;
  ops.write_vfta = lan1g_write_vfta_generic;
  ops.clear_vfta = lan1g_clear_vfta_dunvick;
  ops.read_mac_addr = lan1g_read_mac_addr_dunvick;
  ops.clear_hw_cntrs = lan1g_clear_hw_cntrs_dunvick;
  ops.id_led_init = lan1g_id_led_init_generic;
  ops.setup_led = lan1g_setup_led_generic;
  ops.cleanup_led = lan1g_cleanup_led_generic;
  ops.led_off = lan1g_led_off_generic;
  if (IsRalvo(hw)) {
    ops.check_mng_mode = lan1g_check_mng_mode_ralvo;
    ops.led_on = lan1g_led_on_ralvo;
  } else {
    ops.check_mng_mode = lan1g_check_mng_mode_generic;
    ops.led_on = lan1g_led_on_generic;
    ops.blink_led = lan1g_blink_led_generic;
  }
  if (!IsDualPort(hw)) ops.set_lan_id = lan1g_set_lan_id_single_port;

  // The first port of a dual-port card marks the card and clears the bit;
  // the second leaves it to the first.
  bool clear = true;
  if (IsDualPort(hw)) {
    const std::uint32_t marks = lan1g_read_reg(hw, kPortInitialised);
    clear = (marks & kPortInitialisedBit) == 0;
    if (clear) lan1g_write_reg(hw, kPortInitialised, marks | kPortInitialisedBit);
  }
  if (clear && ClearStuckPortBit(hw)) LAN1G_DIAG("%s: Please update your Dunvick Pelgrave\n");
  hw->chip_spec.dunvick.stuck_port_bit_count = 0;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_nvm_params_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_nvm_info& nvm = hw->nvm;
  const std::uint32_t eecd = lan1g_read_reg(hw, LAN1G_EECD);
  nvm.opcode_bits = 8;
  nvm.delay_usec = 1;
  bool large = false;
  if (nvm.override == kOverrideSmall) {
    large = false;
  } else if (nvm.override == kOverrideLarge) {
    large = true;
  } else {
    large = (eecd & kEecdAddressBits) != 0;
  }
  nvm.page_size = large ? 32 : 8;
  nvm.address_bits = large ? 16 : 8;

  nvm.type = lan1g_nvm_eeprom_spi;
  if (!IsDualPort(hw) && (eecd & kEecdFlashBits) == kEecdFlashBits) nvm.type = lan1g_nvm_flash_hw;
  if (IsFlash(hw)) {
    nvm.word_size = kFlashWords;
    lan1g_write_reg(hw, LAN1G_EECD, eecd & ~kEecdSecondBank);
  } else {
    // The size field counts from 64 words; 14 caps it at 16384.
    std::uint32_t shift = ((eecd >> kEecdSizeShift) & kEecdSizeMask) + kSpiSizeBase;
    if (shift > kSpiMaxSizeShift) shift = kSpiMaxSizeShift;
    nvm.word_size = static_cast<std::uint16_t>(1U << shift);
  }

  lan1g_nvm_ops& ops = nvm.ops;
  if (IsRalvo(hw)) {
    ops.acquire = lan1g_get_hw_semaphore_ralvo;
    ops.release = lan1g_put_hw_semaphore_ralvo;
  } else {
    ops.acquire = lan1g_acquire_nvm_dunvick;
    ops.release = lan1g_release_nvm_dunvick;
  }
  ops.read = lan1g_read_nvm_eerd;
  ops.update_checksum = lan1g_update_nvm_checksum_dunvick;
  ops.validate_checksum = lan1g_validate_nvm_checksum_dunvick;
  ops.valid_led_default = lan1g_valid_led_default_dunvick;
  ops.write = lan1g_write_nvm_dunvick;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_phy_params_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!IsFamily(hw)) return LAN1G_ERR_PHY;
  lan1g_phy_info& phy = hw->phy;
  if (phy.media_type != lan1g_media_type_copper) {
    phy.type = lan1g_phy_none;
    return LAN1G_SUCCESS;
  }
  phy.addr = 1;
  phy.autoneg_mask = 0x2F;
  phy.reset_delay_us = 100;

  const PhySetting* setting = &kPhySettings[0];
  if (hw->mac.type == lan1g_ombrey) {
    setting = &kPhySettings[1];
  } else if (IsRalvo(hw)) {
    TraceMutex("Shared code requesting mutex init, we ignore");
    setting = hw->mac.fpga_platform ? &kPhySettings[3] : &kPhySettings[2];
  }
  phy.type = setting->type;
  lan1g_phy_ops& ops = phy.ops;
  ops.check_reset_block = lan1g_check_reset_block_generic;
  ops.hw_reset = lan1g_phy_hw_reset_generic;
  ops.power_up = lan1g_power_up_phy_copper;
  ops.power_down = lan1g_power_down_phy_copper_dunvick;
  ops.set_d0_lplu_state = setting->set_d0_lplu_state;
  ops.set_d3_lplu_state = setting->set_d3_lplu_state;
  ops.acquire = setting->acquire;
  ops.release = setting->release;
  ops.read_reg = setting->read_reg;
  ops.write_reg = setting->write_reg;
  ops.get_cfg_done = setting->get_cfg_done;
  ops.get_info = setting->get_info;
  ops.check_polarity = setting->check_polarity;
  ops.force_speed_duplex = setting->force_speed_duplex;
  ops.get_cable_length = setting->get_cable_length;
  if (setting->sw_reset != nullptr) ops.sw_reset = setting->sw_reset;

  const std::int32_t status = lan1g_get_phy_id_dunvick(hw);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Error getting PHY ID\n");
    return status;
  }
  const bool other = setting->other_id != 0 && phy.id == setting->other_id;
  if (phy.id != setting->id && !other) {
    LAN1G_DIAG("%s: PHY ID unknown: type = 0x%08x\n", phy.id);
    return LAN1G_ERR_PHY;
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_get_phy_id_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_phy_info& phy = hw->phy;
  if (IsDualPort(hw)) {
    // The quarn_2 sits inside the MAC: its identifier is known.
    phy.id = kPhyIdQuarn2;
    return LAN1G_SUCCESS;
  }
  if (hw->mac.type == lan1g_ombrey) return lan1g_get_phy_id(hw);

  // The second grunde revision is told apart by its revision nibble: the
  // identifier keeps it.
  std::uint16_t word = 0;
  std::int32_t status = phy.ops.read_reg(hw, kPhyId1, &word);
  if (status != LAN1G_SUCCESS) return status;
  phy.id = static_cast<std::uint32_t>(word) << 16;
  lan1g_usec_delay(20);
  word = 0;
  status = phy.ops.read_reg(hw, kPhyId2, &word);
  if (status != LAN1G_SUCCESS) return status;
  phy.id |= word;
  phy.revision = word & kRevisionMask;
  return LAN1G_SUCCESS;
}

// ---- semaphores -----------------------------------------------------------------------------
std::int32_t lan1g_get_hw_semaphore_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_dunvick_spec& spec = hw->chip_spec.dunvick;
  const std::uint32_t tries = std::uint32_t{hw->nvm.word_size} + 1;

  // Stage 1, the other port: a bit found stuck too often is looked at once.
  const std::uint32_t port_tries = spec.stuck_port_bit_count > kStuckLimit ? 1 : tries;
  std::uint32_t i = 0;
  for (; i < port_tries; ++i) {
    if ((lan1g_read_reg(hw, LAN1G_SWSM) & kSwsmPortBit) == 0) break;
    lan1g_usec_delay(kSemaphoreWaitUs);
  }
  if (i == port_tries) {
    LAN1G_DIAG("%s: Driver can't access device - SMBI bit is set.\n");
    ++spec.stuck_port_bit_count;
  }

  // Stage 2, firmware.
  for (i = 0; i < tries; ++i) {
    const std::uint32_t swsm = lan1g_read_reg(hw, LAN1G_SWSM);
    lan1g_write_reg(hw, LAN1G_SWSM, swsm | kSwsmFirmwareBit);
    if ((lan1g_read_reg(hw, LAN1G_SWSM) & kSwsmFirmwareBit) != 0) return LAN1G_SUCCESS;
    lan1g_usec_delay(kSemaphoreWaitUs);
  }
  lan1g_put_hw_semaphore_dunvick(hw);
  LAN1G_DIAG("%s: Driver can't access the NVM\n");
  return LAN1G_ERR_NVM;
}

void lan1g_put_hw_semaphore_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_write_reg(hw, LAN1G_SWSM, lan1g_read_reg(hw, LAN1G_SWSM) & ~(kSwsmPortBit | kSwsmFirmwareBit));
}

std::int32_t lan1g_get_hw_semaphore_ombrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t extcnf = lan1g_read_reg(hw, LAN1G_EXTCNF_CTRL);
  for (std::uint32_t i = 0; i < lan1g_polls.ombrey_flag; ++i) {
    lan1g_write_reg(hw, LAN1G_EXTCNF_CTRL, extcnf | LAN1G_EXTCNF_CTRL_SWFLAG);
    extcnf = lan1g_read_reg(hw, LAN1G_EXTCNF_CTRL);
    if ((extcnf & LAN1G_EXTCNF_CTRL_SWFLAG) != 0) return LAN1G_SUCCESS;
    lan1g_msec_delay(kOwnershipWaitMs);
  }
  lan1g_put_hw_semaphore_ombrey(hw);
  LAN1G_DIAG("%s: Driver can't access the PHY\n");
  return LAN1G_ERR_PHY;
}

void lan1g_put_hw_semaphore_ombrey(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_write_reg(hw, LAN1G_EXTCNF_CTRL, lan1g_read_reg(hw, LAN1G_EXTCNF_CTRL) & ~LAN1G_EXTCNF_CTRL_SWFLAG);
}

std::int32_t lan1g_get_hw_semaphore_ralvo(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  TraceMutex("Shared code requesting mutex acquire, we ignore");
  const std::int32_t status = lan1g_get_hw_semaphore_ombrey(hw);
  if (status != LAN1G_SUCCESS) TraceMutex("Shared code requesting mutex release, we ignore");
  return status;
}

void lan1g_put_hw_semaphore_ralvo(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_put_hw_semaphore_ombrey(hw);
  TraceMutex("Shared code requesting mutex release, we ignore");
}

// ---- low-power link-up ----------------------------------------------------------------------
std::int32_t lan1g_set_d0_lplu_state_dunvick(lan1g_hw* hw, bool active) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.read_reg == nullptr) return LAN1G_SUCCESS;
  std::uint16_t power = 0;
  std::int32_t status = lan1g_read_phy_reg(hw, kPhyPowerManagement, &power);
  if (status != LAN1G_SUCCESS) return status;

  // Active: smart speed would fight the low-power link, so off. Inactive:
  // smart speed as configured, or left alone when it is not.
  bool smart_speed_on = false;
  if (active) {
    status = lan1g_write_phy_reg(hw, kPhyPowerManagement, power | kD0Lplu);
    if (status != LAN1G_SUCCESS) return status;
  } else {
    status = lan1g_write_phy_reg(hw, kPhyPowerManagement, static_cast<std::uint16_t>(power & ~kD0Lplu));
    if (status != LAN1G_SUCCESS) return status;
    if (hw->phy.smart_speed != 1 && hw->phy.smart_speed != 2) return LAN1G_SUCCESS;
    smart_speed_on = hw->phy.smart_speed == 1;
  }
  std::uint16_t config = 0;
  status = lan1g_read_phy_reg(hw, kPhyPortConfig, &config);
  if (status != LAN1G_SUCCESS) return status;
  config = smart_speed_on ? (config | kSmartSpeed) : static_cast<std::uint16_t>(config & ~kSmartSpeed);
  return lan1g_write_phy_reg(hw, kPhyPortConfig, config);
}

std::int32_t lan1g_set_d0_lplu_state_ralvo(lan1g_hw* hw, bool active) {
  LAN1G_TRACE_ENTER();
  std::uint32_t power = lan1g_read_reg(hw, LAN1G_PHY_CTRL);
  power = active ? (power | kPmD0Lplu) : (power & ~kPmD0Lplu);
  lan1g_write_reg(hw, LAN1G_PHY_CTRL, power);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_set_d3_lplu_state_ralvo(lan1g_hw* hw, bool active) {
  LAN1G_TRACE_ENTER();
  std::uint32_t power = lan1g_read_reg(hw, LAN1G_PHY_CTRL);
  if (!active) {
    power &= ~kPmD3Lplu;
  } else if (LpluAllowed(hw->phy.autoneg_advertised)) {
    power |= kPmD3Lplu;
  }
  lan1g_write_reg(hw, LAN1G_PHY_CTRL, power);
  return LAN1G_SUCCESS;
}

// ---- NVM ------------------------------------------------------------------------------------
std::int32_t lan1g_acquire_nvm_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t status = lan1g_get_hw_semaphore_dunvick(hw);
  if (status != LAN1G_SUCCESS) return status;
  if (hw->mac.type != lan1g_ombrey) {
    status = lan1g_acquire_nvm_generic(hw);
    if (status != LAN1G_SUCCESS) {
      lan1g_put_hw_semaphore_dunvick(hw);
      return status;
    }
  }
  return LAN1G_SUCCESS;
}

void lan1g_release_nvm_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_release_nvm_generic(hw);
  lan1g_put_hw_semaphore_dunvick(hw);
}

void lan1g_validate_nvm_bits_dunvick(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (data == nullptr) return;
  const std::uint32_t end = std::uint32_t{offset} + words;
  const auto at = [&](std::uint16_t word) -> std::uint16_t* {
    return word >= offset && word < end ? &data[word - offset] : nullptr;
  };
  if (std::uint16_t* word = at(kNvmWord19)) *word |= kNvmWord19Set;
  if (std::uint16_t* word = at(kNvmWord1B)) *word &= hw->mac.type == lan1g_ralvo ? kNvmWord1BKeepRalvo : kNvmWord1BKeep;
  if (!IsDualPort(hw) && IsFlash(hw)) {
    if (std::uint16_t* word = at(kNvmWord4A)) *word &= kNvmWord4AKeepFlash;
  }
}

std::int32_t lan1g_write_nvm_dunvick(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  std::int32_t (*writer)(lan1g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*) = nullptr;
  if (IsDualPort(hw)) {
    writer = lan1g_write_nvm_spi;
  } else if (IsFamily(hw)) {
    writer = lan1g_write_nvm_eewr_dunvick;
  } else {
    return LAN1G_ERR_NVM;
  }
  // The fixed bits go to the NVM, not back to the caller: a range that holds
  // one of those words is written from a copy.
  if (data == nullptr || words == 0 || !CoversFixedWord(offset, words)) return writer(hw, offset, words, data);
  const std::uint32_t bytes = std::uint32_t{words} * sizeof(std::uint16_t);
  auto* copy = static_cast<std::uint16_t*>(HwlAllocateMemory(bytes, __FILE__, __LINE__));
  if (copy == nullptr) {
    LAN1G_DIAG("%s: Could not allocate the words to write\n");
    return LAN1G_ERR_NVM;
  }
  for (std::uint16_t i = 0; i < words; ++i) copy[i] = data[i];
  lan1g_validate_nvm_bits_dunvick(hw, offset, words, copy);
  const std::int32_t status = writer(hw, offset, words, copy);
  HwlFreeMemory(copy, __FILE__, __LINE__);
  return status;
}

std::int32_t lan1g_write_nvm_eewr_dunvick(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                          std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  const std::uint16_t size = hw->nvm.word_size;
  if (offset >= size || words > size - offset || words == 0 || data == nullptr) {
    LAN1G_DIAG("%s: nvm parameter(s) out of bounds\n");
    return LAN1G_ERR_NVM;
  }
  for (std::uint16_t i = 0; i < words; ++i) {
    std::int32_t status = lan1g_poll_eerd_eewr_done(hw, kPollWrite);
    if (status != LAN1G_SUCCESS) return status;
    const std::uint32_t eewr = std::uint32_t{data[i]} << kEewrDataShift |
                               (std::uint32_t{offset} + i) << kEewrAddressShift | kEewrStart;
    lan1g_write_reg(hw, LAN1G_EEWR, eewr);
    status = lan1g_poll_eerd_eewr_done(hw, kPollWrite);
    if (status != LAN1G_SUCCESS) return status;
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_update_nvm_checksum_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::int32_t status = lan1g_update_nvm_checksum_generic(hw);
  if (status != LAN1G_SUCCESS || !IsFlash(hw)) return status;

  // The words so far sit in the MAC's shadow; the update bit commits them
  // to the flash, once any update still running has ended.
  if (!FlashUpdateIdle(hw)) return LAN1G_ERR_NVM;
  const std::uint32_t opcode = (lan1g_read_reg(hw, kFlashOpcode) >> kFlashOpcodeShift) & 0xFF;
  if (opcode == kFlashOpcodeUpdate) {
    lan1g_write_reg(hw, LAN1G_HICR, kHicrFlashStep1);
    lan1g_write_flush(hw);
    lan1g_write_reg(hw, LAN1G_HICR, kHicrFlashStep2);
  }
  lan1g_write_reg(hw, LAN1G_EECD, lan1g_read_reg(hw, LAN1G_EECD) | kEecdFlashUpdate);
  if (!FlashUpdateIdle(hw)) return LAN1G_ERR_NVM;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_validate_nvm_checksum_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // Validation reports the image as it is once fixed; a failed fix shows in it.
  if (IsFlash(hw)) (void)lan1g_fix_nvm_checksum_dunvick(hw);
  return lan1g_validate_nvm_checksum_generic(hw);
}

std::int32_t lan1g_fix_nvm_checksum_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t word = 0;
  std::int32_t status = lan1g_read_nvm(hw, kNvmInitControl, 1, &word);
  if (status != LAN1G_SUCCESS) return status;
  if ((word & kNvmInitControlFixed) != 0) return LAN1G_SUCCESS;
  status = lan1g_read_nvm(hw, kNvmWord23, 1, &word);
  if (status != LAN1G_SUCCESS) return status;
  if ((word & kNvmWord23Fix) != 0) return LAN1G_SUCCESS;
  word |= kNvmWord23Fix;
  status = lan1g_write_nvm(hw, kNvmWord23, 1, &word);
  if (status != LAN1G_SUCCESS) return status;
  return lan1g_update_nvm_checksum(hw);
}

std::int32_t lan1g_valid_led_default_dunvick(lan1g_hw* hw, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (lan1g_read_nvm(hw, kNvmLedDefault, 1, data) != LAN1G_SUCCESS) *data = kLedWordErased;
  if (!IsDualPort(hw)) {
    if (*data == kLedWordOld) *data = kLedWordNew;
  } else if (*data == kLedWordBlank || *data == kLedWordErased) {
    *data = kLedWordDefault;
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_get_cfg_done_dunvick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  for (std::uint32_t i = 0; i < lan1g_polls.config_done; ++i) {
    if ((lan1g_read_reg(hw, kConfigDone) & kConfigDoneBit) != 0) return LAN1G_SUCCESS;
    lan1g_msec_delay(1);
  }
  LAN1G_DIAG("%s: MNG configuration cycle has not completed.\n");
  return LAN1G_ERR_RESET;
}
