// The chipset-integrated family's receive addresses shared with firmware,
// the PHY's wake-up copies of addresses and multicast words, the jumbo-frame
// workaround, LEDs, counters, and the suspend and resume workarounds.
#include <cstdint>

#include "lan1g_baltreelan.h"
#include "lan1g_baltreelan_regs.h"
#include "lan1g_device_ids.h"
#include "lan1g_mac_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_setup.h"

using namespace lan1g_chipset_regs;

namespace {

constexpr std::uint32_t kAddressValid = 0x80000000;
constexpr std::uint32_t kSharedAddressStrell2 = 0x05438;
constexpr std::uint32_t kSharedAddressYorvel = 0x05408;
constexpr std::uint32_t kFwsmLockMask = 0x00000380;
constexpr std::uint32_t kFwsmLockShift = 7;
constexpr std::uint32_t kAllLocked = 1;
constexpr std::uint32_t kStatusLinkUp = 0x00000002;
constexpr std::uint32_t kK1WorkaroundControl = 0x00010;
constexpr std::uint32_t kCtrlExtK1Workaround = 0x00000100;

// Jumbo frames.
constexpr std::uint32_t kJumboControl = 0x05F04;
constexpr std::uint32_t kJumboBit14 = 0x00004000;
constexpr std::uint32_t kJumboBits15To17 = 0x00038000;
constexpr std::uint32_t kRctlJumbo = 0x04000000;
constexpr std::uint32_t kPvlnControl = 1;
constexpr std::uint32_t kPvlnHalfDuplex = 16;
constexpr std::uint16_t kPvlnControlBit0 = 0x0001;
constexpr std::uint16_t kPvlnHalfDuplexMask = 0x0F00;
constexpr std::uint16_t kPvlnHalfDuplexValue = 0x0B00;
constexpr std::uint32_t kPhyJumboGate = lan1g_phy_reg(769, 20);
constexpr std::uint16_t kJumboGateBit = 0x4000;
constexpr std::uint16_t kPortControl23Mask = 0x0FE0;  // bits 5-11
constexpr std::uint16_t kPortControl23Jumbo = 0x37 << 5;
constexpr std::uint16_t kKmrnBit13 = 0x2000;
constexpr std::uint32_t kPhy776Reg20 = lan1g_phy_reg(776, 20);
constexpr std::uint16_t kPhy776Reg20Mask = 0x0FFC;  // bits 2-11
constexpr std::uint16_t kPhy776Reg20Jumbo = 0x1A << 2;
constexpr std::uint16_t kPhy776Reg20Normal = 0x08 << 2;
constexpr std::uint32_t kPhy776Reg23 = lan1g_phy_reg(776, 23);
constexpr std::uint16_t kPhy776Reg23Jumbo = 0xF100;
constexpr std::uint16_t kPhy776Reg23Normal = 0x7E00;
constexpr std::uint32_t kPhy770Reg17 = lan1g_phy_reg(770, 17);
constexpr std::uint16_t kPhy770Reg17Bit10 = 0x0400;

// Wake-up page copies.
constexpr std::uint32_t kWakeupAddressBase = 16;
constexpr std::uint32_t kWakeupMulticastBase = 128;
constexpr std::uint16_t kWakeupAddressValid = 0x8000;
constexpr std::uint32_t kWakeupAddressesAbove = 4;  // rar_entry_count + 3 is the last copied
constexpr std::uint32_t kPhyWakeupControl70 = lan1g_phy_reg(800, 70);
constexpr std::uint16_t kWakeup70Bit7 = 0x0080;

// LEDs.
constexpr std::uint32_t kLedFields = 4;
constexpr std::uint32_t kLedFieldsInverted = 3;  // LEDs 0-2 follow link
constexpr std::uint32_t kLedFieldBits = 5;
constexpr std::uint32_t kLedFieldMask = 0x1F;
constexpr std::uint32_t kLedModeMask = 0x07;
constexpr std::uint32_t kLedModeLinkUp = 0x2;
constexpr std::uint32_t kLedModeLinkUpInverted = 0xA;
constexpr std::uint32_t kLedInvert = 0x8;
constexpr std::uint32_t kVexaLedControl = 27;
constexpr std::uint16_t kVexaLedDefault = 0;
constexpr std::uint16_t kVexaLedOn = 0x27;
constexpr std::uint16_t kVexaLedOff = 0x26;

// Counters.
constexpr std::uint32_t kFamilyCounters[] = {0x4004, 0x400C, 0x4034, 0x403C, 0x40F8, 0x40FC,
                                             0x40B4, 0x40B8, 0x40BC, 0x4100, 0x4124};
constexpr std::uint16_t kStatsPageSelect = 0x6140;  // page 778, as set_page takes it
constexpr std::uint32_t kStatsPage = 778;
constexpr std::uint8_t kStatsRegisters[] = {16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30};

// Suspend and resume.
constexpr std::uint16_t kEmiEeeAdvertisement = 0x8001;
constexpr std::uint16_t kEee100Full = 0x0002;
constexpr std::uint32_t kPhy772Reg18 = lan1g_phy_reg(772, 18);
constexpr std::uint16_t kPhy772Reg18Bit11 = 0x0800;
constexpr std::uint32_t kPhy772Reg26 = lan1g_phy_reg(772, 26);
constexpr std::uint16_t kPhy772Reg26Bit4 = 0x0010;
constexpr std::uint32_t kPhy772Reg29 = lan1g_phy_reg(772, 29);
constexpr std::uint16_t kPhy772Reg29Bit1 = 0x0002;
constexpr std::uint32_t kPhy769Reg28 = lan1g_phy_reg(769, 28);
constexpr std::uint16_t kPhy769Reg28Bit12 = 0x1000;

bool FirmwareValid(lan1g_hw* hw) { return (lan1g_read_reg(hw, LAN1G_FWSM) & kFwsmValid) != 0; }

struct AddressWords {
  std::uint32_t low;
  std::uint32_t high;
};

AddressWords WordsOf(const std::uint8_t* address) {
  AddressWords words{.low = static_cast<std::uint32_t>(address[0]) | static_cast<std::uint32_t>(address[1]) << 8 |
                            static_cast<std::uint32_t>(address[2]) << 16 | static_cast<std::uint32_t>(address[3]) << 24,
                     .high = static_cast<std::uint32_t>(address[4]) | static_cast<std::uint32_t>(address[5]) << 8};
  if (words.low != 0 || words.high != 0) words.high |= kAddressValid;
  return words;
}

// Receive address i's low register (the high one follows it).
std::uint32_t ReceiveAddressAt(std::uint32_t index) {
  return index <= 15 ? LAN1G_RAL0 + 8 * index : 0x054E0 + 8 * (index - 16);
}

void WritePair(lan1g_hw* hw, std::uint32_t low_at, const AddressWords& words) {
  lan1g_write_reg(hw, low_at, words.low);
  lan1g_write_flush(hw);
  lan1g_write_reg(hw, low_at + 4, words.high);
  lan1g_write_flush(hw);
}

// Under the software flag: the shared address at `low_at`, then whether it
// reads back as written (firmware may hold it).
bool WriteShared(lan1g_hw* hw, std::uint32_t low_at, const AddressWords& words) {
  if (lan1g_acquire_swflag_baltreelan(hw) != LAN1G_SUCCESS) return false;
  WritePair(hw, low_at, words);
  lan1g_release_swflag_baltreelan(hw);
  return lan1g_read_reg(hw, low_at) == words.low && lan1g_read_reg(hw, low_at + 4) == words.high;
}

std::uint32_t LedField(std::uint32_t value, std::uint32_t led) {
  return (value >> (kLedFieldBits * led)) & kLedFieldMask;
}
std::uint32_t WithLedField(std::uint32_t value, std::uint32_t led, std::uint32_t field) {
  const std::uint32_t shift = kLedFieldBits * led;
  return (value & ~(kLedFieldMask << shift)) | (field << shift);
}

// Without link, the LEDs that light with link are inverted first.
std::int32_t WriteLedStrell(lan1g_hw* hw, std::uint32_t value) {
  if ((lan1g_read_reg(hw, LAN1G_STATUS) & kStatusLinkUp) == 0) {
    for (std::uint32_t led = 0; led < kLedFieldsInverted; ++led) {
      const std::uint32_t field = LedField(value, led);
      if ((field & kLedModeMask) == kLedModeLinkUp) value = WithLedField(value, led, field ^ kLedInvert);
    }
  }
  return hw->phy.ops.write_reg(hw, kPhyLedConfig, static_cast<std::uint16_t>(value));
}

std::int32_t ReadModifyWrite(lan1g_hw* hw, std::uint32_t offset, std::uint16_t clear, std::uint16_t set) {
  std::uint16_t data = 0;
  (void)hw->phy.ops.read_reg(hw, offset, &data);  // a failed read shows in the write
  return hw->phy.ops.write_reg(hw, offset, static_cast<std::uint16_t>((data & ~clear) | set));
}

std::int32_t PvlnModify(lan1g_hw* hw, std::uint32_t reg, std::uint16_t clear, std::uint16_t set) {
  std::uint16_t data = 0;
  std::int32_t ret_val = lan1g_read_pvln_reg(hw, reg, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return lan1g_write_pvln_reg(hw, reg, static_cast<std::uint16_t>((data & ~clear) | set));
}

std::int32_t JumboSettings(lan1g_hw* hw, bool enable) {
  if (enable) {
    for (std::uint32_t i = 0; i < hw->mac.rar_entry_count + kWakeupAddressesAbove; ++i) {
      const std::uint32_t low = lan1g_read_reg(hw, ReceiveAddressAt(i));
      const std::uint32_t high = lan1g_read_reg(hw, ReceiveAddressAt(i) + 4);
      if ((high & kAddressValid) == 0) continue;
      const std::uint8_t address[6] = {static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(low >> 8),
                                       static_cast<std::uint8_t>(low >> 16), static_cast<std::uint8_t>(low >> 24),
                                       static_cast<std::uint8_t>(high), static_cast<std::uint8_t>(high >> 8)};
      lan1g_write_reg(hw, kReceiveAddressCrc0 + 4 * i, lan1g_calc_rx_da_crc(address));
    }
    lan1g_copy_rx_addrs_to_phy_baltreelan(hw);
    lan1g_write_reg(hw, kJumboControl, (lan1g_read_reg(hw, kJumboControl) & ~kJumboBit14) | kJumboBits15To17);
    lan1g_write_reg(hw, kReceiveControl, lan1g_read_reg(hw, kReceiveControl) | kRctlJumbo);
  } else {
    lan1g_write_reg(hw, kJumboControl, lan1g_read_reg(hw, kJumboControl) & ~(kJumboBit14 | kJumboBits15To17));
    lan1g_write_reg(hw, kReceiveControl, lan1g_read_reg(hw, kReceiveControl) & ~kRctlJumbo);
  }

  std::int32_t ret_val = PvlnModify(hw, kPvlnControl, kPvlnControlBit0, enable ? kPvlnControlBit0 : 0);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = PvlnModify(hw, kPvlnHalfDuplex, kPvlnHalfDuplexMask, kPvlnHalfDuplexValue);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  ret_val = ReadModifyWrite(hw, kPhyPortControl23, kPortControl23Mask, enable ? kPortControl23Jumbo : 0);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = ReadModifyWrite(hw, kPhyKmrnMode, kKmrnBit13, enable ? 0 : kKmrnBit13);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = ReadModifyWrite(hw, kPhy776Reg20, kPhy776Reg20Mask, enable ? kPhy776Reg20Jumbo : kPhy776Reg20Normal);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = hw->phy.ops.write_reg(hw, kPhy776Reg23, enable ? kPhy776Reg23Jumbo : kPhy776Reg23Normal);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return ReadModifyWrite(hw, kPhy770Reg17, kPhy770Reg17Bit10, enable ? kPhy770Reg17Bit10 : 0);
}

// Index 0 is the MAC's own address; the others are shared with firmware:
// type 23 finds out by reading back, type 24 asks firmware's lock count
// first (0 none, 1 all, n the first n are software's). The operation's
// result is its traces, named for `function`.
void SetAddress(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index, const char* function) {
  const AddressWords words = WordsOf(address);
  if (index == 0) {
    WritePair(hw, LAN1G_RAL0, words);
    return;
  }
  if (index < hw->mac.rar_entry_count) {
    if (hw->mac.type == lan1g_strell_yorvel) {
      const std::uint32_t locks = (lan1g_read_reg(hw, LAN1G_FWSM) & kFwsmLockMask) >> kFwsmLockShift;
      if (locks != kAllLocked && (locks == 0 || index <= locks) &&
          WriteShared(hw, kSharedAddressYorvel + 8 * (index - 1), words)) {
        return;
      }
    } else {
      if (WriteShared(hw, kSharedAddressStrell2 + 8 * (index - 1), words)) return;
      HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: SHRA[%d] might be locked by Warden - FWSM=0x%8.8x\n", function, index - 1,
                    lan1g_read_reg(hw, LAN1G_FWSM));
    }
  }
  HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Failed to write receive address at index %d\n", function, index);
}

bool HasPhyCounters(lan1g_phy_type type) {
  return type == lan1g_phy_kestow || type == lan1g_phy_harbold || type == lan1g_phy_lindle || type == lan1g_phy_ambry;
}

}  // namespace

