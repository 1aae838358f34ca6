#include "lan10g_phy.h"

#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_i2c.h"
#include "lan10g_osdep.h"
#include "lan10g_phy_ids.h"
#include "lan10g_polls.h"
#include "lan10g_sfp.h"

std::int32_t lan10g_init_phy_ops_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  lan10g_phy_ops& phy = hw->phy.ops;
  phy.identify_phy = lan10g_identify_phy_generic;
  phy.identify_module = lan10g_identify_module_generic;
  phy.reset_phy = lan10g_reset_phy_generic;
  phy.read_phy_reg = lan10g_read_phy_reg_generic;
  phy.write_phy_reg = lan10g_write_phy_reg_generic;
  phy.read_phy_reg_mdi = lan10g_read_phy_reg_mdi;
  phy.write_phy_reg_mdi = lan10g_write_phy_reg_mdi;
  phy.setup_phy_link = lan10g_setup_phy_link_generic;
  phy.setup_phy_link_speed = lan10g_setup_phy_link_speed_generic;
  phy.check_phy_link = nullptr;
  phy.get_phy_firmware_version = lan10g_get_phy_firmware_version_generic;
  phy.check_overtemp = lan10g_tn_check_overtemp;
  lan10g_set_i2c_slots(phy);
  hw->phy.module_kind = lan10g_module_unknown;
  return LAN10G_SUCCESS;
}

// ---- copper abilities ----
namespace {

constexpr lan10g_phy_ability kCopperSpeeds[] = {
    {.bit = 0x0001, .value = LAN10G_SPEED_10GB_FULL},
    {.bit = 0x0010, .value = LAN10G_SPEED_1GB_FULL},
    {.bit = 0x0020, .value = LAN10G_SPEED_100_FULL},
};

}  // namespace

std::uint32_t lan10g_get_copper_physical_layers(lan10g_hw* hw) {
  std::uint16_t ability = 0;
  (void)lan10g_read_phy_reg(hw, LAN10G_MDIO_PMA_EXT_ABILITY, LAN10G_MDIO_PMA_DEV, &ability);  // unread: no layer
  return lan10g_phy_abilities(ability, lan10g_copper_layers);
}

std::int32_t lan10g_get_copper_link_capabilities_generic(lan10g_hw* hw, std::uint32_t* speed, bool* autoneg) {
  LAN10G_TRACE_ENTER();
  *autoneg = true;
  std::uint16_t ability = 0;
  const std::int32_t status = lan10g_read_phy_reg(hw, LAN10G_MDIO_PMA_SPEED_ABILITY, LAN10G_MDIO_PMA_DEV, &ability);
  *speed = lan10g_phy_abilities(ability, kCopperSpeeds);
  return status;
}

// ---- MDIO ----
namespace {

constexpr std::uint32_t kMdioPollUs = 10;
constexpr std::uint32_t kLanId1 = 0x4;  // status bit 2: the second function of the pair

std::uint32_t Command(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device) {
  return (reg & 0xFFFF) | (device & 0x1F) << LAN10G_MSCA_DEV_SHIFT |
         (hw->phy.mdio_addr & 0x1F) << LAN10G_MSCA_PHY_ADDR_SHIFT;
}

// Starts a cycle and waits for the busy bit to clear: whether it did.
bool RunCycle(lan10g_hw* hw, std::uint32_t command) {
  lan10g_write_reg(hw, LAN10G_MSCA, command | LAN10G_MSCA_BUSY);
  for (std::uint32_t i = 0; i < lan10g_polls.mdio_busy; ++i) {
    lan10g_usec_delay(kMdioPollUs);
    if ((lan10g_read_reg(hw, LAN10G_MSCA) & LAN10G_MSCA_BUSY) == 0) return true;
  }
  return false;
}

// A PHY register through the table; an empty slot answers as the wrappers do.
std::int32_t ReadPhy(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device, std::uint16_t* value) {
  if (hw->phy.ops.read_phy_reg == nullptr) return LAN10G_NOT_IMPLEMENTED;
  return hw->phy.ops.read_phy_reg(hw, reg, device, value);
}
std::int32_t WritePhy(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device, std::uint16_t value) {
  if (hw->phy.ops.write_phy_reg == nullptr) return LAN10G_NOT_IMPLEMENTED;
  return hw->phy.ops.write_phy_reg(hw, reg, device, value);
}

}  // namespace

