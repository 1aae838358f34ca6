// The prattonlan's chip file (MAC type 18).
#include "lan1g_prattonlan.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "lan1g_api.h"
#include "lan1g_device_ids.h"
#include "lan1g_link_generic.h"
#include "lan1g_mac_generic.h"
#include "lan1g_manage.h"
#include "lan1g_nvm_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_setup.h"
#include "lan1g_polls.h"

namespace {

constexpr std::uint32_t kInterruptCause = 0x000C0;
constexpr std::uint32_t kInterruptMaskClear = 0x000D8;
constexpr std::uint32_t kReceiveControl = 0x00100;
constexpr std::uint32_t kTransmitControl = 0x00400;
constexpr std::uint32_t kTransmitIpg = 0x00404;
constexpr std::uint32_t kInterconnectTiming = 0x00410;  // low 10 bits follow the link speed
constexpr std::uint32_t kEepromMngControl = 0x01010;
constexpr std::uint32_t kTransmitDescriptorControl0 = 0x03828;
constexpr std::uint32_t kTransmitArbitration0 = 0x03840;
constexpr std::uint32_t kTransmitDescriptorControl1 = 0x03928;
constexpr std::uint32_t kTransmitArbitration1 = 0x03940;
constexpr std::uint32_t kReceiveFilterControl = 0x05008;
constexpr std::uint32_t kGcrRegister = 0x05F04;

// Device control.
constexpr std::uint32_t kCtrlSetLinkUp = 0x00000040;
constexpr std::uint32_t kCtrlForceSpeedDuplex = 0x00001800;
constexpr std::uint32_t kCtrlDeviceReset = 0x04000000;
constexpr std::uint32_t kCtrlExtKeep = 0xFF3FFFFF;
constexpr std::uint32_t kTctlPadShortPackets = 0x00000008;
constexpr std::uint32_t kTctlMultipleRequests = 0x10000000;
constexpr std::uint32_t kTctlReadDescriptorAhead = 0x01000000;
constexpr std::uint32_t kTxdctlCountDescriptors = 0x00400000;
constexpr std::uint32_t kTxdctlKeep = 0xFFC0FFFF;
constexpr std::uint32_t kTxdctlThresholds = 0x01010000;
constexpr std::uint32_t kTarcKeep = 0x87FFFFFF;
constexpr std::uint32_t kTarcNotCopper = 0x00100000;
constexpr std::uint32_t kTarcMultipleRequests = 0x10000000;
constexpr std::uint32_t kRfctlBits = 0x00030000;
constexpr std::uint32_t kTipgKeep = 0xFFF003FF;
constexpr std::uint32_t kTipgValue = 0x00010000;
constexpr std::uint32_t kGcrClear = 0xFFEFFFFF;
constexpr std::uint32_t kTimingMask = 0x000003FF;
constexpr std::uint32_t kTiming10_100 = 9;
constexpr std::uint32_t kTiming1000 = 8;
constexpr std::uint32_t kFwsmModeMask = 0x0000000E;
constexpr std::uint32_t kEecdSpiLarge = 0x00000400;  // 16 address bits, 32-byte pages
constexpr std::uint32_t kEecdSizeShift = 11;
constexpr std::uint32_t kEecdSizeMask = 0xF;
constexpr std::uint32_t kCfgDonePort0 = 0x00040000;
constexpr std::uint32_t kCfgDonePort1 = 0x00080000;

constexpr std::int32_t kNvmOverrideSpiSmall = 1;
constexpr std::int32_t kNvmOverrideSpiLarge = 2;
constexpr std::uint16_t kNvmSizeBase = 6;
constexpr std::uint16_t kNvmSizeMaxShift = 14;

// Interconnect registers.
constexpr std::uint32_t kPvlnControl = 0;
constexpr std::uint32_t kPvlnTwo = 2;
constexpr std::uint32_t kPvlnFour = 4;
constexpr std::uint32_t kPvlnNine = 9;
constexpr std::uint32_t kPvlnSpeed = 16;
constexpr std::uint32_t kPvlnMode = 31;
constexpr std::uint16_t kPvlnControlValue = 0x0808;
constexpr std::uint16_t kPvlnFourValue = 0xFFFF;
constexpr std::uint16_t kPvlnNineLinkBits = 0x003F;
constexpr std::uint16_t kPvlnNineResetBit = 0x0200;
constexpr std::uint16_t kPvlnTwoBit = 0x0010;
constexpr std::uint16_t kPvlnModeBit = 0x2000;
constexpr std::uint16_t kPvlnSpeed10_100 = 0x0004;
constexpr std::uint16_t kPvlnSpeed1000 = 0x0000;
constexpr std::uint16_t kPvlnModeMask = 0x000C;
constexpr std::uint16_t kPvlnModeNoPageCheck = 0x0004;

// PHY registers as (page, register) and their bits.
constexpr std::uint32_t kPhyPageSelect = 22;
constexpr std::uint32_t kPhyPageSelectHigh = 29;  // for registers 30 and 31
constexpr std::uint32_t kPhyPageMask = 0x7FF;
constexpr std::uint32_t kPhyRegisterMask = 0x1F;
constexpr std::uint32_t kPageCheckUsec = 200;
constexpr std::uint32_t kPhyControl = lan1g_phy_reg(0, 0);
constexpr std::uint32_t kPhySpecificControl = lan1g_phy_reg(0, 16);
constexpr std::uint32_t kPhyCableDistance = lan1g_phy_reg(5, 26);
constexpr std::uint32_t kPhyPage0Reg26 = lan1g_phy_reg(0, 26);
constexpr std::uint32_t kPhyMacControl = lan1g_phy_reg(2, 21);
constexpr std::uint32_t kPhyInterconnect = lan1g_phy_reg(193, 16);
constexpr std::uint32_t kPhyManageability = lan1g_phy_reg(193, 20);
constexpr std::uint32_t kPhyPage194Reg18 = lan1g_phy_reg(194, 18);
constexpr std::uint16_t kPhyControlReset = 0x8000;
constexpr std::uint16_t kPscrCrossoverMask = 0xFF9F;
constexpr std::uint16_t kPscrMdix = 0x0020;
constexpr std::uint16_t kPscrAutoCrossover = 0x0060;
constexpr std::uint16_t kPscrPolarityReversalOff = 0x0002;
constexpr std::uint16_t kMacControlSpeedMask = 0x0007;
constexpr std::uint16_t kMacControlSpeed10 = 0x0004;
constexpr std::uint16_t kMacControlSpeedOther = 0x0005;
constexpr std::uint16_t kMacControlBits = 0x0010;
constexpr std::uint16_t kMacControlSetup = 0x0017;
constexpr std::uint16_t kPage0Reg26Keep = 0xDFFF;
constexpr std::uint16_t kManageabilityBit = 0x0001;
constexpr std::uint16_t kInterconnectHalfDuplex = 0x0800;
constexpr std::uint16_t kPage194Bit = 0x0010;
constexpr std::uint32_t kPhyCableIndexMask = 0x7;
constexpr std::uint32_t kThessbyPhyId = LAN1G_PHY_ID_THESSBY;

constexpr std::uint16_t kSpeed1000 = 1000;
constexpr std::uint16_t kHalfDuplex = 1;

// NVM words adjusted on their way to the part.
constexpr std::uint16_t kNvmInitControl3 = 0x19;
constexpr std::uint16_t kNvmInitControl3Set = 0x1000;
constexpr std::uint16_t kNvmWord1B = 0x1B;
constexpr std::uint16_t kNvmWord1BKeep = 0xFC3F;
// The private copy covers the adjusted words up to the next write page.
constexpr std::uint16_t kNvmCopyWords = 64;

// Cable length by distance index: minimum at index, maximum at index + 5.
constexpr std::uint16_t kCableLengthTable[] = {0, 60, 115, 150, 150, 60, 115, 150, 180, 180, 255};
constexpr std::uint32_t kCableMaxOffset = 5;
constexpr std::uint32_t kCableIndexLimit = 6;  // 6 and 7 mean nothing
static_assert(kCableIndexLimit - 1 + kCableMaxOffset < std::size(kCableLengthTable));

bool IsCopper(const lan1g_hw* hw) { return hw->phy.media_type == lan1g_media_type_copper; }
lan1g_prattonlan_spec& Spec(lan1g_hw* hw) { return hw->chip_spec.prattonlan; }

std::uint16_t PhyResource(const lan1g_hw* hw) { return hw->bus.func != 0 ? LAN1G_SWFW_PHY1 : LAN1G_SWFW_PHY0; }

// Sets `bits` of an interconnect register; stops at the first failure.
[[nodiscard]] std::int32_t SetPvlnBits(lan1g_hw* hw, std::uint32_t reg, std::uint16_t bits) {
  std::uint16_t value = 0;
  const std::int32_t status = lan1g_read_pvln_reg_prattonlan(hw, reg, &value);
  if (status != LAN1G_SUCCESS) return status;
  return lan1g_write_pvln_reg_prattonlan(hw, reg, static_cast<std::uint16_t>(value | bits));
}

// Read-modify-write of a PHY register through the PHY slots.
[[nodiscard]] std::int32_t UpdatePhy(lan1g_hw* hw, std::uint32_t offset, std::uint16_t keep, std::uint16_t set) {
  std::uint16_t value = 0;
  const std::int32_t status = lan1g_read_phy_reg(hw, offset, &value);
  if (status != LAN1G_SUCCESS) return status;
  return lan1g_write_phy_reg(hw, offset, static_cast<std::uint16_t>((value & keep) | set));
}

void SetTiming(lan1g_hw* hw, std::uint32_t value) {
  const std::uint32_t reg = lan1g_read_reg(hw, kInterconnectTiming);
  lan1g_write_reg(hw, kInterconnectTiming, (reg & ~kTimingMask) | value);
}

// The paged access shared by read and write.
[[nodiscard]] std::int32_t PagedAccess(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data, bool read) {
  std::int32_t status = lan1g_acquire_phy_prattonlan(hw);
  if (status != LAN1G_SUCCESS) return status;

  const std::uint32_t reg = offset & kPhyRegisterMask;
  const std::uint32_t page_select = (reg == 30 || reg == 31) ? kPhyPageSelectHigh : kPhyPageSelect;
  const std::uint16_t page = static_cast<std::uint16_t>((offset >> LAN1G_PHY_PAGE_SHIFT) & kPhyPageMask);
  status = lan1g_write_phy_reg_mdic(hw, page_select, page);
  if (status != LAN1G_SUCCESS) {
    lan1g_release_phy_prattonlan(hw);
    return status;
  }

  const bool check = Spec(hw).mdic_page_check != 0;
  if (check) {
    lan1g_usec_delay(kPageCheckUsec);
    std::uint16_t selected = 0;
    status = lan1g_read_phy_reg_mdic(hw, page_select, &selected);
    if (status == LAN1G_SUCCESS && selected != page) {
      LAN1G_DIAG("%s: Page select reads back 0x%04x, 0x%04x written\n", selected, page);
      status = LAN1G_ERR_PHY;
    }
    if (status != LAN1G_SUCCESS) {
      lan1g_release_phy_prattonlan(hw);
      return status;
    }
    lan1g_usec_delay(kPageCheckUsec);
  }
  status = read ? lan1g_read_phy_reg_mdic(hw, reg, data) : lan1g_write_phy_reg_mdic(hw, reg, *data);
  if (check) lan1g_usec_delay(kPageCheckUsec);
  lan1g_release_phy_prattonlan(hw);
  return status;
}

// The words of a write from `offset` adjusted as the part must hold them.
void AdjustNvmWords(std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  for (std::uint32_t i = 0; i < words; ++i) {
    const std::uint32_t word = std::uint32_t{offset} + i;
    if (word == kNvmInitControl3) data[i] |= kNvmInitControl3Set;
    if (word == kNvmWord1B) data[i] &= kNvmWord1BKeep;
  }
}

}  // namespace