// ---- receive addresses ------------------------------------------------------------------------

std::int32_t lan1g_rar_set_strell2lan(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index) {
  LAN1G_TRACE_ENTER();
  SetAddress(hw, address, index, __func__);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_rar_set_strell_yorvel(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index) {
  LAN1G_TRACE_ENTER();
  SetAddress(hw, address, index, __func__);
  return LAN1G_SUCCESS;
}

void lan1g_update_mc_addr_list_strell2lan(lan1g_hw* hw, std::uint8_t* addresses, std::uint32_t count) {
  LAN1G_TRACE_ENTER();
  lan1g_update_mc_addr_list_generic(hw, addresses, count);
  if (hw->phy.ops.acquire(hw) != LAN1G_SUCCESS) return;
  std::uint16_t saved = 0;
  if (lan1g_enable_phy_wakeup_reg_access_grunde(hw, &saved) == LAN1G_SUCCESS) {
    for (std::uint32_t i = 0; i < hw->mac.mta_reg_count; ++i) {
      const std::uint32_t word = hw->mac.mta_shadow[i];
      (void)hw->phy.ops.write_reg_page(hw, lan1g_phy_reg(LAN1G_PHY_WAKEUP_PAGE, kWakeupMulticastBase + 2 * i),
                                       static_cast<std::uint16_t>(word));
      (void)hw->phy.ops.write_reg_page(hw, lan1g_phy_reg(LAN1G_PHY_WAKEUP_PAGE, kWakeupMulticastBase + 2 * i + 1),
                                       static_cast<std::uint16_t>(word >> 16));
    }
    (void)lan1g_disable_phy_wakeup_reg_access_grunde(hw, &saved);
  }
  hw->phy.ops.release(hw);
}

void lan1g_copy_rx_addrs_to_phy_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.acquire(hw) != LAN1G_SUCCESS) return;
  std::uint16_t saved = 0;
  if (lan1g_enable_phy_wakeup_reg_access_grunde(hw, &saved) == LAN1G_SUCCESS) {
    for (std::uint32_t i = 0; i < hw->mac.rar_entry_count + kWakeupAddressesAbove; ++i) {
      const std::uint32_t low = lan1g_read_reg(hw, ReceiveAddressAt(i));
      const std::uint32_t high = lan1g_read_reg(hw, ReceiveAddressAt(i) + 4);
      const std::uint32_t base = kWakeupAddressBase + 4 * i;
      const std::uint16_t values[4] = {static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(low >> 16),
                                       static_cast<std::uint16_t>(high),
                                       (high & kAddressValid) != 0 ? kWakeupAddressValid : std::uint16_t{0}};
      for (std::uint32_t k = 0; k < 4; ++k) {
        (void)hw->phy.ops.write_reg_page(hw, lan1g_phy_reg(LAN1G_PHY_WAKEUP_PAGE, base + k), values[k]);
      }
    }
    (void)lan1g_disable_phy_wakeup_reg_access_grunde(hw, &saved);
  }
  hw->phy.ops.release(hw);
}