std::uint16_t lan10g_phy_resource(lan10g_hw* hw) {
  return (lan10g_read_reg(hw, LAN10G_STATUS) & kLanId1) != 0 ? LAN10G_SWFW_PHY1 : LAN10G_SWFW_PHY0;
}

std::int32_t lan10g_read_phy_reg_mdi(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device, std::uint16_t* value) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t command = Command(hw, reg, device);
  if (!RunCycle(hw, command | LAN10G_MSCA_ADDR_CYCLE)) {
    LAN10G_DIAG("%s: PHY address command did not complete.\n");
    return LAN10G_ERR_PHY;
  }
  if (!RunCycle(hw, command | LAN10G_MSCA_READ)) {
    LAN10G_DIAG("%s: PHY read command didn't complete\n");
    return LAN10G_ERR_PHY;
  }
  *value = static_cast<std::uint16_t>(lan10g_read_reg(hw, LAN10G_MSRWD) >> LAN10G_MSRWD_READ_SHIFT);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_write_phy_reg_mdi(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device, std::uint16_t value) {
  LAN10G_TRACE_ENTER();
  lan10g_write_reg(hw, LAN10G_MSRWD, value);
  const std::uint32_t command = Command(hw, reg, device);
  if (!RunCycle(hw, command | LAN10G_MSCA_ADDR_CYCLE)) {
    LAN10G_DIAG("%s: PHY address cmd didn't complete\n");
    return LAN10G_ERR_PHY;
  }
  if (!RunCycle(hw, command | LAN10G_MSCA_WRITE)) {
    LAN10G_DIAG("%s: PHY write cmd didn't complete\n");
    return LAN10G_ERR_PHY;
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_read_phy_reg_generic(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device,
                                         std::uint16_t* value) {
  LAN10G_TRACE_ENTER();
  const std::uint16_t resource = lan10g_phy_resource(hw);
  if (lan10g_acquire_swfw_sync_api(hw, resource) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  const std::int32_t status = lan10g_read_phy_reg_mdi(hw, reg, device, value);
  lan10g_release_swfw_sync_api(hw, resource);
  return status;
}

std::int32_t lan10g_write_phy_reg_generic(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device,
                                          std::uint16_t value) {
  LAN10G_TRACE_ENTER();
  const std::uint16_t resource = lan10g_phy_resource(hw);
  if (lan10g_acquire_swfw_sync_api(hw, resource) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  const std::int32_t status = lan10g_write_phy_reg_mdi(hw, reg, device, value);
  lan10g_release_swfw_sync_api(hw, resource);
  return status;
}

// ---- identification ----
namespace {

constexpr std::uint16_t kExtAbility10GBaseT = 0x0004;
constexpr std::uint16_t kExtAbility1000BaseT = 0x0020;

}  // namespace

std::int32_t lan10g_identify_phy_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->phy.type != lan10g_phy_unknown) return LAN10G_SUCCESS;
  for (std::uint32_t addr = 0; addr < LAN10G_MAX_PHY_ADDR; ++addr) {
    if (!lan10g_validate_phy_addr(hw, addr)) continue;
    // The address answered; an identifier the next reads miss stays as read.
    (void)lan10g_get_phy_id(hw);
    hw->phy.type = lan10g_get_phy_type_from_id(hw->phy.id);
    if (hw->phy.type == lan10g_phy_unknown) {
      std::uint16_t ability = 0;
      (void)ReadPhy(hw, LAN10G_MDIO_PMA_EXT_ABILITY, LAN10G_MDIO_PMA_DEV, &ability);  // unread: no copper
      const bool copper = (ability & (kExtAbility10GBaseT | kExtAbility1000BaseT)) != 0;
      hw->phy.type = copper ? lan10g_phy_cu_unknown : lan10g_phy_generic;
    }
    return LAN10G_SUCCESS;
  }
  hw->phy.mdio_addr = 0;
  LAN10G_DIAG("%s: Could not identify valid PHY address");
  return LAN10G_ERR_PHY_ADDR_INVALID;
}

bool lan10g_validate_phy_addr(lan10g_hw* hw, std::uint32_t phy_addr) {
  LAN10G_TRACE_ENTER();
  hw->phy.mdio_addr = phy_addr;
  std::uint16_t id_high = 0;
  (void)ReadPhy(hw, LAN10G_MDIO_PMA_ID_HIGH, LAN10G_MDIO_PMA_DEV, &id_high);  // a failed read leaves 0: no PHY
  return id_high != 0 && id_high != 0xFFFF;
}

std::int32_t lan10g_get_phy_id(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::uint16_t id_high = 0;
  std::uint16_t id_low = 0;
  std::int32_t status = ReadPhy(hw, LAN10G_MDIO_PMA_ID_HIGH, LAN10G_MDIO_PMA_DEV, &id_high);
  if (status == LAN10G_SUCCESS) {
    hw->phy.id = std::uint32_t{id_high} << 16;
    status = ReadPhy(hw, LAN10G_MDIO_PMA_ID_LOW, LAN10G_MDIO_PMA_DEV, &id_low);
    hw->phy.id |= id_low & 0xFFF0u;
    hw->phy.revision = id_low & 0x000Fu;
  }
  return status;
}

lan10g_phy_kind lan10g_get_phy_type_from_id(std::uint32_t phy_id) {
  LAN10G_TRACE_ENTER();
  const lan10g_phy_kind type = lan10g_phy_type_of_id(phy_id);
  LAN10G_DIAG("%s: phy type found is %d\n", static_cast<int>(type));
  return type;
}

// ---- reset ----
namespace {

constexpr std::uint16_t kPhyReset = 0x8000;  // register 0 of an MMD, self-clearing
constexpr std::uint32_t kPhyResetPollMs = 100;
constexpr std::uint32_t kPhyResetSettleUs = 2;

}  // namespace

std::int32_t lan10g_reset_phy_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->phy.type == lan10g_phy_unknown) {
    const std::int32_t status = lan10g_identify_phy_generic(hw);
    if (status != LAN10G_SUCCESS) return status;
  }
  if (hw->phy.type == lan10g_phy_none) return LAN10G_SUCCESS;
  // An overheated PHY is left alone: a reset would bring its link back up.
  if (hw->phy.reset_despite_overtemp == 0 && hw->phy.ops.check_overtemp != nullptr &&
      hw->phy.ops.check_overtemp(hw) == LAN10G_ERR_OVERTEMP) {
    return LAN10G_SUCCESS;
  }
  (void)WritePhy(hw, 0, LAN10G_MDIO_PHY_XS_DEV, kPhyReset);  // the read-back tells
  for (std::uint32_t i = 0; i < lan10g_polls.phy_reset; ++i) {
    lan10g_msec_delay(kPhyResetPollMs);
    std::uint16_t control = kPhyReset;  // unread: still in reset
    (void)ReadPhy(hw, 0, LAN10G_MDIO_PHY_XS_DEV, &control);
    if ((control & kPhyReset) == 0) {
      lan10g_usec_delay(kPhyResetSettleUs);
      return LAN10G_SUCCESS;
    }
  }
  LAN10G_DIAG("%s: PHY reset polling failed to complete.\n");
  return LAN10G_ERR_RESET_FAILED;
}

