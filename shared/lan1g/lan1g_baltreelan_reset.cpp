// The chipset-integrated family's MAC and PHY resets, configuration-done
// waits, the post-reset chain (PHY workarounds, the PHY configuration
// loaded from the NVM, the OEM bits) and hardware initialisation.
#include <cstdint>

#include "lan1g_api.h"
#include "lan1g_baltreelan.h"
#include "lan1g_baltreelan_nvm.h"
#include "lan1g_baltreelan_regs.h"
#include "lan1g_device_ids.h"
#include "lan1g_mac_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_setup.h"
#include "lan1g_polls.h"

using namespace lan1g_chipset_regs;

namespace {

constexpr std::uint32_t kSettleMs = 10;
constexpr std::uint32_t kGlobalResetMs = 20;
constexpr std::uint32_t kLanInitPollUs = 100;
constexpr std::uint32_t kPacketBufferAllocation19 = 8;
constexpr std::uint32_t kPacketBufferSize19 = 16;
constexpr std::uint32_t kTransmitPad = 0x00000008;
constexpr std::uint32_t kTctlMultipleRequests = 0x10000000;
constexpr std::uint32_t kReceiveAddressCrcAfterReset = 0x65656565;
constexpr std::uint32_t kRegister3004Bits = 0x00050000;
constexpr std::uint16_t kNvmK1Config = 0x1B;
constexpr std::uint16_t kNvmK1Enable = 0x0001;
constexpr std::uint32_t kNoSnoopBaltreelan = 0x3F;
constexpr std::uint32_t kNoSnoop = 0xFFFFFFC0;

// Transmit descriptor control and the transmit queue registers.
constexpr std::uint32_t kTxdctlThresholdMask = 0x003F003F;
constexpr std::uint32_t kTxdctlThresholds = 0x0001001F;  // 16-21 = 1, 0-5 = 0x1F
constexpr std::uint32_t kTxdctlBit22 = 0x00400000;
constexpr std::uint32_t kTxdctlBit24 = 0x01000000;
constexpr std::uint32_t kTxQueue0Bits = 0x0D800000;
constexpr std::uint32_t kTxQueue0Bits19 = 0x30000000;
constexpr std::uint32_t kTxQueue1Bit28 = 0x10000000;
constexpr std::uint32_t kTxQueue1Bits = 0x45000000;
constexpr std::uint32_t kReceiveRegisterBits = 0x000000C0;
constexpr std::uint32_t kReceiveRegisterBits19 = 0x00030000;
constexpr std::uint32_t kRegister100CBit16 = 0x00010000;

// The post-reset workarounds' PHY writes.
struct EmiWrite {
  std::uint16_t address;
  std::uint16_t data;
};
constexpr EmiWrite kHarboldEmiWrites[] = {
    {.address = 0x8823, .data = 0x18}, {.address = 0x8824, .data = 0x16}, {.address = 0x8825, .data = 0x1A},
    {.address = 0x888C, .data = 0x07}, {.address = 0x888D, .data = 0x07}, {.address = 0x888E, .data = 0x07},
    {.address = 0x8827, .data = 0x01}, {.address = 0x8835, .data = 0x01}, {.address = 0x8834, .data = 0x01},
    {.address = 0x8833, .data = 0x02},
};
constexpr std::uint32_t kEmiAddressReg = 0x10;
constexpr std::uint32_t kEmiDataReg = 0x11;
constexpr std::uint16_t kPortControl25Value = 0x4431;
constexpr std::uint16_t kPage770Reg16Value = 0xA204;
constexpr std::uint32_t kPhyReg69 = 0x69;
constexpr std::uint16_t kPhyReg69Value = 0x66C0;
constexpr std::uint32_t kPhyReg5E = 0x5E;
constexpr std::uint16_t kPhyReg5EValue = 0xFFFF;
constexpr std::uint32_t kPhyControl = 0;
constexpr std::uint16_t kPhyControlAutoneg = 0x3140;
constexpr std::uint16_t kOemHarboldEarly = 0x0400;
constexpr std::uint16_t kOemPowerDown = 0x0444;
constexpr std::uint32_t kPhyPageSelect = 31;
constexpr std::uint16_t kPortControl17LowByte = 0x00FF;
constexpr std::uint16_t kEmi0887 = 0x0887;
constexpr std::uint16_t kEmi0887Value = 0x0034;
constexpr std::uint16_t kEmi084F = 0x084F;
constexpr std::uint16_t kEmi084FValue = 0x0034;
constexpr std::uint16_t kEmi2411 = 0x2411;
constexpr std::uint16_t kEmi2411Value = 0x0005;
constexpr std::uint16_t kEmi4805 = 0x4805;
constexpr std::uint16_t kEmi4805Value = 0x1387;

// LCD configuration region entries: data word, then register word.
constexpr std::uint16_t kLcdPageEntry = 0x1F;
constexpr std::uint16_t kLcdRegisterMask = 0x1F;

// Before the reset: no interrupts, receive off, transmit only padding.
struct RegisterWrite {
  std::uint32_t offset;
  std::uint32_t value;
};
constexpr RegisterWrite kQuiesce[] = {
    {.offset = kInterruptMaskClear, .value = 0xFFFFFFFF},
    {.offset = kReceiveControl, .value = 0},
    {.offset = kTransmitControl, .value = kTransmitPad},
};

bool FirmwareValid(lan1g_hw* hw) { return (lan1g_read_reg(hw, LAN1G_FWSM) & kFwsmValid) != 0; }

bool HasIdFlag(const lan1g_hw* hw, std::uint8_t flag) {
  const lan1g_device_id_entry* entry = lan1g_find_device_id(hw->device_id);
  return entry != nullptr && (entry->flags & flag) != 0;
}

bool HarboldRevision2Or3(const lan1g_hw* hw) {
  return hw->phy.type == lan1g_phy_harbold && (hw->phy.revision == 2 || hw->phy.revision == 3);
}

void ClearPortControlBit4(lan1g_hw* hw) {
  // Best effort: the chain goes on whatever this access answers.
  std::uint16_t data = 0;
  (void)hw->phy.ops.read_reg(hw, kPhyPortControl17, &data);
  (void)hw->phy.ops.write_reg(hw, kPhyPortControl17, static_cast<std::uint16_t>(data & ~kPortControl17Bit4));
}

// The software LCD configuration's enable in 0x0028, or 0 when the type has none.
std::uint32_t LcdConfigMask(const lan1g_hw* hw) {
  if (hw->mac.type == lan1g_baltreelan && hw->phy.type == lan1g_phy_quarn3) {
    return HasIdFlag(hw, LAN1G_ID_CONFIG_MASK_1) ? kSwConfigMaskQuarn3 : kSwConfigMask;
  }
  if (hw->mac.type >= lan1g_strelllan && hw->mac.type <= lan1g_strell_yorvel) return kSwConfigMask;
  return 0;
}

// The region's entries into the PHY, the PHY held. The region's place and
// length come from the NVM's own configuration, so an entry beyond the NVM
// ends the load with an NVM error rather than a read elsewhere.
std::int32_t LoadLcdEntries(lan1g_hw* hw, std::uint32_t base_word, std::uint32_t length) {
  std::int32_t ret_val = LAN1G_SUCCESS;
  std::uint32_t page = 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint32_t word = base_word + 2 * i;
    if (hw->nvm.word_size != 0 && word + 1 >= hw->nvm.word_size) {
      ret_val = LAN1G_ERR_NVM;
      break;
    }
    std::uint16_t data = 0;
    std::uint16_t reg = 0;
    ret_val = hw->nvm.ops.read(hw, static_cast<std::uint16_t>(word), 1, &data);
    if (ret_val != LAN1G_SUCCESS) break;
    ret_val = hw->nvm.ops.read(hw, static_cast<std::uint16_t>(word + 1), 1, &reg);
    if (ret_val != LAN1G_SUCCESS) break;
    if (reg == kLcdPageEntry) {
      page = data;
      continue;
    }
    ret_val = hw->phy.ops.write_reg_locked(hw, (reg & kLcdRegisterMask) | page, data);
    if (ret_val != LAN1G_SUCCESS) break;
  }
  return ret_val;
}

}  // namespace