// ---- jumbo frames -------------------------------------------------------------------------------

std::int32_t lan1g_tunsel_jumbo_workaround_baltreelan(lan1g_hw* hw, bool enable) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_strell2lan && hw->mac.type != lan1g_strell_yorvel) return LAN1G_SUCCESS;
  // A record the set-up refused (no register base) has no PHY operations.
  if (hw->phy.ops.read_reg == nullptr || hw->phy.ops.write_reg == nullptr) return LAN1G_ERR_CONFIG;
  std::uint16_t gate = 0;
  (void)hw->phy.ops.read_reg(hw, kPhyJumboGate, &gate);
  std::int32_t ret_val = hw->phy.ops.write_reg(hw, kPhyJumboGate, static_cast<std::uint16_t>(gate | kJumboGateBit));
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = JumboSettings(hw, enable);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return hw->phy.ops.write_reg(hw, kPhyJumboGate, static_cast<std::uint16_t>(gate & ~kJumboGateBit));
}

std::uint32_t lan1g_calc_rx_da_crc(const std::uint8_t address[6]) {
  constexpr std::uint32_t kPolynomial = 0xEDB88320;
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint32_t i = 0; i < 6; ++i) {
    crc ^= address[i];
    for (std::uint32_t bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? kPolynomial : 0);
  }
  return ~crc;
}