// ---- link set-up ----
namespace {

constexpr std::uint32_t kAnPollUs = 10;
constexpr std::uint32_t kAn10gControl = 0x20;
constexpr std::uint16_t kAn10gAdvertise = 0x1000;  // bit 12
constexpr std::uint32_t kAn1gVendor = 0xC400;
constexpr std::uint16_t kAn1gVendorAdvertise = 0x8000;  // bit 15
constexpr std::uint32_t kAn1gTnx = 0x17;
constexpr std::uint16_t kAn1gTnxAdvertise = 0x4000;  // bit 14
constexpr std::uint16_t kAn100Full = 0x0100;         // bit 8 of the advertisement
constexpr std::uint16_t kAn100Half = 0x0080;         // bit 7
constexpr std::uint16_t kAnRestart = 0x0200;         // bit 9 of the control register
constexpr std::uint16_t kAnComplete = 0x0020;        // bit 5 of the status register

std::uint16_t WithBit(std::uint16_t value, std::uint16_t bit, bool set) {
  return static_cast<std::uint16_t>(set ? value | bit : value & ~bit);
}

// Where the two PHYs differ: the 1 Gb/s advertisement and the 100 Mb/s bits cleared.
struct LinkSetupRegs {
  std::uint32_t an_1g;
  std::uint16_t an_1g_bit;
  std::uint16_t an_100_cleared;
};

std::int32_t SetupPhyLink(lan10g_hw* hw, const LinkSetupRegs& regs, bool tnx) {
  std::uint32_t abilities = 0;
  bool autoneg = false;
  std::int32_t status = lan10g_get_copper_link_capabilities_generic(hw, &abilities, &autoneg);
  const std::uint32_t advertised = hw->phy.advertised_speeds;
  const auto update = [&](std::uint32_t reg, std::uint16_t clear, std::uint16_t set) {
    std::uint16_t value = 0;
    status = ReadPhy(hw, reg, LAN10G_MDIO_AUTO_NEG_DEV, &value);
    (void)WritePhy(hw, reg, LAN10G_MDIO_AUTO_NEG_DEV, static_cast<std::uint16_t>((value & ~clear) | set));
  };
  if ((abilities & LAN10G_SPEED_10GB_FULL) != 0) {
    const bool on = (advertised & LAN10G_SPEED_10GB_FULL) != 0;
    update(kAn10gControl, kAn10gAdvertise, on ? kAn10gAdvertise : 0);
  }
  if ((abilities & LAN10G_SPEED_1GB_FULL) != 0) {
    const bool on = (advertised & LAN10G_SPEED_1GB_FULL) != 0;
    update(regs.an_1g, regs.an_1g_bit, on ? regs.an_1g_bit : 0);
  }
  if ((abilities & LAN10G_SPEED_100_FULL) != 0) {
    const bool on = (advertised & LAN10G_SPEED_100_FULL) != 0;
    update(LAN10G_MDIO_AUTO_NEG_ADVT, regs.an_100_cleared, on ? kAn100Full : 0);
  }
  std::uint16_t control = 0;
  status = ReadPhy(hw, 0, LAN10G_MDIO_AUTO_NEG_DEV, &control);
  (void)WritePhy(hw, 0, LAN10G_MDIO_AUTO_NEG_DEV, WithBit(control, kAnRestart, true));

  for (std::uint32_t i = 0; i < lan10g_polls.autoneg_complete; ++i) {
    lan10g_usec_delay(kAnPollUs);
    std::uint16_t an_status = 0;
    status = ReadPhy(hw, 1, LAN10G_MDIO_AUTO_NEG_DEV, &an_status);
    if ((an_status & kAnComplete) != 0) return status;
  }
  if (tnx) {
    HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: lan10g_setup_phy_link_tnx: time out", "lan10g_setup_phy_link_tnx");
  } else {
    HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: PHY autonegotiation time out", "lan10g_setup_phy_link_generic");
  }
  return LAN10G_ERR_LINK_SETUP;
}

}  // namespace