// ---- parameters ---------------------------------------------------------------------------
void lan1g_init_function_pointers_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->mac.ops.init_params = lan1g_init_mac_params_prattonlan;
  hw->nvm.ops.init_params = lan1g_init_nvm_params_prattonlan;
  hw->phy.ops.init_params = lan1g_init_phy_params_prattonlan;
}

std::int32_t lan1g_init_mac_params_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->phy.media_type = lan1g_device_id_has(hw->device_id, LAN1G_ID_SERDES) ? lan1g_media_type_internal_serdes
                                                                           : lan1g_media_type_copper;
  lan1g_mac_info& mac = hw->mac;
  mac.mta_reg_count = 128;
  mac.rar_entry_count = 15;
  mac.asf_firmware_present = true;
  mac.has_fwsm = true;
  mac.arc_subsystem_valid = (lan1g_read_reg(hw, LAN1G_FWSM) & kFwsmModeMask) != 0;
  mac.adaptive_ifs = false;

  lan1g_mac_ops& ops = mac.ops;
  if (IsCopper(hw)) {
    ops.check_for_link = lan1g_check_for_copper_link_generic;
    ops.setup_media_link = lan1g_setup_copper_link_prattonlan;
  } else {
    ops.check_for_link = lan1g_check_for_serdes_link_generic;
    ops.setup_media_link = lan1g_setup_fiber_serdes_link_generic;
  }
  ops.get_bus_info = lan1g_get_bus_info_pcie_generic;
  ops.reset_hw = lan1g_reset_hw_prattonlan;
  ops.init_hw = lan1g_init_hw_prattonlan;
  ops.setup_link = lan1g_setup_link_generic;
  ops.check_mng_mode = lan1g_check_mng_mode_generic;
  ops.update_mc_addr_list = lan1g_update_mc_addr_list_generic;
  ops.write_vfta = lan1g_write_vfta_generic;
  ops.clear_vfta = lan1g_clear_vfta_generic;
  ops.read_mac_addr = lan1g_read_mac_addr_prattonlan;
  ops.id_led_init = lan1g_id_led_init_generic;
  ops.blink_led = lan1g_blink_led_generic;
  ops.setup_led = lan1g_setup_led_generic;
  ops.cleanup_led = lan1g_cleanup_led_generic;
  ops.led_on = lan1g_led_on_generic;
  ops.led_off = lan1g_led_off_generic;
  ops.clear_hw_cntrs = lan1g_clear_hw_cntrs_prattonlan;
  ops.get_link_up_info = lan1g_get_link_up_info_prattonlan;

  // The PHY resource bit depends on the LAN function.
  if (ops.set_lan_id != nullptr) ops.set_lan_id(hw);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_nvm_params_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_nvm_info& nvm = hw->nvm;
  const std::uint32_t eecd = lan1g_read_reg(hw, LAN1G_EECD);
  nvm.type = lan1g_nvm_eeprom_spi;
  nvm.opcode_bits = 8;
  nvm.delay_usec = 1;
  bool large = false;
  switch (nvm.override) {
    case kNvmOverrideSpiSmall:
      large = false;
      break;
    case kNvmOverrideSpiLarge:
      large = true;
      break;
    default:
      large = (eecd & kEecdSpiLarge) != 0;
      break;
  }
  nvm.page_size = large ? 32 : 8;
  nvm.address_bits = large ? 16 : 8;
  const std::uint16_t size = static_cast<std::uint16_t>((eecd >> kEecdSizeShift) & kEecdSizeMask);
  nvm.word_size = static_cast<std::uint16_t>(1u << std::min<std::uint16_t>(size + kNvmSizeBase, kNvmSizeMaxShift));

  nvm.ops.acquire = lan1g_acquire_nvm_prattonlan;
  nvm.ops.read = lan1g_read_nvm_eerd;
  nvm.ops.release = lan1g_release_nvm_prattonlan;
  nvm.ops.update_checksum = lan1g_update_nvm_checksum_generic;
  nvm.ops.valid_led_default = lan1g_valid_led_default_generic;
  nvm.ops.validate_checksum = lan1g_validate_nvm_checksum_generic;
  nvm.ops.write = lan1g_write_nvm_prattonlan;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_phy_params_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_phy_info& phy = hw->phy;
  if (!IsCopper(hw)) {
    phy.type = lan1g_phy_none;
    return LAN1G_SUCCESS;
  }
  phy.addr = 1;
  phy.autoneg_mask = 0x2F;
  phy.reset_delay_us = 100;
  phy.type = lan1g_phy_thessby;

  lan1g_phy_ops& ops = phy.ops;
  ops.power_up = lan1g_power_up_phy_copper;
  ops.power_down = lan1g_power_down_phy_copper_prattonlan;
  ops.acquire = lan1g_acquire_phy_prattonlan;
  ops.release = lan1g_release_phy_prattonlan;
  ops.check_polarity = lan1g_check_polarity_m88;
  ops.check_reset_block = lan1g_check_reset_block_generic;
  ops.sw_reset = lan1g_phy_sw_reset_generic;
  ops.hw_reset = lan1g_phy_hw_reset_generic;
  ops.get_cfg_done = lan1g_get_cfg_done_prattonlan;
  ops.get_info = lan1g_get_phy_info_m88;
  ops.set_d3_lplu_state = lan1g_set_d3_lplu_state_generic;
  ops.force_speed_duplex = lan1g_phy_force_speed_duplex_prattonlan;
  ops.get_cable_length = lan1g_get_cable_length_prattonlan;
  ops.read_reg = lan1g_read_phy_reg_thessby_prattonlan;
  ops.write_reg = lan1g_write_phy_reg_thessby_prattonlan;
  ops.cfg_on_link_up = lan1g_cfg_on_link_up_prattonlan;

  const std::int32_t status = lan1g_get_phy_id(hw);
  if (status != LAN1G_SUCCESS) return status;
  return phy.id == kThessbyPhyId ? LAN1G_SUCCESS : LAN1G_ERR_PHY;
}