// ---- LEDs -------------------------------------------------------------------------------------

std::int32_t lan1g_id_led_init_strelllan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t codes = 0;
  const std::int32_t ret_val = hw->nvm.ops.valid_led_default(hw, &codes);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  lan1g_mac_info& mac = hw->mac;
  mac.ledctl_default = lan1g_read_reg(hw, LAN1G_LEDCTL);
  mac.ledctl_mode1 = mac.ledctl_default;
  mac.ledctl_mode2 = mac.ledctl_default;
  for (std::uint32_t led = 0; led < kLedFields; ++led) {
    const std::uint32_t code = (codes >> (4 * led)) & 0xF;
    // Codes 4-9: identify state 1 on (4-6) or off (7-9); state 2 by code mod 3.
    if (code >= 4 && code <= 9) {
      mac.ledctl_mode1 = WithLedField(mac.ledctl_mode1, led, code <= 6 ? kLedModeLinkUp : kLedModeLinkUpInverted);
    }
    if (code >= 2 && code <= 9 && code % 3 != 1) {
      mac.ledctl_mode2 = WithLedField(mac.ledctl_mode2, led, code % 3 == 2 ? kLedModeLinkUp : kLedModeLinkUpInverted);
    }
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_setup_led_strelllan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return hw->phy.ops.write_reg(hw, kPhyLedConfig, static_cast<std::uint16_t>(hw->mac.ledctl_mode1));
}