std::int32_t lan10g_setup_phy_link_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  return SetupPhyLink(
      hw, {.an_1g = kAn1gVendor, .an_1g_bit = kAn1gVendorAdvertise, .an_100_cleared = kAn100Full | kAn100Half}, false);
}

std::int32_t lan10g_setup_phy_link_tnx(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  return SetupPhyLink(hw, {.an_1g = kAn1gTnx, .an_1g_bit = kAn1gTnxAdvertise, .an_100_cleared = kAn100Full}, true);
}

std::int32_t lan10g_setup_phy_link_speed_generic(lan10g_hw* hw, std::uint32_t speed, bool) {
  LAN10G_TRACE_ENTER();
  hw->phy.advertised_speeds = speed & (LAN10G_SPEED_10GB_FULL | LAN10G_SPEED_1GB_FULL | LAN10G_SPEED_100_FULL);
  // Negotiation that has not finished yet is not a failure of the set-up.
  (void)lan10g_setup_phy_link(hw);
  return LAN10G_SUCCESS;
}

// ---- tnx link, firmware versions, over-temperature ----
namespace {

constexpr std::uint32_t kTnxLinkPollUs = 10;
constexpr std::uint32_t kTnxVendorStatus = 1;
constexpr std::uint16_t kTnxLinkUp = 0x0008;    // bit 3
constexpr std::uint16_t kTnxLinkAt1g = 0x0010;  // bit 4
constexpr std::uint32_t kTnxFirmwareVersion = 0xB;
constexpr std::uint32_t kGenericFirmwareVersion = 0x20;
constexpr std::uint32_t kOvertempAlarm = 0x9005;  // of the physical-medium device
constexpr std::uint16_t kOvertempBit = 0x0008;

}  // namespace