// ---- semaphores ---------------------------------------------------------------------------
std::int32_t lan1g_acquire_swfw_sync_prattonlan(lan1g_hw* hw, std::uint16_t mask) {
  LAN1G_TRACE_ENTER();
  return lan1g_acquire_swfw_sync_with(hw, mask, lan1g_polls.swfw_sync_prattonlan, lan1g_get_hw_semaphore_generic,
                                      __func__);
}

void lan1g_release_swfw_sync_prattonlan(lan1g_hw* hw, std::uint16_t mask) {
  LAN1G_TRACE_ENTER();
  lan1g_release_swfw_sync_with(hw, mask, lan1g_get_hw_semaphore_generic, __func__);
}

std::int32_t lan1g_acquire_phy_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return lan1g_acquire_swfw_sync_prattonlan(hw, PhyResource(hw));
}

void lan1g_release_phy_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_release_swfw_sync_prattonlan(hw, PhyResource(hw));
}

std::int32_t lan1g_acquire_mac_csr_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return lan1g_acquire_swfw_sync_prattonlan(hw, LAN1G_SWFW_MAC_CSR);
}

void lan1g_release_mac_csr_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_release_swfw_sync_prattonlan(hw, LAN1G_SWFW_MAC_CSR);
}

std::int32_t lan1g_acquire_nvm_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t status = lan1g_acquire_swfw_sync_prattonlan(hw, LAN1G_SWFW_NVM);
  if (status != LAN1G_SUCCESS) return status;
  status = lan1g_acquire_nvm_generic(hw);
  if (status != LAN1G_SUCCESS) lan1g_release_swfw_sync_prattonlan(hw, LAN1G_SWFW_NVM);
  return status;
}

