// The hardware paths to PHY registers: MDI control, the I2C command register
// (PHYs and SFP module bytes), the MAC-to-PHY interconnect and the mPHY window.
#include "lan1g_phy_generic.h"

#include "lan1g_defines.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_lock.h"
#include "lan1g_polls.h"

// A diagnostic naming the public routine a shared helper runs for.
#define LAN1G_DIAG_FOR(function, format, ...) \
  HwlDebugPrint(LAN1G_TRACE_DIAG, format, function __VA_OPT__(, ) __VA_ARGS__)

namespace {

// ---- MDI control ------------------------------------------------------------------------
constexpr std::uint32_t kMdicDataMask = 0x0000FFFF;
constexpr std::uint32_t kMdicRegShift = 16;
constexpr std::uint32_t kMdicRegMask = 0x1F;
constexpr std::uint32_t kMdicAddrShift = 21;
constexpr std::uint32_t kMdicWrite = 0x04000000;
constexpr std::uint32_t kMdicRead = 0x08000000;
constexpr std::uint32_t kMdicReady = 0x10000000;
constexpr std::uint32_t kMdicError = 0x40000000;
constexpr std::uint32_t kMdicPollUsec = 50;
// The harbold PHY's early revisions need time before the first poll.
constexpr std::uint8_t kHarboldEarlyRevisionMax = 2;
constexpr std::uint32_t kHarboldEarlyWaitMs = 10;
constexpr std::uint32_t kStrell2SettleUsec = 100;

struct MdicTexts {
  const char* not_complete;
  const char* offset_error;
};
constexpr MdicTexts kMdicReadTexts = {"%s: MDI Read did not complete\n",
                                      "%s: MDI Read offset error - requested %d, returned %d\n"};
constexpr MdicTexts kMdicWriteTexts = {"%s: MDI Write did not complete\n",
                                       "%s: MDI Write offset error - requested %d, returned %d\n"};

[[nodiscard]] std::int32_t MdicAccess(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data, bool read,
                                      const char* function) {
  // A register number wider than its field would spill into the address and
  // opcode bits and reach another PHY or turn a read into a write.
  if (offset > kMdicRegMask) {
    LAN1G_DIAG_FOR(function, "%s: MDI register %u is out of range\n", offset);
    return LAN1G_ERR_PHY;
  }
  const MdicTexts& texts = read ? kMdicReadTexts : kMdicWriteTexts;
  std::uint32_t mdic = (offset << kMdicRegShift) | (hw->phy.addr << kMdicAddrShift);
  mdic |= read ? kMdicRead : (kMdicWrite | *data);
  lan1g_write_reg(hw, LAN1G_MDIC, mdic);

  if (hw->phy.type == lan1g_phy_harbold && hw->revision_id <= kHarboldEarlyRevisionMax) {
    lan1g_msec_delay(kHarboldEarlyWaitMs);
  }
  for (std::uint32_t poll = 0; poll < lan1g_polls.mdic; ++poll) {
    lan1g_usec_delay(kMdicPollUsec);
    mdic = lan1g_read_reg(hw, LAN1G_MDIC);
    if (mdic & kMdicReady) break;
  }
  if (!(mdic & kMdicReady)) {
    LAN1G_DIAG_FOR(function, texts.not_complete);
    return LAN1G_ERR_PHY;
  }
  if (mdic & kMdicError) {
    LAN1G_DIAG_FOR(function, "%s: MDI Error\n");
    return LAN1G_ERR_PHY;
  }
  const std::uint32_t answered = (mdic >> kMdicRegShift) & kMdicRegMask;
  if (answered != offset) {
    LAN1G_DIAG_FOR(function, texts.offset_error, offset, answered);
    return LAN1G_ERR_PHY;
  }
  if (read && data != nullptr) *data = static_cast<std::uint16_t>(mdic & kMdicDataMask);
  if (hw->mac.type == lan1g_strell2lan) lan1g_usec_delay(kStrell2SettleUsec);
  return LAN1G_SUCCESS;
}

// ---- I2C command register ------------------------------------------------------------
constexpr std::uint32_t kI2cRegShift = 16;
constexpr std::uint32_t kI2cAddrShift = 24;
constexpr std::uint32_t kI2cRead = 0x08000000;
constexpr std::uint32_t kI2cReady = 0x20000000;
constexpr std::uint32_t kI2cError = 0x80000000;
constexpr std::uint32_t kI2cPollUsec = 50;
constexpr std::uint32_t kI2cPhyAddressMax = 7;
constexpr std::uint32_t kSfpAddressLimit = 512;
constexpr std::uint32_t kSfpByteMask = 0xFF;
constexpr std::uint32_t kSfpNeighbourMask = 0xFF00;  // the other byte of the word a byte write rewrites

// The register carries its 16 data bits with the two bytes exchanged.
std::uint16_t SwapBytes(std::uint32_t value) {
  return static_cast<std::uint16_t>(((value >> 8) & 0x00FF) | ((value << 8) & 0xFF00));
}

// Up to 200 reads 50 us apart until the ready bit; the last value read.
std::uint32_t PollI2c(lan1g_hw* hw) {
  std::uint32_t i2ccmd = 0;
  for (std::uint32_t poll = 0; poll < lan1g_polls.i2ccmd; ++poll) {
    lan1g_usec_delay(kI2cPollUsec);
    i2ccmd = lan1g_read_reg(hw, LAN1G_I2CCMD);
    if (i2ccmd & kI2cReady) break;
  }
  return i2ccmd;
}

[[nodiscard]] std::int32_t I2cOutcome(std::uint32_t i2ccmd, const char* not_complete, const char* function) {
  if (!(i2ccmd & kI2cReady)) {
    LAN1G_DIAG_FOR(function, not_complete);
    return LAN1G_ERR_PHY;
  }
  if (i2ccmd & kI2cError) {
    LAN1G_DIAG_FOR(function, "%s: I2CCMD Error bit set\n");
    return LAN1G_ERR_PHY;
  }
  return LAN1G_SUCCESS;
}

// ---- MAC-to-PHY interconnect ------------------------------------------------------------
constexpr std::uint32_t kPvlnRegisterMask = 0x001F0000;
constexpr std::uint32_t kPvlnReadEnable = 0x00200000;
constexpr std::uint32_t kPvlnSettleUsec = 2;

std::uint32_t PvlnAddress(std::uint32_t reg) { return (reg << 16) & kPvlnRegisterMask; }

[[nodiscard]] std::int32_t ReadPvln(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data, bool locked) {
  return lan1g_under_phy_lock(hw, locked, lan1g_no_phy_lock::answer_success, [&] {
    lan1g_write_reg(hw, LAN1G_PVLN_CTRL_STA, PvlnAddress(reg) | kPvlnReadEnable);
    lan1g_write_flush(hw);
    lan1g_usec_delay(kPvlnSettleUsec);
    const std::uint16_t value = static_cast<std::uint16_t>(lan1g_read_reg(hw, LAN1G_PVLN_CTRL_STA));
    if (data != nullptr) *data = value;
    return LAN1G_SUCCESS;
  });
}

[[nodiscard]] std::int32_t WritePvln(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data, bool locked) {
  return lan1g_under_phy_lock(hw, locked, lan1g_no_phy_lock::answer_success, [&] {
    lan1g_write_reg(hw, LAN1G_PVLN_CTRL_STA, PvlnAddress(reg) | data);
    lan1g_write_flush(hw);
    lan1g_usec_delay(kPvlnSettleUsec);
    return LAN1G_SUCCESS;
  });
}

// ---- mPHY window ------------------------------------------------------------------------
constexpr std::uint32_t kMphyAddressMask = 0x0000FFFF;
constexpr std::uint32_t kMphyBusy = 0x00010000;
constexpr std::uint32_t kMphyEnableAccess = 0x40000000;
constexpr std::uint32_t kMphyAccessDisabled = 0x80000000;
constexpr std::uint32_t kMphyReadyUsec = 20;

[[nodiscard]] std::int32_t MphyAccess(lan1g_hw* hw, std::uint32_t address, std::uint32_t* data, bool read) {
  // Once the control register was written the window is ours: a time-out past
  // that point still closes access rather than leave the mPHY open.
  bool opened = false;
  const auto ready = [hw, &opened] {
    if (lan1g_is_mphy_ready(hw)) return true;
    if (opened) lan1g_write_reg(hw, LAN1G_MPHY_ADDR_CTRL, kMphyAccessDisabled);
    return false;
  };
  if (!ready()) return LAN1G_ERR_PHY;
  std::uint32_t control = lan1g_read_reg(hw, LAN1G_MPHY_ADDR_CTRL);
  const bool access_was_locked = (control & kMphyAccessDisabled) != 0;
  if (access_was_locked) {
    if (!ready()) return LAN1G_ERR_PHY;
    control |= kMphyEnableAccess;
    lan1g_write_reg(hw, LAN1G_MPHY_ADDR_CTRL, control);
    opened = true;
  }
  if (!ready()) return LAN1G_ERR_PHY;
  lan1g_write_reg(hw, LAN1G_MPHY_ADDR_CTRL, (control & ~kMphyAddressMask) | (address & kMphyAddressMask));
  opened = true;
  if (!ready()) return LAN1G_ERR_PHY;
  if (read) {
    const std::uint32_t value = lan1g_read_reg(hw, LAN1G_MPHY_DATA);
    if (data != nullptr) *data = value;
  } else {
    lan1g_write_reg(hw, LAN1G_MPHY_DATA, *data);
  }
  if (access_was_locked && !ready()) return LAN1G_ERR_PHY;
  lan1g_write_reg(hw, LAN1G_MPHY_ADDR_CTRL, kMphyAccessDisabled);
  return LAN1G_SUCCESS;
}

}  // namespace