std::int32_t lan1g_cleanup_led_strelllan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return hw->phy.ops.write_reg(hw, kPhyLedConfig, static_cast<std::uint16_t>(hw->mac.ledctl_default));
}

std::int32_t lan1g_led_on_strelllan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return WriteLedStrell(hw, hw->mac.ledctl_mode2);
}

std::int32_t lan1g_led_off_strelllan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return WriteLedStrell(hw, hw->mac.ledctl_mode1);
}

std::int32_t lan1g_cleanup_led_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.type == lan1g_phy_vexa) return hw->phy.ops.write_reg(hw, kVexaLedControl, kVexaLedDefault);
  lan1g_write_reg(hw, LAN1G_LEDCTL, hw->mac.ledctl_default);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_led_on_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.type == lan1g_phy_vexa) return hw->phy.ops.write_reg(hw, kVexaLedControl, kVexaLedOn);
  lan1g_write_reg(hw, LAN1G_LEDCTL, hw->mac.ledctl_mode2);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_led_off_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.type == lan1g_phy_vexa) return hw->phy.ops.write_reg(hw, kVexaLedControl, kVexaLedOff);
  lan1g_write_reg(hw, LAN1G_LEDCTL, hw->mac.ledctl_mode1);
  return LAN1G_SUCCESS;
}