void lan1g_release_nvm_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_release_nvm_generic(hw);
  lan1g_release_swfw_sync_prattonlan(hw, LAN1G_SWFW_NVM);
}

// ---- interconnect and PHY registers -------------------------------------------------------
std::int32_t lan1g_read_pvln_reg_prattonlan(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  std::int32_t status = lan1g_acquire_mac_csr_prattonlan(hw);
  if (status != LAN1G_SUCCESS) return status;
  status = lan1g_read_pvln_reg_locked(hw, reg, data);
  lan1g_release_mac_csr_prattonlan(hw);
  return status;
}

std::int32_t lan1g_write_pvln_reg_prattonlan(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data) {
  LAN1G_TRACE_ENTER();
  std::int32_t status = lan1g_acquire_mac_csr_prattonlan(hw);
  if (status != LAN1G_SUCCESS) return status;
  status = lan1g_write_pvln_reg_locked(hw, reg, data);
  lan1g_release_mac_csr_prattonlan(hw);
  return status;
}

std::int32_t lan1g_read_phy_reg_thessby_prattonlan(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  return PagedAccess(hw, offset, data, true);
}

std::int32_t lan1g_write_phy_reg_thessby_prattonlan(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  LAN1G_TRACE_ENTER();
  return PagedAccess(hw, offset, &data, false);
}