std::int32_t lan1g_read_phy_reg_mdic(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  return MdicAccess(hw, offset, data, true, __func__);
}

std::int32_t lan1g_write_phy_reg_mdic(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  LAN1G_TRACE_ENTER();
  return MdicAccess(hw, offset, &data, false, __func__);
}

std::int32_t lan1g_read_phy_reg_i2c(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  lan1g_write_reg(hw, LAN1G_I2CCMD, (offset << kI2cRegShift) | (hw->phy.addr << kI2cAddrShift) | kI2cRead);
  const std::uint32_t i2ccmd = PollI2c(hw);
  const std::int32_t status = I2cOutcome(i2ccmd, "%s: I2CCMD Read did not complete\n", __func__);
  if (status != LAN1G_SUCCESS) return status;
  if (data != nullptr) *data = SwapBytes(i2ccmd);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_write_phy_reg_i2c(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  if (hw->phy.addr == 0 || hw->phy.addr > kI2cPhyAddressMax) {
    LAN1G_DIAG("%s: PHY I2C Address %d is out of range.\n", hw->phy.addr);
    return LAN1G_ERR_CONFIG;
  }
  lan1g_write_reg(hw, LAN1G_I2CCMD, (offset << kI2cRegShift) | (hw->phy.addr << kI2cAddrShift) | SwapBytes(data));
  return I2cOutcome(PollI2c(hw), "%s: I2CCMD Write did not complete\n", __func__);
}

std::int32_t lan1g_read_sfp_data_byte(lan1g_hw* hw, std::uint16_t offset, std::uint8_t* data) {
  if (offset >= kSfpAddressLimit) {
    LAN1G_DIAG("%s: I2CCMD command address exceeds upper limit\n");
    return LAN1G_ERR_PHY;
  }
  lan1g_write_reg(hw, LAN1G_I2CCMD, (static_cast<std::uint32_t>(offset) << kI2cRegShift) | kI2cRead);
  const std::uint32_t i2ccmd = PollI2c(hw);
  const std::int32_t status = I2cOutcome(i2ccmd, "%s: I2CCMD Read did not complete\n", __func__);
  if (status != LAN1G_SUCCESS) return status;
  if (data != nullptr) *data = static_cast<std::uint8_t>(i2ccmd & kSfpByteMask);
  return LAN1G_SUCCESS;
}

// The module takes whole words: read the word holding the byte, then write it
// back with the new byte, inside one budget of 200 polls.
std::int32_t lan1g_write_sfp_data_byte(lan1g_hw* hw, std::uint16_t offset, std::uint8_t data) {
  if (offset >= kSfpAddressLimit) {
    LAN1G_DIAG("%s: I2CCMD command address exceeds upper limit\n");
    return LAN1G_ERR_PHY;
  }
  const std::uint32_t address = static_cast<std::uint32_t>(offset) << kI2cRegShift;
  lan1g_write_reg(hw, LAN1G_I2CCMD, address | kI2cRead);
  std::uint32_t i2ccmd = 0;
  bool written = false;
  for (std::uint32_t poll = 0; poll < lan1g_polls.i2ccmd; ++poll) {
    lan1g_usec_delay(kI2cPollUsec);
    i2ccmd = lan1g_read_reg(hw, LAN1G_I2CCMD);
    if (!(i2ccmd & kI2cReady)) continue;
    // A read that failed has no neighbour byte worth writing back.
    if (i2ccmd & kI2cError) break;
    if (!(i2ccmd & kI2cRead)) {
      written = true;
      break;
    }
    lan1g_write_reg(hw, LAN1G_I2CCMD, address | (i2ccmd & kSfpNeighbourMask) | data);
  }
  // Only the write phase's completion is success: a read phase that finished
  // on the last poll has written nothing yet.
  if (!written && !(i2ccmd & kI2cError)) i2ccmd = 0;
  return I2cOutcome(i2ccmd, "%s: I2CCMD Write did not complete\n", __func__);
}

std::int32_t lan1g_read_pvln_reg(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data) {
  return ReadPvln(hw, reg, data, false);
}
std::int32_t lan1g_read_pvln_reg_locked(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data) {
  return ReadPvln(hw, reg, data, true);
}
std::int32_t lan1g_write_pvln_reg(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data) {
  return WritePvln(hw, reg, data, false);
}
std::int32_t lan1g_write_pvln_reg_locked(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data) {
  return WritePvln(hw, reg, data, true);
}

bool lan1g_is_mphy_ready(lan1g_hw* hw) {
  for (std::uint32_t attempt = 0; attempt < lan1g_polls.mphy_ready; ++attempt) {
    if (attempt > 0) lan1g_usec_delay(kMphyReadyUsec);
    if (!(lan1g_read_reg(hw, LAN1G_MPHY_ADDR_CTRL) & kMphyBusy)) return true;
  }
  LAN1G_DIAG("%s: ERROR READING mPHY control register, phy is busy.\n");
  return false;
}

std::int32_t lan1g_read_phy_reg_mphy(lan1g_hw* hw, std::uint32_t address, std::uint32_t* data) {
  return MphyAccess(hw, address, data, true);
}

std::int32_t lan1g_write_phy_reg_mphy(lan1g_hw* hw, std::uint32_t address, std::uint32_t data) {
  return MphyAccess(hw, address, &data, false);
}