// ---- counters ---------------------------------------------------------------------------------

void lan1g_clear_hw_cntrs_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_clear_hw_cntrs_base_generic(hw);
  for (const std::uint32_t reg : kFamilyCounters) (void)lan1g_read_reg(hw, reg);
  if (!HasPhyCounters(hw->phy.type)) return;
  if (hw->phy.ops.acquire(hw) != LAN1G_SUCCESS) return;
  if (hw->phy.ops.set_page(hw, kStatsPageSelect) == LAN1G_SUCCESS) {
    // Reading the PHY's counters clears them.
    for (const std::uint8_t reg : kStatsRegisters) {
      std::uint16_t data = 0;
      (void)hw->phy.ops.read_reg_page(hw, lan1g_phy_reg(kStatsPage, reg), &data);
    }
  }
  hw->phy.ops.release(hw);
}

// ---- suspend and resume -------------------------------------------------------------------------

void lan1g_suspend_workarounds_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t phy_ctrl = lan1g_read_reg(hw, LAN1G_PHY_CTRL) | kPhyCtrlGbeDisable;

  if (hw->phy.type == lan1g_phy_ambry) {
    const lan1g_device_id_entry* entry = lan1g_find_device_id(hw->device_id);
    if (entry != nullptr && (entry->flags & LAN1G_ID_K1_SPEED) != 0) {
      lan1g_write_reg(hw, kK1WorkaroundControl, lan1g_read_reg(hw, kK1WorkaroundControl) & ~kCtrlExtK1Workaround);
    }
    if (hw->phy.ops.acquire(hw) == LAN1G_SUCCESS) {
      bool emi_ok = true;
      lan1g_baltreelan_spec& spec = hw->chip_spec.baltreelan;
      if (!spec.eee_disabled) {
        std::uint16_t advertised = 0;
        emi_ok = lan1g_read_emi_reg_locked(hw, kEmiEeeAdvertisement, &advertised) == LAN1G_SUCCESS;
        // EEE at 100 full duplex: keep the link at 100 through the suspend.
        if (emi_ok && (advertised & kEee100Full) != 0 && (spec.eee_lp_ability & kEee100Full) != 0 &&
            (hw->phy.autoneg_advertised & LAN1G_ADVERTISE_100_FULL) != 0) {
          phy_ctrl &= ~(kPhyCtrlD0Lplu | kPhyCtrlNonD0Lplu);
          std::uint16_t data = 0;
          (void)hw->phy.ops.read_reg_locked(hw, kPhy772Reg18, &data);
          (void)hw->phy.ops.write_reg_locked(hw, kPhy772Reg18, static_cast<std::uint16_t>(data | kPhy772Reg18Bit11));
        }
      }
      if (emi_ok) {
        std::uint16_t data = 0;
        if (!FirmwareValid(hw)) {
          (void)hw->phy.ops.read_reg_locked(hw, kPhyWakeupControl70, &data);
          (void)hw->phy.ops.write_reg_locked(hw, kPhyWakeupControl70, static_cast<std::uint16_t>(data | kWakeup70Bit7));
          (void)hw->phy.ops.read_reg_locked(hw, kPhy769Reg28, &data);
          (void)hw->phy.ops.write_reg_locked(hw, kPhy769Reg28, static_cast<std::uint16_t>(data | kPhy769Reg28Bit12));
          (void)hw->phy.ops.read_reg_locked(hw, kPhy772Reg26, &data);
          (void)hw->phy.ops.write_reg_locked(hw, kPhy772Reg26, static_cast<std::uint16_t>(data & ~kPhy772Reg26Bit4));
        }
        (void)hw->phy.ops.read_reg_locked(hw, kPhy772Reg29, &data);
        (void)hw->phy.ops.write_reg_locked(hw, kPhy772Reg29, static_cast<std::uint16_t>(data | kPhy772Reg29Bit1));
      }
      hw->phy.ops.release(hw);
    }
  }

  lan1g_write_reg(hw, LAN1G_PHY_CTRL, phy_ctrl);
  if (hw->mac.type == lan1g_baltreelan) lan1g_gig_downshift_workaround_baltreelan(hw);

  if (hw->mac.type >= lan1g_strelllan) {
    (void)lan1g_oem_bits_config_baltreelan(hw, false);
    if (hw->mac.type == lan1g_strelllan) (void)lan1g_phy_hw_reset_generic(hw);
    if (hw->phy.ops.acquire(hw) == LAN1G_SUCCESS) {
      (void)lan1g_write_smbus_addr(hw);
      hw->phy.ops.release(hw);
    }
  }
}