// ---- PHY operations -----------------------------------------------------------------------
std::int32_t lan1g_get_cfg_done_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t done = hw->bus.func == 1 ? kCfgDonePort1 : kCfgDonePort0;
  for (std::uint32_t i = 0; i < lan1g_polls.config_done; ++i) {
    if ((lan1g_read_reg(hw, kEepromMngControl) & done) != 0) return LAN1G_SUCCESS;
    lan1g_msec_delay(1);
  }
  LAN1G_DIAG("%s: MNG configuration cycle has not completed.\n");
  return LAN1G_ERR_RESET;
}

std::int32_t lan1g_phy_force_speed_duplex_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.read_reg == nullptr) return LAN1G_SUCCESS;

  // A forced link has no crossover resolution.
  std::uint16_t pscr = 0;
  std::int32_t status = lan1g_read_phy_reg(hw, kPhySpecificControl, &pscr);
  if (status != LAN1G_SUCCESS) return status;
  pscr &= kPscrCrossoverMask;
  status = lan1g_write_phy_reg(hw, kPhySpecificControl, pscr);
  if (status != LAN1G_SUCCESS) return status;
  LAN1G_DIAG("%s: Thessby PSCR: %X\n", pscr);

  std::uint16_t control = 0;
  status = lan1g_read_phy_reg(hw, kPhyControl, &control);
  if (status != LAN1G_SUCCESS) return status;
  status = lan1g_phy_force_speed_duplex_setup(hw, &control);
  if (status != LAN1G_SUCCESS) return status;
  control |= kPhyControlReset;
  status = lan1g_write_phy_reg(hw, kPhyControl, control);
  if (status != LAN1G_SUCCESS) return status;
  lan1g_usec_delay(1);

  if (hw->phy.autoneg_wait_to_complete) {
    LAN1G_DIAG("%s: Waiting for forced speed/duplex link on Thessby phy.\n");
    bool link = false;
    status = lan1g_phy_has_link_generic(hw, lan1g_polls.forced_link, 100000, &link);
    if (status != LAN1G_SUCCESS) return status;
    if (!link) {
      status = lan1g_phy_reset_dsp_generic(hw);
      if (status != LAN1G_SUCCESS) return status;
      status = lan1g_phy_has_link_generic(hw, lan1g_polls.forced_link, 100000, &link);
      if (status != LAN1G_SUCCESS) return status;
    }
  }

  const bool ten = (hw->mac.forced_speed_duplex & (LAN1G_FORCED_10H | LAN1G_FORCED_10F)) != 0;
  const std::uint16_t speed = ten ? kMacControlSpeed10 : kMacControlSpeedOther;
  return UpdatePhy(hw, kPhyMacControl, static_cast<std::uint16_t>(~kMacControlSpeedMask), speed | kMacControlBits);
}