std::int32_t lan10g_check_phy_link_tnx(lan10g_hw* hw, std::uint32_t* speed, bool* link_up) {
  LAN10G_TRACE_ENTER();
  *link_up = false;
  *speed = LAN10G_SPEED_10GB_FULL;
  std::int32_t status = LAN10G_SUCCESS;
  for (std::uint32_t i = 0; i < lan10g_polls.tnx_link; ++i) {
    lan10g_usec_delay(kTnxLinkPollUs);
    std::uint16_t value = 0;
    status = ReadPhy(hw, kTnxVendorStatus, LAN10G_MDIO_VENDOR_DEV, &value);
    if ((value & kTnxLinkUp) != 0) {
      *link_up = true;
      if ((value & kTnxLinkAt1g) != 0) *speed = LAN10G_SPEED_1GB_FULL;
      break;
    }
  }
  return status;
}

std::int32_t lan10g_get_phy_firmware_version_tnx(lan10g_hw* hw, std::uint16_t* version) {
  LAN10G_TRACE_ENTER();
  return ReadPhy(hw, kTnxFirmwareVersion, LAN10G_MDIO_VENDOR_DEV, version);
}

std::int32_t lan10g_get_phy_firmware_version_generic(lan10g_hw* hw, std::uint16_t* version) {
  LAN10G_TRACE_ENTER();
  return ReadPhy(hw, kGenericFirmwareVersion, LAN10G_MDIO_VENDOR_DEV, version);
}

void lan10g_use_tnx_phy_ops(lan10g_phy_ops* phy) {
  phy->setup_phy_link = lan10g_setup_phy_link_tnx;
  phy->check_phy_link = lan10g_check_phy_link_tnx;
  phy->get_phy_firmware_version = lan10g_get_phy_firmware_version_tnx;
}

std::int32_t lan10g_tn_check_overtemp(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (!lan10g_device_id_has(hw->device_id, LAN10G_ID_OVERTEMP_ALARM)) return LAN10G_SUCCESS;
  std::uint16_t alarm = 0;
  (void)ReadPhy(hw, kOvertempAlarm, LAN10G_MDIO_PMA_DEV, &alarm);  // unread: no alarm
  if ((alarm & kOvertempBit) == 0) return LAN10G_SUCCESS;
  LAN10G_DIAG("%s: Device over temperature");
  return LAN10G_ERR_OVERTEMP;
}