void lan1g_resume_workarounds_strelllan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_strell2lan && hw->mac.type != lan1g_strell_yorvel) return;
  std::int32_t ret_val = lan1g_init_phy_workarounds_strelllan(hw);
  if (ret_val != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Failed to init PHY flow ret_val=%d\n", ret_val);
    return;
  }
  if (hw->phy.type != lan1g_phy_ambry) return;
  if (hw->phy.ops.acquire(hw) != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Failed to setup Wakora\n");
    return;
  }
  std::uint16_t data = 0;
  (void)hw->phy.ops.read_reg_locked(hw, kPhy772Reg18, &data);
  (void)hw->phy.ops.write_reg_locked(hw, kPhy772Reg18, static_cast<std::uint16_t>(data & ~kPhy772Reg18Bit11));
  ret_val = LAN1G_SUCCESS;
  if (!FirmwareValid(hw)) {
    ret_val = hw->phy.ops.read_reg_locked(hw, kPhy772Reg26, &data);
    if (ret_val == LAN1G_SUCCESS) {
      (void)hw->phy.ops.write_reg_locked(hw, kPhy772Reg26, static_cast<std::uint16_t>(data | kPhy772Reg26Bit4));
      (void)hw->phy.ops.write_reg_locked(hw, kPhyWakeupControl70, 0);
    }
  }
  if (ret_val == LAN1G_SUCCESS) {
    ret_val = hw->phy.ops.read_reg_locked(hw, kPhy772Reg29, &data);
    if (ret_val == LAN1G_SUCCESS) {
      (void)hw->phy.ops.write_reg_locked(hw, kPhy772Reg29, static_cast<std::uint16_t>(data & ~kPhy772Reg29Bit1));
    }
  }
  if (ret_val != LAN1G_SUCCESS) LAN1G_DIAG("%s: Error %d in resume workarounds\n", ret_val);
  hw->phy.ops.release(hw);
}