std::int32_t lan1g_get_cable_length_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.read_reg == nullptr) return LAN1G_SUCCESS;
  std::uint16_t distance = 0;
  const std::int32_t status = lan1g_read_phy_reg(hw, kPhyCableDistance, &distance);
  if (status != LAN1G_SUCCESS) return status;
  const std::uint32_t index = distance & kPhyCableIndexMask;
  if (index >= kCableIndexLimit) return LAN1G_ERR_PHY;
  lan1g_phy_info& phy = hw->phy;
  phy.min_cable_length = kCableLengthTable[index];
  phy.max_cable_length = kCableLengthTable[index + kCableMaxOffset];
  phy.cable_length = static_cast<std::uint16_t>((phy.min_cable_length + phy.max_cable_length) / 2);
  return LAN1G_SUCCESS;
}

void lan1g_power_down_phy_copper_prattonlan(lan1g_hw* hw) {
  // Manageability or a reset block keeps the PHY up.
  if (!lan1g_check_mng_mode(hw) && lan1g_check_reset_block(hw) == 0) lan1g_power_down_phy_copper(hw);
}

// ---- link-up reconfiguration -----------------------------------------------------------------
std::int32_t lan1g_get_link_up_info_prattonlan(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex) {
  LAN1G_TRACE_ENTER();
  if (!IsCopper(hw)) return lan1g_get_speed_and_duplex_fiber_serdes_generic(hw, speed, duplex);
  const std::int32_t status = lan1g_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  if (status != LAN1G_SUCCESS) return status;
  // The link is up whether or not the interconnect took its new settings.
  (void)lan1g_cfg_on_link_up(hw);
  return status;
}

std::int32_t lan1g_cfg_on_link_up_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!IsCopper(hw)) return LAN1G_SUCCESS;
  std::uint16_t speed = 0;
  std::uint16_t duplex = 0;
  const std::int32_t status = lan1g_get_speed_and_duplex_copper_generic(hw, &speed, &duplex);
  if (status != LAN1G_SUCCESS) return status;
  return speed == kSpeed1000 ? lan1g_cfg_pvln_1000_prattonlan(hw) : lan1g_cfg_pvln_10_100_prattonlan(hw, duplex);
}

namespace {

// The common tail of the two link-up configurations: PHY register (193, 16)
// once two reads in a row agree, its half-duplex bit as given.
[[nodiscard]] std::int32_t ConfigureInterconnectPhy(lan1g_hw* hw, bool half_duplex) {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  for (std::uint32_t attempt = 0; attempt < lan1g_polls.interconnect_reads; ++attempt) {
    std::int32_t status = lan1g_read_phy_reg(hw, kPhyInterconnect, &first);
    if (status != LAN1G_SUCCESS) return status;
    status = lan1g_read_phy_reg(hw, kPhyInterconnect, &second);
    if (status != LAN1G_SUCCESS) return status;
    if (first == second) break;
  }
  const std::uint16_t value = half_duplex ? static_cast<std::uint16_t>(second | kInterconnectHalfDuplex)
                                          : static_cast<std::uint16_t>(second & ~kInterconnectHalfDuplex);
  return lan1g_write_phy_reg(hw, kPhyInterconnect, value);
}

}  // namespace

std::int32_t lan1g_cfg_pvln_10_100_prattonlan(lan1g_hw* hw, std::uint16_t duplex) {
  LAN1G_TRACE_ENTER();
  const std::int32_t status = lan1g_write_pvln_reg_prattonlan(hw, kPvlnSpeed, kPvlnSpeed10_100);
  if (status != LAN1G_SUCCESS) return status;
  SetTiming(hw, kTiming10_100);
  return ConfigureInterconnectPhy(hw, duplex == kHalfDuplex);
}

std::int32_t lan1g_cfg_pvln_1000_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::int32_t status = lan1g_write_pvln_reg_prattonlan(hw, kPvlnSpeed, kPvlnSpeed1000);
  if (status != LAN1G_SUCCESS) return status;
  SetTiming(hw, kTiming1000);
  return ConfigureInterconnectPhy(hw, false);
}

// ---- reset and initialisation ---------------------------------------------------------------
std::int32_t lan1g_reset_hw_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // The reset goes ahead even with requests pending.
  if (lan1g_disable_pcie_master_generic(hw) != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: PCI-E Master disable polling has failed.\n");
  }
  LAN1G_DIAG("%s: Masking off all interrupts\n");
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_write_reg(hw, kReceiveControl, 0);
  lan1g_write_reg(hw, kTransmitControl, kTctlPadShortPackets);
  lan1g_write_flush(hw);
  lan1g_msec_delay(10);

  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  // The reset also resets the PHY: not while firmware is using it.
  std::int32_t status = lan1g_acquire_phy_prattonlan(hw);
  if (status != LAN1G_SUCCESS) return status;
  LAN1G_DIAG("%s: Issuing a global reset to MAC\n");
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl | kCtrlDeviceReset);
  lan1g_release_phy_prattonlan(hw);

  // Best effort: the interconnect may not answer yet.
  (void)SetPvlnBits(hw, kPvlnNine, kPvlnNineResetBit);

  status = lan1g_get_auto_rd_done_generic(hw);
  if (status != LAN1G_SUCCESS) return status;

  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_read_reg(hw, kInterruptCause);
  return lan1g_check_alt_mac_addr_generic(hw);
}