// ---- MAC reset --------------------------------------------------------------------------

std::int32_t lan1g_reset_hw_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // A master that does not stop is reset all the same.
  if (lan1g_disable_pcie_master_generic(hw) != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: PCI-E Master disable polling has failed.\n");
  }
  LAN1G_DIAG("%s: Masking off all interrupts\n");
  for (const RegisterWrite& write : kQuiesce) lan1g_write_reg(hw, write.offset, write.value);
  lan1g_write_flush(hw);
  lan1g_msec_delay(kSettleMs);

  if (hw->mac.type == lan1g_baltreelan) {
    lan1g_write_reg(hw, kPacketBufferAllocation, kPacketBufferAllocation19);
    lan1g_write_reg(hw, kPacketBufferSize, kPacketBufferSize19);
  }
  if (hw->mac.type == lan1g_strelllan) {
    std::uint16_t k1 = 0;
    const std::int32_t ret_val = lan1g_read_nvm(hw, kNvmK1Config, 1, &k1);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    hw->chip_spec.baltreelan.nvm_k1_enabled = (k1 & kNvmK1Enable) != 0;
  }

  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  const bool phy_reset = hw->phy.ops.check_reset_block(hw) == LAN1G_SUCCESS;
  if (phy_reset) {
    ctrl |= kCtrlPhyReset;
    if (hw->mac.type == lan1g_strell2lan && !FirmwareValid(hw)) lan1g_gate_hw_phy_config_baltreelan(hw, true);
  }
  // The flag only keeps firmware off the PHY while the reset is issued; the
  // reset clears it, and a flag not obtained does not stop the reset.
  const bool flag = lan1g_acquire_swflag_baltreelan(hw) == LAN1G_SUCCESS;
  LAN1G_DIAG("%s: Issuing a global reset to baltreelan\n");
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl | kCtrlDeviceReset);
  lan1g_msec_delay(kGlobalResetMs);

  if (hw->mac.type == lan1g_strell2lan) {
    const std::uint32_t timing = lan1g_read_reg(hw, kPhyConfigTiming);
    lan1g_write_reg(hw, kPhyConfigTiming, (timing & ~kPhyConfigTimingMask) | kPhyConfigTiming50ms);
  }
  if (flag) HwlDebugPrint(LAN1G_TRACE_DIAG, "Shared code requesting mutex release, we ignore");

  if (phy_reset) {
    std::int32_t ret_val = hw->phy.ops.get_cfg_done(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    ret_val = lan1g_post_phy_reset_baltreelan(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  if (hw->mac.type == lan1g_strelllan) lan1g_write_reg(hw, kReceiveAddressCrc0, kReceiveAddressCrcAfterReset);

  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  (void)lan1g_read_reg(hw, kInterruptCause);  // clears what the reset raised
  if (!hw->mac.fpga_platform) {
    lan1g_write_reg(hw, kRegister3004, lan1g_read_reg(hw, kRegister3004) | kRegister3004Bits);
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_get_cfg_done_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t ret_val = lan1g_get_cfg_done_generic(hw);
  const bool early = hw->mac.type <= lan1g_baltreelan_2;
  if (early) {
    if (lan1g_get_auto_rd_done_generic(hw) != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Auto Read Done did not complete\n");
      ret_val = LAN1G_SUCCESS;
    }
  } else {
    lan1g_lan_init_done_baltreelan(hw);
  }

  const std::uint32_t status = lan1g_read_reg(hw, LAN1G_STATUS);
  if ((status & kStatusPhyResetAsserted) != 0) {
    lan1g_write_reg(hw, LAN1G_STATUS, status & ~kStatusPhyResetAsserted);
  } else {
    LAN1G_DIAG("%s: PHY Reset Asserted not set - needs delay\n");
  }

  if (early) {
    if ((lan1g_read_reg(hw, LAN1G_EECD) & kEecdPresent) == 0 && hw->phy.type == lan1g_phy_quarn3) {
      (void)lan1g_phy_init_script_quarn3(hw);  // always 0
    }
  } else {
    std::uint32_t bank = 0;
    if (lan1g_valid_nvm_bank_detect_baltreelan(hw, &bank) != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: EEPROM not present\n");
      return LAN1G_ERR_CONFIG;
    }
  }
  return ret_val;
}

void lan1g_lan_init_done_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t status = 0;
  std::uint32_t polls = 0;
  for (; polls < lan1g_polls.lan_init_done; ++polls) {
    status = lan1g_read_reg(hw, LAN1G_STATUS);
    lan1g_usec_delay(kLanInitPollUs);
    if ((status & kStatusLanInitDone) != 0) break;
  }
  if (polls == lan1g_polls.lan_init_done) LAN1G_DIAG("%s: LAN_INIT_DONE not set, increase timeout\n");
  lan1g_write_reg(hw, LAN1G_STATUS, status & ~kStatusLanInitDone);
}

// ---- PHY reset and the post-reset chain ---------------------------------------------------

std::int32_t lan1g_phy_hw_reset_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type == lan1g_strell2lan && !FirmwareValid(hw)) lan1g_gate_hw_phy_config_baltreelan(hw, true);
  const std::int32_t ret_val = lan1g_phy_hw_reset_generic(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return lan1g_post_phy_reset_baltreelan(hw);
}

std::int32_t lan1g_post_phy_reset_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.check_reset_block(hw) != LAN1G_SUCCESS) return LAN1G_SUCCESS;

  lan1g_msec_delay(kSettleMs);
  std::int32_t ret_val = LAN1G_SUCCESS;
  if (hw->mac.type == lan1g_strelllan) ret_val = lan1g_dresk_phy_workarounds_baltreelan(hw);
  if (hw->mac.type == lan1g_strell2lan) ret_val = lan1g_tunsel_phy_workarounds_baltreelan(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  if (HasIdFlag(hw, LAN1G_ID_PHY_TUNING)) {
    ret_val = lan1g_dresk_phy_tuning_workaround_baltreelan(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  if (hw->mac.type >= lan1g_strelllan) ClearPortControlBit4(hw);

  ret_val = lan1g_sw_lcd_config_baltreelan(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = lan1g_oem_bits_config_baltreelan(hw, true);

  if (hw->mac.type == lan1g_strell2lan) {
    if (!FirmwareValid(hw)) {
      lan1g_msec_delay(kSettleMs);
      lan1g_gate_hw_phy_config_baltreelan(hw, false);
    }
    ret_val = hw->phy.ops.acquire(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    ret_val = lan1g_write_emi_reg_locked(hw, kEmi4805, kEmi4805Value);
    hw->phy.ops.release(hw);
  }
  return ret_val;
}

std::int32_t lan1g_dresk_phy_workarounds_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_strelllan) return LAN1G_SUCCESS;
  lan1g_phy_info& phy = hw->phy;
  std::int32_t ret_val = LAN1G_SUCCESS;

  if (phy.type == lan1g_phy_harbold) {
    ret_val = lan1g_set_mdio_slow_mode_dresk(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  if (hw->revision_id == 2 && HarboldRevision2Or3(hw)) {
    // Analog tuning of the early parts; a write that fails leaves the
    // default tuning, which still links.
    for (const EmiWrite& write : kHarboldEmiWrites) {
      (void)phy.ops.write_reg(hw, kEmiAddressReg, write.address);
      (void)phy.ops.write_reg(hw, kEmiDataReg, write.data);
    }
  }
  if ((phy.type == lan1g_phy_harbold && (phy.revision == 1 || phy.revision == 2)) ||
      (phy.type == lan1g_phy_kestow && phy.revision == 1)) {
    ret_val = phy.ops.write_reg(hw, kPhyPortControl25, kPortControl25Value);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    ret_val = phy.ops.write_reg(hw, kPhyPage770Reg16, kPage770Reg16Value);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  if (phy.type == lan1g_phy_kestow) {
    if (hw->revision_id < 3) {
      ret_val = phy.ops.write_reg(hw, kPhyReg69, kPhyReg69Value);
      if (ret_val != LAN1G_SUCCESS) return ret_val;
      ret_val = phy.ops.write_reg(hw, kPhyReg5E, kPhyReg5EValue);
      if (ret_val != LAN1G_SUCCESS) return ret_val;
    }
    if (phy.revision < 2) {
      (void)lan1g_phy_sw_reset_generic(hw);  // the control write below restarts the PHY either way
      ret_val = phy.ops.write_reg(hw, kPhyControl, kPhyControlAutoneg);
    }
  }
  if (hw->revision_id == 2 && HarboldRevision2Or3(hw)) {
    ret_val = phy.ops.write_reg(hw, kPhyOemBits, kOemHarboldEarly);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    ret_val = phy.ops.write_reg(hw, kPhyOemBits, kOemHarboldEarly);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }

  // Back to page 0 at the PHY's own address.
  ret_val = phy.ops.acquire(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  phy.addr = 1;
  ret_val = lan1g_write_phy_reg_mdic(hw, kPhyPageSelect, 0);
  phy.ops.release(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  // The K1 workaround with the link assumed up joins with the link slice.

  ret_val = phy.ops.acquire(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  std::uint16_t data = 0;
  ret_val = phy.ops.read_reg_locked(hw, kPhyPortControl17, &data);
  if (ret_val == LAN1G_SUCCESS) {
    ret_val = phy.ops.write_reg_locked(hw, kPhyPortControl17, data & kPortControl17LowByte);
  }
  if (ret_val == LAN1G_SUCCESS) ret_val = lan1g_write_emi_reg_locked(hw, kEmi0887, kEmi0887Value);
  phy.ops.release(hw);
  return ret_val;
}

std::int32_t lan1g_tunsel_phy_workarounds_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_strell2lan) return LAN1G_SUCCESS;
  std::int32_t ret_val = lan1g_set_mdio_slow_mode_dresk(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = hw->phy.ops.acquire(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = lan1g_write_emi_reg_locked(hw, kEmi084F, kEmi084FValue);
  if (ret_val == LAN1G_SUCCESS) ret_val = lan1g_write_emi_reg_locked(hw, kEmi2411, kEmi2411Value);
  hw->phy.ops.release(hw);
  return ret_val;
}

std::int32_t lan1g_dresk_phy_tuning_workaround_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  struct Write {
    std::uint32_t offset;
    std::uint16_t value;
  };
  static constexpr Write kWrites[] = {
      {.offset = kPhyPortControl25, .value = kPortControl25Value},
      {.offset = kPhyPage770Reg16, .value = kPage770Reg16Value},
      {.offset = kPhyReg69, .value = kPhyReg69Value},
      {.offset = kPhyReg5E, .value = kPhyReg5EValue},
  };
  for (const Write& write : kWrites) {
    const std::int32_t ret_val = hw->phy.ops.write_reg(hw, write.offset, write.value);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_dresk_phy_powerdown_workaround_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.type != lan1g_phy_harbold || hw->revision_id >= 3) return LAN1G_SUCCESS;
  return hw->phy.ops.write_reg(hw, kPhyOemBits, kOemPowerDown);
}

std::int32_t lan1g_sw_lcd_config_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t mask = LcdConfigMask(hw);
  if (mask == 0) return LAN1G_SUCCESS;

  std::int32_t ret_val = hw->phy.ops.acquire(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  const std::uint32_t extcnf = lan1g_read_reg(hw, LAN1G_EXTCNF_CTRL);
  const std::uint32_t length = (lan1g_read_reg(hw, kExtConfigSize) & kExtcnfLengthMask) >> kExtcnfLengthShift;
  const bool enabled = (lan1g_read_reg(hw, kConfigSwitches) & mask) != 0 &&
                       !(hw->mac.type < lan1g_strell2lan && (extcnf & kExtcnfLcdWriteDisabled) != 0) &&
                       length != 0;
  if (enabled) {
    if ((hw->mac.type == lan1g_strelllan && (extcnf & kExtcnfOemWriteDisabled) == 0) ||
        hw->mac.type >= lan1g_strell2lan) {
      ret_val = lan1g_write_smbus_addr(hw);
      if (ret_val == LAN1G_SUCCESS) {
        const auto leds = static_cast<std::uint16_t>(lan1g_read_reg(hw, LAN1G_LEDCTL));
        ret_val = lan1g_write_phy_reg_dresk_locked(hw, kPhyLedConfig, leds);
      }
    }
    if (ret_val == LAN1G_SUCCESS) {
      const std::uint32_t base = (extcnf & kExtcnfPointerMask) >> kExtcnfPointerShift;
      ret_val = LoadLcdEntries(hw, base * 2, length);
    }
  }
  hw->phy.ops.release(hw);
  return ret_val;
}

std::int32_t lan1g_write_smbus_addr(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t source = lan1g_read_reg(hw, kSmbusSource);
  const std::uint32_t frequency = (source >> 12) & 0x3;
  std::uint16_t data = 0;
  const std::int32_t ret_val = hw->phy.ops.read_reg_locked(hw, kPhySmbusAddress, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  data = static_cast<std::uint16_t>((data & ~kSmbusAddressMask) | ((source >> 17) & kSmbusAddressMask));
  data |= kSmbusAddressValid | kSmbusBit9;
  if (hw->phy.type == lan1g_phy_ambry) {
    if (frequency == 0) {
      LAN1G_DIAG("%s: Unsupported SMB frequency in PHY\n");
    } else {
      const std::uint32_t f = frequency - 1;
      data &= ~(kSmbusFreqLow | kSmbusFreqHigh);
      if ((f & 0x1) != 0) data |= kSmbusFreqLow;
      if ((f & 0x2) != 0) data |= kSmbusFreqHigh;
    }
  }
  return hw->phy.ops.write_reg_locked(hw, kPhySmbusAddress, data);
}

std::int32_t lan1g_oem_bits_config_baltreelan(lan1g_hw* hw, bool d0_state) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type < lan1g_strelllan) return LAN1G_SUCCESS;
  std::int32_t ret_val = hw->phy.ops.acquire(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  const bool skip = (hw->mac.type == lan1g_strelllan &&
                     (lan1g_read_reg(hw, LAN1G_EXTCNF_CTRL) & kExtcnfOemWriteDisabled) != 0) ||
                    (lan1g_read_reg(hw, kConfigSwitches) & kSwConfigMask) == 0;
  if (!skip) {
    const std::uint32_t phy_ctrl = lan1g_read_reg(hw, LAN1G_PHY_CTRL);
    std::uint16_t oem = 0;
    ret_val = hw->phy.ops.read_reg_locked(hw, kPhyOemBits, &oem);
    if (ret_val == LAN1G_SUCCESS) {
      oem &= ~(kOemGbeDisable | kOemLplu);
      const std::uint32_t gbe_off = d0_state ? kPhyCtrlGbeDisable : kPhyCtrlGbeDisable | kPhyCtrlNonD0GbeDisable;
      const std::uint32_t lplu = d0_state ? kPhyCtrlD0Lplu : kPhyCtrlD0Lplu | kPhyCtrlNonD0Lplu;
      if ((phy_ctrl & gbe_off) != 0) oem |= kOemGbeDisable;
      if ((phy_ctrl & lplu) != 0) oem |= kOemLplu;
      if ((d0_state || hw->mac.type != lan1g_strelllan) && hw->phy.ops.check_reset_block(hw) == LAN1G_SUCCESS) {
        oem |= kOemRestartAutoneg;
      }
      ret_val = hw->phy.ops.write_reg_locked(hw, kPhyOemBits, oem);
    }
  }
  hw->phy.ops.release(hw);
  return ret_val;
}

// ---- initialisation -------------------------------------------------------------------------

std::int32_t lan1g_init_hw_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_initialize_hw_bits_baltreelan(hw);
  if (!hw->mac.fpga_platform && hw->mac.ops.id_led_init(hw) != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Error initializing identification LED\n");
  }
  lan1g_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
  LAN1G_DIAG("%s: Zeroing the MTA\n");
  for (std::uint32_t i = 0; i < hw->mac.mta_reg_count; ++i) lan1g_write_reg_array(hw, LAN1G_MTA, i, 0);

  if (hw->phy.type == lan1g_phy_kestow) {
    ClearPortControlBit4(hw);
    const std::int32_t ret_val = lan1g_phy_hw_reset_baltreelan(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  }
  const std::int32_t ret_val = hw->mac.ops.setup_link(hw);

  for (const std::uint32_t reg : {kTransmitDescriptorControl0, kTransmitDescriptorControl1}) {
    const std::uint32_t txdctl = lan1g_read_reg(hw, reg);
    lan1g_write_reg(hw, reg, (txdctl & ~kTxdctlThresholdMask) | kTxdctlThresholds | kTxdctlBit24);
  }
  lan1g_set_pcie_no_snoop_generic(hw, hw->mac.type == lan1g_baltreelan ? kNoSnoopBaltreelan : kNoSnoop);
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, lan1g_read_reg(hw, LAN1G_CTRL_EXT) | kCtrlExtBit17);
  hw->mac.ops.clear_hw_cntrs(hw);
  return ret_val;
}

void lan1g_initialize_hw_bits_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.skip_hw_init_bits) return;
  const bool type19 = hw->mac.type == lan1g_baltreelan;

  std::uint32_t value = lan1g_read_reg(hw, LAN1G_CTRL_EXT) | kCtrlExtBit22;
  if (hw->mac.type >= lan1g_strelllan) value |= kCtrlExtBit20;
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, value);
  for (const std::uint32_t reg : {kTransmitDescriptorControl0, kTransmitDescriptorControl1}) {
    lan1g_write_reg(hw, reg, lan1g_read_reg(hw, reg) | kTxdctlBit22);
  }
  value = lan1g_read_reg(hw, kTransmitQueue0) | kTxQueue0Bits;
  if (type19) value |= kTxQueue0Bits19;
  lan1g_write_reg(hw, kTransmitQueue0, value);

  value = lan1g_read_reg(hw, kTransmitQueue1);
  value = (lan1g_read_reg(hw, kTransmitControl) & kTctlMultipleRequests) != 0 ? value & ~kTxQueue1Bit28
                                                                              : value | kTxQueue1Bit28;
  lan1g_write_reg(hw, kTransmitQueue1, value | kTxQueue1Bits);

  if (type19) lan1g_write_reg(hw, LAN1G_STATUS, lan1g_read_reg(hw, LAN1G_STATUS) & ~kStatusBit31);
  value = lan1g_read_reg(hw, kReceiveRegister) | kReceiveRegisterBits;
  if (type19) value |= kReceiveRegisterBits19;
  lan1g_write_reg(hw, kReceiveRegister, value);

  if (hw->mac.type == lan1g_strell_yorvel) {
    lan1g_write_reg(hw, kRegister100C, lan1g_read_reg(hw, kRegister100C) | kRegister100CBit16);
    lan1g_write_reg(hw, LAN1G_CTRL, lan1g_read_reg(hw, LAN1G_CTRL) | kCtrlBit19);
  }
}

std::int32_t lan1g_get_bus_info_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::int32_t ret_val = lan1g_get_bus_info_pcie_generic(hw);
  if (hw->bus.width == lan1g_bus_width_unknown) hw->bus.width = lan1g_bus_width_pcie_x1;
  return ret_val;
}

void lan1g_phy_power_off_baltreelan(lan1g_hw* hw) {
  if (!hw->mac.ops.check_mng_mode(hw) && hw->phy.ops.check_reset_block(hw) == LAN1G_SUCCESS) {
    lan1g_power_down_phy_copper(hw);
  }
}