// ---- the nl PHY's script ----
namespace {

constexpr std::uint16_t kScriptKindShift = 12;
constexpr std::uint16_t kScriptValueMask = 0x0FFF;
constexpr std::uint16_t kScriptDelay = 0x0;
constexpr std::uint16_t kScriptData = 0x1;
constexpr std::uint16_t kScriptControl = 0xF;
constexpr std::uint16_t kScriptEnd = 0xFFF;
constexpr std::uint16_t kScriptStart = 0x000;
constexpr std::uint32_t kNlResetPollMs = 10;

// One word of the script; a word past the NVM (or past the word space) is
// an unreadable one, so no script runs off the end.
std::int32_t ScriptWord(lan10g_hw* hw, std::uint32_t offset, std::uint16_t* word) {
  const bool inside = hw->eeprom.size_words == 0 || offset < hw->eeprom.size_words;
  if (inside && lan10g_read_eeprom_at(hw, offset, word) == LAN10G_SUCCESS) {
    return LAN10G_SUCCESS;
  }
  HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: eeprom read at offset %d failed", "lan10g_reset_phy_nl",
                static_cast<int>(offset));
  return LAN10G_ERR_PHY;
}

}  // namespace

std::int32_t lan10g_reset_phy_nl(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::uint16_t control = 0;
  (void)ReadPhy(hw, 0, LAN10G_MDIO_PHY_XS_DEV, &control);  // the read-back below tells
  (void)WritePhy(hw, 0, LAN10G_MDIO_PHY_XS_DEV, static_cast<std::uint16_t>(control | kPhyReset));
  bool in_reset = true;
  for (std::uint32_t i = 0; i < lan10g_polls.nl_reset && in_reset; ++i) {
    if (i > 0) lan10g_msec_delay(kNlResetPollMs);
    control = kPhyReset;  // unread: still in reset
    (void)ReadPhy(hw, 0, LAN10G_MDIO_PHY_XS_DEV, &control);
    in_reset = (control & kPhyReset) != 0;
  }
  if (in_reset) {
    LAN10G_DIAG("%s: PHY reset did not complete.\n");
    return LAN10G_ERR_PHY;
  }
  std::uint16_t list_offset = 0;
  std::uint16_t data_offset = 0;
  const std::int32_t status = lan10g_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset);
  if (status != LAN10G_SUCCESS) return status;
  return lan10g_run_nl_init_script(hw, data_offset);
}

std::int32_t lan10g_run_nl_init_script(lan10g_hw* hw, std::uint16_t data_offset) {
  // Printed as the reset's own lines: the script is the reset's second half.
  constexpr const char* kName = "lan10g_reset_phy_nl";
  std::uint32_t offset = data_offset + 1u;  // the first word is not a step
  for (;;) {
    std::uint16_t word = 0;
    if (ScriptWord(hw, offset++, &word) != LAN10G_SUCCESS) return LAN10G_ERR_PHY;
    const std::uint16_t value = word & kScriptValueMask;
    switch (word >> kScriptKindShift) {
      case kScriptDelay:
        HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: DELAY: %d MS\n", kName, static_cast<int>(value));
        lan10g_msec_delay(value);
        break;
      case kScriptData: {
        HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: DATA:\n", kName);
        std::uint16_t reg = 0;
        if (ScriptWord(hw, offset++, &reg) != LAN10G_SUCCESS) return LAN10G_ERR_PHY;
        for (std::uint16_t i = 0; i < value; ++i) {
          std::uint16_t data = 0;
          if (ScriptWord(hw, offset++, &data) != LAN10G_SUCCESS) return LAN10G_ERR_PHY;
          (void)WritePhy(hw, reg, LAN10G_MDIO_PMA_DEV, data);  // the script goes on; the PHY's state tells
          HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: Wrote %4.4x to %4.4x\n", kName, static_cast<unsigned>(data),
                        static_cast<unsigned>(reg));
          ++reg;
        }
        break;
      }
      case kScriptControl:
        HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: CONTROL:\n", kName);
        if (value == kScriptEnd) {
          HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: EOL\n", kName);
          return LAN10G_SUCCESS;
        }
        if (value != kScriptStart) {
          HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: Bad control value\n", kName);
          return LAN10G_ERR_PHY;
        }
        HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: SOL\n", kName);
        break;
      default:
        HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: Bad control type\n", kName);
        return LAN10G_ERR_PHY;
    }
  }
}