void lan1g_initialize_hw_bits_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.skip_hw_init_bits) return;
  for (const std::uint32_t txdctl : {kTransmitDescriptorControl0, kTransmitDescriptorControl1}) {
    lan1g_write_reg(hw, txdctl, lan1g_read_reg(hw, txdctl) | kTxdctlCountDescriptors);
  }
  std::uint32_t tarc = lan1g_read_reg(hw, kTransmitArbitration0) & kTarcKeep;
  if (!IsCopper(hw)) tarc &= ~kTarcNotCopper;
  lan1g_write_reg(hw, kTransmitArbitration0, tarc);

  tarc = lan1g_read_reg(hw, kTransmitArbitration1);
  if ((lan1g_read_reg(hw, kTransmitControl) & kTctlMultipleRequests) != 0) {
    tarc &= ~kTarcMultipleRequests;
  } else {
    tarc |= kTarcMultipleRequests;
  }
  lan1g_write_reg(hw, kTransmitArbitration1, tarc);
  lan1g_write_reg(hw, kReceiveFilterControl, lan1g_read_reg(hw, kReceiveFilterControl) | kRfctlBits);
}

std::int32_t lan1g_init_hw_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_initialize_hw_bits_prattonlan(hw);
  // Without the identification LED the adapter still works.
  if (lan1g_id_led_init(hw) != LAN1G_SUCCESS) LAN1G_DIAG("%s: Error initializing identification LED\n");

  LAN1G_DIAG("%s: Initializing the IEEE VLAN\n");
  lan1g_clear_vfta(hw);
  lan1g_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);

  LAN1G_DIAG("%s: Zeroing the MTA\n");
  for (std::uint32_t i = 0; i < hw->mac.mta_reg_count; ++i) {
    lan1g_write_reg_array(hw, LAN1G_MTA, i, 0);
    lan1g_write_flush(hw);
  }

  std::int32_t status = lan1g_setup_link(hw);
  if (status != LAN1G_SUCCESS) return status;

  (void)SetPvlnBits(hw, kPvlnNine, kPvlnNineResetBit);
  for (const std::uint32_t txdctl : {kTransmitDescriptorControl0, kTransmitDescriptorControl1}) {
    const std::uint32_t value = lan1g_read_reg(hw, txdctl);
    lan1g_write_reg(hw, txdctl, (value & kTxdctlKeep) | kTxdctlThresholds | kTxdctlCountDescriptors);
  }
  lan1g_write_reg(hw, kTransmitControl, lan1g_read_reg(hw, kTransmitControl) | kTctlReadDescriptorAhead);
  lan1g_write_reg(hw, kTransmitIpg, (lan1g_read_reg(hw, kTransmitIpg) & kTipgKeep) | kTipgValue);
  SetTiming(hw, kTiming1000);
  lan1g_write_reg(hw, kGcrRegister, lan1g_read_reg(hw, kGcrRegister) & kGcrClear);

  // The interconnect's mode says whether the page select needs checking.
  Spec(hw).mdic_page_check = 1;
  std::uint16_t mode = 0;
  status = lan1g_read_pvln_reg_prattonlan(hw, kPvlnMode, &mode);
  if (status == LAN1G_SUCCESS && (mode & kPvlnModeMask) == kPvlnModeNoPageCheck) Spec(hw).mdic_page_check = 0;

  lan1g_clear_hw_cntrs_prattonlan(hw);
  return status;
}

std::int32_t lan1g_setup_copper_link_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // The MAC follows the PHY's resolved speed and duplex.
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  ctrl &= ~kCtrlForceSpeedDuplex;
  ctrl |= kCtrlSetLinkUp;
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);

  std::int32_t status = lan1g_write_pvln_reg_prattonlan(hw, kPvlnFour, kPvlnFourValue);
  if (status != LAN1G_SUCCESS) return status;
  status = SetPvlnBits(hw, kPvlnNine, kPvlnNineLinkBits);
  if (status != LAN1G_SUCCESS) return status;
  status = SetPvlnBits(hw, kPvlnTwo, kPvlnTwoBit);
  if (status != LAN1G_SUCCESS) return status;
  status = lan1g_copper_link_setup_thessby_prattonlan(hw);
  if (status != LAN1G_SUCCESS) return status;
  return lan1g_setup_copper_link_generic(hw);
}

std::int32_t lan1g_copper_link_setup_thessby_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t status = LAN1G_SUCCESS;
  const lan1g_phy_info& phy = hw->phy;
  if (!phy.reset_disable) {
    status = UpdatePhy(hw, kPhyMacControl, 0xFFFF, kMacControlSetup);
    if (status != LAN1G_SUCCESS) return status;

    std::uint16_t pscr = 0;
    status = lan1g_read_phy_reg(hw, kPhySpecificControl, &pscr);
    if (status != LAN1G_SUCCESS) return status;
    pscr &= kPscrCrossoverMask;
    if (phy.mdix == 2) {
      pscr |= kPscrMdix;
    } else if (phy.mdix != 1) {
      pscr |= kPscrAutoCrossover;
    }
    if (phy.disable_polarity_correction) {
      pscr |= kPscrPolarityReversalOff;
    } else {
      pscr &= static_cast<std::uint16_t>(~kPscrPolarityReversalOff);
    }
    status = lan1g_write_phy_reg(hw, kPhySpecificControl, pscr);
    if (status != LAN1G_SUCCESS) return status;

    status = lan1g_phy_sw_reset(hw);
    if (status != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error Resetting the PHY\n");
      return status;
    }
  }

  status = lan1g_write_pvln_reg_prattonlan(hw, kPvlnControl, kPvlnControlValue);
  if (status != LAN1G_SUCCESS) return status;
  status = SetPvlnBits(hw, kPvlnMode, kPvlnModeBit);
  if (status != LAN1G_SUCCESS) return status;
  status = UpdatePhy(hw, kPhyPage0Reg26, kPage0Reg26Keep, 0);
  if (status != LAN1G_SUCCESS) return status;
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, lan1g_read_reg(hw, LAN1G_CTRL_EXT) & kCtrlExtKeep);

  std::uint16_t value = 0;
  status = lan1g_read_phy_reg(hw, kPhyManageability, &value);
  if (status != LAN1G_SUCCESS) return status;
  if (!lan1g_check_mng_mode(hw)) {
    // No firmware needs the PHY's management path.
    status = lan1g_write_phy_reg(hw, kPhyManageability, static_cast<std::uint16_t>(value | kManageabilityBit));
    if (status != LAN1G_SUCCESS) return status;
    status = UpdatePhy(hw, kPhyInterconnect, static_cast<std::uint16_t>(~kInterconnectHalfDuplex), 0);
    if (status != LAN1G_SUCCESS) return status;
  }
  return UpdatePhy(hw, kPhyPage194Reg18, 0xFFFF, kPage194Bit);
}

// ---- station address, counters -------------------------------------------------------------
std::int32_t lan1g_read_mac_addr_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::int32_t status = lan1g_check_alt_mac_addr_generic(hw);
  if (status != LAN1G_SUCCESS) return status;
  return lan1g_read_mac_addr_generic(hw);
}

void lan1g_clear_hw_cntrs_prattonlan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_clear_hw_cntrs_base_generic(hw);
  lan1g_clear_family_hw_cntrs(hw, LAN1G_FAMILY_STATS_ALL);
}

// ---- NVM ----------------------------------------------------------------------------------
std::int32_t lan1g_validate_nvm_bits_prattonlan(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  (void)hw;
  if (data != nullptr) AdjustNvmWords(offset, words, data);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_write_nvm_prattonlan(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                        std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t end = std::uint32_t{offset} + words;
  const bool touches_adjusted = offset <= kNvmWord1B && end > kNvmInitControl3;
  const bool in_bounds = data != nullptr && words != 0 && offset < hw->nvm.word_size &&
                         words <= hw->nvm.word_size - offset;
  // The caller's words are not ours to change: the adjusted ones go out from
  // a copy. The copy ends on a write-page boundary, so the part sees the
  // same write cycles as for one call.
  if (!touches_adjusted || !in_bounds) return lan1g_write_nvm_spi(hw, offset, words, data);

  const std::uint32_t page_words = hw->nvm.page_size / 2;
  std::uint32_t split = kNvmWord1B + 1u;
  if (page_words > 1) split = (split + page_words - 1) / page_words * page_words;
  split = std::min({split, end, std::uint32_t{offset} + kNvmCopyWords});

  std::uint16_t copy[kNvmCopyWords];
  const std::uint16_t head = static_cast<std::uint16_t>(split - offset);
  std::copy_n(data, head, copy);
  (void)lan1g_validate_nvm_bits_prattonlan(hw, offset, head, copy);
  const std::int32_t status = lan1g_write_nvm_spi(hw, offset, head, copy);
  if (status != LAN1G_SUCCESS || split == end) return status;
  return lan1g_write_nvm_spi(hw, static_cast<std::uint16_t>(split), static_cast<std::uint16_t>(end - split),
                             data + head);
}
