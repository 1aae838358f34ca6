// The velnik link: the choice of its link slots, media and capabilities,
// the laser and the module's rate select, the pipeline restart, link set-up
// (direct, multispeed fiber, smart speed, copper), the link start and the MAC
// reset that keeps the boot link.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_polls.h"
#include "shared/lan10g/lan10g_sfp.h"
#include "support/lan10g_names.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

constexpr std::uint16_t kFiber7 = 0x5207, kFiber4 = 0x520E, kDualSpeed = 0x5210, kCopper = 0x5211,
                        kVelnikReduced = 0x52FF;
constexpr std::uint32_t k10G = LAN10G_SPEED_10GB_FULL, k1G = LAN10G_SPEED_1GB_FULL, k100M = LAN10G_SPEED_100_FULL;
constexpr std::uint32_t kKr = LAN10G_AUTOC_KR_SUPP, kKx4 = LAN10G_AUTOC_KX4_SUPP, kKx = LAN10G_AUTOC_KX_SUPP;

// The NVM as the link code reads it: unreadable (no link firmware), or
// with the link firmware enabled behind its two pointers.
std::int32_t NvmUnreadable(lan10g_hw*, std::uint16_t, std::uint16_t*) { return LAN10G_ERR_EEPROM; }
std::int32_t NvmWithLinkFirmware(lan10g_hw*, std::uint16_t offset, std::uint16_t* value) {
  switch (offset) {
    case 0x0F:
      *value = 0x40;
      return LAN10G_SUCCESS;
    case 0x42:
      *value = 0x80;
      return LAN10G_SUCCESS;
    case 0x81:
      *value = 0x8000;
      return LAN10G_SUCCESS;
    default:
      *value = 0;
      return LAN10G_SUCCESS;
  }
}

// The module's second device address, failing at byte `kFailAt` (-1: never).
template <int kFailAt>
std::int32_t ReadModule(lan10g_hw* hw, std::uint8_t offset, std::uint8_t device, std::uint8_t* value) {
  if (offset == kFailAt || device != LAN10G_I2C_EEPROM_DEV_ADDR2) return LAN10G_ERR_I2C;
  *value = static_cast<std::uint8_t>(lan10g_read_reg(hw, ModuleByteAt(offset)));
  return LAN10G_SUCCESS;
}
template <int kFailAt>
std::int32_t WriteModule(lan10g_hw* hw, std::uint8_t offset, std::uint8_t device, std::uint8_t value) {
  if (offset == kFailAt || device != LAN10G_I2C_EEPROM_DEV_ADDR2) return LAN10G_ERR_I2C;
  lan10g_write_reg(hw, ModuleByteAt(offset), value);
  return LAN10G_SUCCESS;
}

std::string Hex(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// The link register as check_link reads it.
constexpr std::uint32_t LinkAt(std::uint32_t speed) {
  const std::uint32_t code = speed == k10G ? 3 : speed == k1G ? 2 : 1;
  return LAN10G_LINKS_UP | code << LAN10G_LINKS_SPEED_SHIFT;
}

// The partner's ability shows `after_us` after a restart is written.
constexpr sim::RegisterChange PartnerAfter(std::uint64_t after_us) {
  return {.trigger = LAN10G_AUTOC,
          .trigger_bits = LAN10G_AUTOC_AN_RESTART,
          .target = LAN10G_ANLP1,
          .bits = 0x00040000,
          .set = true,
          .after_us = after_us};
}
constexpr sim::RegisterChange kPartner[] = {PartnerAfter(0)};
// The MAC's negotiation completes `after_us` after a restart.
constexpr sim::RegisterChange NegotiatedAfter(std::uint64_t after_us) {
  return {.trigger = LAN10G_AUTOC,
          .trigger_bits = LAN10G_AUTOC_AN_RESTART,
          .target = LAN10G_LINKS,
          .bits = LAN10G_LINKS_KX_AN_COMPLETE,
          .set = true,
          .after_us = after_us};
}

class VelnikLink : public ChipTest {
 protected:
  // A velnik context whose link slots are this file's, an NVM without link
  // firmware and the test module on the I2C slots.
  void UseVelnik(std::uint16_t device_id, std::span<const sim::RegisterChange> changes = {}) {
    UseChip(device_id, changes);
    hw_.eeprom.ops.read_eeprom = NvmUnreadable;
    hw_.mac.ops.get_media_type = lan10g_get_media_type_velnik;
    hw_.mac.ops.get_link_capabilities = lan10g_get_link_capabilities_velnik;
    hw_.mac.ops.reset_hw = lan10g_reset_hw_velnik;
    hw_.phy.ops.read_i2c_byte = ReadModule<-1>;
    hw_.phy.ops.write_i2c_byte = WriteModule<-1>;
    hw_.phy.module_kind = lan10g_module_unknown;
  }
  // The trace lines of one function.
  Lines LinesOf(const std::string& function) const {
    Lines lines;
    for (const std::string& line : Trace()) {
      if (line.find(" " + function + ":") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  Lines AutocWrites() const {
    Lines lines;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (a.write && a.offset == LAN10G_AUTOC) lines.push_back(Write(a.offset, static_cast<std::uint32_t>(a.value)));
    }
    return lines;
  }
  std::uint64_t ElapsedMs() const { return ElapsedUs() / 1000; }
  // A backplane port in `autoc`'s mode with SW_FW_SYNC at `sync`, with the
  // link firmware when `firmware` says so.
  void UseBackplane(std::span<const sim::RegisterChange> changes, std::uint32_t autoc, std::uint32_t sync,
                    bool firmware) {
    UseVelnik(kBackplane, changes);
    Mac().Set(LAN10G_AUTOC, autoc);
    Mac().Set(LAN10G_SW_FW_SYNC, sync);
    if (firmware) hw_.eeprom.ops.read_eeprom = NvmWithLinkFirmware;
  }
  // A port whose bus mastering is already off, without PHY or module steps,
  // no storage address, and a partner that answers every restart.
  void UseResetPort(std::span<const sim::RegisterChange> changes = kPartner) {
    UseVelnik(kBackplane, changes);
    Mac().Set(LAN10G_STATUS, 0);
    hw_.phy.ops.init_phy_ops = nullptr;
    hw_.phy.ops.reset_phy = nullptr;
    hw_.mac.ops.get_san_mac_addr = UnusableStorageAddress;
    hw_.mac.ops.get_wwn_prefix = Prefixes;
  }
  // The bits each reset ORed into the device control register.
  std::vector<std::uint32_t> Resets() const {
    std::vector<std::uint32_t> resets;
    for (const sim::RegisterAccess& a : Mac().log) {
      const std::uint32_t value = static_cast<std::uint32_t>(a.value);
      if (a.write && a.offset == LAN10G_CTRL && (value & (LAN10G_CTRL_RST | LAN10G_CTRL_LNK_RST)) != 0) {
        resets.push_back(value & (LAN10G_CTRL_RST | LAN10G_CTRL_LNK_RST));
      }
    }
    return resets;
  }
};

// ---- link slots, media, capabilities ------------------------------------------------------------

TEST_F(VelnikLink, MediaFollowTheDeviceIdUnlessAnExternalPhyIsCopper) {
  const struct Case {
    std::uint16_t id;
    std::int32_t phy_type;
    lan10g_media media;
    bool dual_speed;
  } kCases[] = {
      {kBackplane, lan10g_phy_unknown, lan10g_media_backplane, false},
      {kFiber, lan10g_phy_unknown, lan10g_media_fiber, false},
      {kVelnikReduced, lan10g_phy_unknown, lan10g_media_fiber, false},
      {kFiber7, lan10g_phy_unknown, lan10g_media_fiber_7, false},
      {kFiber4, lan10g_phy_unknown, lan10g_media_fiber_4, false},
      {kQsfp, lan10g_phy_unknown, lan10g_media_qsfp, false},
      {kDualSpeed, lan10g_phy_unknown, lan10g_media_fiber_multispeed, true},
      {kCopper, lan10g_phy_unknown, lan10g_media_copper, false},
      {kBackplane, lan10g_phy_tn, lan10g_media_copper, false},
      {kFiber, lan10g_phy_cu_unknown, lan10g_media_copper, false},
      {kDualSpeed, lan10g_phy_cu_integrated, lan10g_media_copper, false},
      {kFiber, lan10g_phy_optical_xcvr, lan10g_media_fiber, false},
      {0x5100, lan10g_phy_unknown, lan10g_media_unknown, false},  // another generation's ID
      {0x5300, lan10g_phy_unknown, lan10g_media_unknown, false},
      {0x5299, lan10g_phy_unknown, lan10g_media_unknown, false},  // no such ID
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " PHY type " << c.phy_type);
    NewContext(c.id);
    hw_.phy.type = c.phy_type;
    EXPECT_EQ(lan10g_get_media_type_velnik(&hw_), c.media);
    EXPECT_EQ(hw_.phy.dual_speed_fiber, c.dual_speed ? 1 : 0);
  }
}

TEST_F(VelnikLink, LinkSlotsFollowMediaFirmwareAndDownshift) {
  using Setup = std::int32_t (*)(lan10g_hw*, std::uint32_t, bool);
  const Setup kDirect = lan10g_setup_mac_link_velnik, kSmart = lan10g_setup_mac_link_smartspeed,
              kMulti = lan10g_setup_mac_link_multispeed_fiber;
  const struct Case {
    const char* name;
    std::uint16_t id;
    bool fw_keeps_link;
    std::uint32_t downshift_mode;
    bool link_firmware;
    bool lasers;
    Setup setup;
  } kCases[] = {
      {"fiber: lasers, direct set-up", kFiber, false, 0, false, true, kDirect},
      {"fiber whose firmware keeps the link: no lasers", kFiber, true, 0, false, false, kDirect},
      {"dual speed: multispeed set-up, not plain fiber", kDualSpeed, false, 0, false, false, kMulti},
      {"backplane, downshift automatic: smart speed", kBackplane, false, 0, false, false, kSmart},
      {"backplane, downshift on: smart speed", kBackplane, false, 1, false, false, kSmart},
      {"backplane, downshift off: direct", kBackplane, false, 2, false, false, kDirect},
      {"backplane with link firmware: direct", kBackplane, false, 0, true, false, kDirect},
      {"QSFP: direct", kQsfp, false, 0, false, false, kDirect},
      {"copper: direct", kCopper, false, 0, false, false, kDirect},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(c.id);
    // Slots a previous choice left are replaced.
    hw_.mac.ops.flap_tx_laser = lan10g_flap_tx_laser_multispeed_fiber;
    hw_.mac.ops.setup_link = nullptr;
    hw_.mng_fw_keeps_link = c.fw_keeps_link ? 1 : 0;
    hw_.phy.downshift_mode = c.downshift_mode;
    if (c.link_firmware) hw_.eeprom.ops.read_eeprom = NvmWithLinkFirmware;
    lan10g_init_mac_link_ops_velnik(&hw_);
    const lan10g_mac_ops& mac = hw_.mac.ops;
    EXPECT_EQ(mac.disable_tx_laser, c.lasers ? lan10g_disable_tx_laser_multispeed_fiber : nullptr);
    EXPECT_EQ(mac.enable_tx_laser, c.lasers ? lan10g_enable_tx_laser_multispeed_fiber : nullptr);
    EXPECT_EQ(mac.flap_tx_laser, c.lasers ? lan10g_flap_tx_laser_multispeed_fiber : nullptr);
    EXPECT_EQ(mac.setup_link, c.setup);
  }
}

TEST_F(VelnikLink, LinkFirmwareIsReadBehindTwoPointers) {
  NewContext(kBackplane);
  hw_.eeprom.ops.read_eeprom = NvmWithLinkFirmware;
  EXPECT_EQ(lan10g_verify_lesm_fw_enabled_velnik(&hw_), 1);
  hw_.eeprom.ops.read_eeprom = NvmUnreadable;
  EXPECT_EQ(lan10g_verify_lesm_fw_enabled_velnik(&hw_), 0);
  // Pointers of 0 or 0xFFFF, and a pointer at the end of the word space,
  // end the walk.
  hw_.eeprom.ops.read_eeprom = [](lan10g_hw*, std::uint16_t offset, std::uint16_t* value) {
    *value = offset == 0x0F ? 0xFFFE : 0x8000;
    return LAN10G_SUCCESS;
  };
  EXPECT_EQ(lan10g_verify_lesm_fw_enabled_velnik(&hw_), 0);
  hw_.eeprom.ops.read_eeprom = [](lan10g_hw*, std::uint16_t offset, std::uint16_t* value) {
    *value = offset == 0x0F ? 0x40 : 0xFFFF;
    return LAN10G_SUCCESS;
  };
  EXPECT_EQ(lan10g_verify_lesm_fw_enabled_velnik(&hw_), 0);
  hw_.eeprom.ops.read_eeprom = [](lan10g_hw*, std::uint16_t offset, std::uint16_t* value) {
    *value = offset == 0x0F ? 0x40 : offset == 0x42 ? 0x80 : 0x7FFF;
    return LAN10G_SUCCESS;
  };
  EXPECT_EQ(lan10g_verify_lesm_fw_enabled_velnik(&hw_), 0);
}

TEST_F(VelnikLink, CapabilitiesByPlatformModuleAndLinkMode) {
  const struct Case {
    const char* name;
    std::uint32_t autoc;  // the register's
    std::uint32_t stored = 0;
    bool saved = false;
    bool reduced = false;
    std::int32_t module = lan10g_module_unknown;
    bool dual_speed = false;
    std::uint32_t speeds = 0;
    bool autoneg = false;
  } kCases[] = {
      {.name = "1 Gb/s", .autoc = 0x0000, .speeds = k1G},
      {.name = "10 Gb/s", .autoc = 0x2000, .speeds = k10G},
      {.name = "1 Gb/s negotiated", .autoc = 0x4000, .speeds = k1G, .autoneg = true},
      {.name = "10 Gb/s serial", .autoc = 0x6000, .speeds = k10G},
      {.name = "backplane without abilities", .autoc = 0x8000, .speeds = 0, .autoneg = true},
      {.name = "backplane KR", .autoc = 0x8000 | kKr, .speeds = k10G, .autoneg = true},
      {.name = "backplane and 1 Gb/s, KX4 and KX", .autoc = 0xC000 | kKx4 | kKx, .speeds = k10G | k1G, .autoneg = true},
      {.name = "SGMII", .autoc = 0xA000 | kKr | kKx, .speeds = k1G | k100M},
      {.name = "backplane and SGMII", .autoc = 0xE000, .speeds = k100M, .autoneg = true},
      {.name = "backplane and SGMII, KX", .autoc = 0xE000 | kKx, .speeds = k100M | k1G, .autoneg = true},
      {.name = "the boot configuration, once kept", .autoc = 0x2000, .stored = 0x4000, .saved = true, .speeds = k1G,
       .autoneg = true},
      {.name = "reduced platform", .autoc = 0x2000, .reduced = true, .speeds = k1G},
      {.name = "first 1 Gb/s module", .autoc = 0x2000, .module = lan10g_module_1g_cu_port0, .speeds = k1G,
       .autoneg = true},
      {.name = "last 1 Gb/s module", .autoc = 0x2000, .module = lan10g_module_1g_lx_port1, .speeds = k1G,
       .autoneg = true},
      {.name = "a 10 Gb/s module follows the mode", .autoc = 0x2000, .module = lan10g_module_er_port0, .speeds = k10G},
      {.name = "dual speed adds both", .autoc = 0x0000, .dual_speed = true, .speeds = k10G | k1G, .autoneg = true},
      {.name = "dual speed on top of a module", .autoc = 0x0000, .module = lan10g_module_1g_sx_port0, .dual_speed = true,
       .speeds = k10G | k1G, .autoneg = true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kBackplane);
    Mac().Set(LAN10G_AUTOC, c.autoc);
    hw_.mac.stored_autoc = c.stored;
    hw_.mac.link_config_saved = c.saved ? 1 : 0;
    hw_.mac.reduced_platform = c.reduced ? 1 : 0;
    hw_.phy.module_kind = c.module;
    hw_.phy.dual_speed_fiber = c.dual_speed ? 1 : 0;
    std::uint32_t speeds = 0xDEAD;
    bool autoneg = !c.autoneg;
    EXPECT_EQ(lan10g_get_link_capabilities(&hw_, &speeds, &autoneg), LAN10G_SUCCESS);
    EXPECT_EQ(speeds, c.speeds);
    EXPECT_EQ(autoneg, c.autoneg);
    const bool one_gig_module = c.module >= lan10g_module_1g_cu_port0 && c.module <= lan10g_module_1g_lx_port1;
    const bool mode_read = !c.saved && !c.reduced && !one_gig_module;
    EXPECT_EQ(AccessesOf(LAN10G_AUTOC), mode_read ? 1u : 0u);
  }
}

// ---- laser and rate select ------------------------------------------------------------------------

TEST_F(VelnikLink, LaserOffOnAndFlap) {
  UseVelnik(kFiber);
  Mac().Set(LAN10G_ESDP, 0x2020);
  lan10g_disable_tx_laser_multispeed_fiber(&hw_);
  EXPECT_EQ(Accesses(), (Lines{Read(LAN10G_ESDP), Write(LAN10G_ESDP, 0x2028), Read(LAN10G_STATUS)}));
  EXPECT_EQ(ElapsedUs(), 100u);

  Mac().log.clear();
  lan10g_enable_tx_laser_multispeed_fiber(&hw_);
  EXPECT_EQ(Accesses(), (Lines{Read(LAN10G_ESDP), Write(LAN10G_ESDP, 0x2020), Read(LAN10G_STATUS)}));
  EXPECT_EQ(ElapsedUs(), 100'100u);

  // A flap only when one is due, and once.
  Mac().log.clear();
  lan10g_flap_tx_laser_multispeed_fiber(&hw_);
  EXPECT_TRUE(Mac().log.empty());
  hw_.mac.laser_flap_needed = 1;
  lan10g_flap_tx_laser_multispeed_fiber(&hw_);
  EXPECT_EQ(WritesOnly(), (Lines{Write(LAN10G_ESDP, 0x2028), Write(LAN10G_ESDP, 0x2020)}));
  EXPECT_EQ(ElapsedUs(), 200'200u);
  EXPECT_EQ(hw_.mac.laser_flap_needed, 0);
  EXPECT_TRUE(Trace().empty()) << "the pin functions print no entry line";
}

TEST_F(VelnikLink, FixedSpeedSetsBitThreeOfBothRateSelectBytes) {
  using ReadSlot = std::int32_t (*)(lan10g_hw*, std::uint8_t, std::uint8_t, std::uint8_t*);
  using WriteSlot = std::int32_t (*)(lan10g_hw*, std::uint8_t, std::uint8_t, std::uint8_t);
  const std::string kPrefix = "00000040 lan10g_set_fiber_fixed_speed: ";
  const struct Case {
    const char* name;
    std::uint32_t speed;
    ReadSlot read = ReadModule<-1>;
    WriteSlot write = WriteModule<-1>;
    std::uint32_t rs0 = 0xF0, rs1 = 0x01;  // after, from 0xF0 and 0x01 before
    std::string message = "";
  } kCases[] = {
      {.name = "10 Gb/s", .speed = k10G, .rs0 = 0xF8, .rs1 = 0x09},
      {.name = "1 Gb/s", .speed = k1G},
      {.name = "no other speed", .speed = k100M, .message = "Invalid fixed module speed\n"},
      {.name = "RS0 unreadable", .speed = k10G, .read = ReadModule<110>, .message = "Failed to read Rx Rate Select RS0\n"},
      {.name = "RS0 unwritable", .speed = k10G, .write = WriteModule<110>,
       .message = "Failed to write Rx Rate Select RS0\n"},
      {.name = "RS1 unreadable", .speed = k10G, .read = ReadModule<118>, .rs0 = 0xF8,
       .message = "Failed to read Rx Rate Select RS1\n"},
      {.name = "RS1 unwritable", .speed = k10G, .write = WriteModule<118>, .rs0 = 0xF8,
       .message = "Failed to write Rx Rate Select RS1\n"},
  };
  HwlSetDebugMask(LAN10G_TRACE_DIAG | LAN10G_TRACE_ENTRY);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kDualSpeed);
    Mac().Set(ModuleByteAt(LAN10G_SFF_SFF_8472_OSCB), 0xF0 | (c.speed == k1G ? 0x08 : 0));
    Mac().Set(ModuleByteAt(LAN10G_SFF_SFF_8472_ESCB), 0x01 | (c.speed == k1G ? 0x08 : 0));
    hw_.phy.ops.read_i2c_byte = c.read;
    hw_.phy.ops.write_i2c_byte = c.write;
    lan10g_set_fiber_fixed_speed(&hw_, c.speed);
    EXPECT_EQ(Value(ModuleByteAt(LAN10G_SFF_SFF_8472_OSCB)), c.rs0);
    EXPECT_EQ(Value(ModuleByteAt(LAN10G_SFF_SFF_8472_ESCB)), c.rs1);
    EXPECT_EQ(Trace(), c.message.empty() ? Lines{} : Lines{kPrefix + c.message});
  }
}

// ---- pipeline restart -----------------------------------------------------------------------------

TEST_F(VelnikLink, PipelineRestartFlipsTheModeAndWaitsForThePartner) {
  const sim::RegisterChange partner[] = {PartnerAfter(9000)};
  const std::string kNotCompleted = "00000040 lan10g_reset_pipeline_velnik: auto negotiation not completed\n";
  const std::uint32_t kAutoc = 0xC000 | kKr | kKx | 0x10;
  const struct Case {
    const char* name;
    std::span<const sim::RegisterChange> changes;
    std::uint32_t autoc2;
    std::int32_t status;
    std::uint64_t elapsed_ms;
    Lines trace;
    bool copy_written = true;  // else the register holds the mode and no copy was kept
  } kCases[] = {
      {"partner seen on the third look", partner, 0x00020000, LAN10G_SUCCESS, 12, {}},
      {"link-disable bits cleared first", partner, 0x70020000, LAN10G_SUCCESS, 12, {}},
      {"no partner", {}, 0x00020000, LAN10G_ERR_RESET_FAILED, 40, {kNotCompleted}},
      {"no copy written: the register's mode", partner, 0x00020000, LAN10G_SUCCESS, 12, {}, false},
  };
  HwlSetDebugMask(LAN10G_TRACE_DIAG | LAN10G_TRACE_ENTRY);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kBackplane, c.changes);
    Mac().Set(LAN10G_AUTOC2, c.autoc2);
    hw_.mac.last_autoc = c.copy_written ? kAutoc : 0;
    if (!c.copy_written) Mac().Set(LAN10G_AUTOC, kAutoc);
    Mac().log.clear();
    EXPECT_EQ(lan10g_reset_pipeline_velnik(&hw_), c.status);
    EXPECT_EQ(ElapsedMs(), c.elapsed_ms);
    EXPECT_EQ(Trace(), c.trace);
    Lines expected = {Read(LAN10G_AUTOC2)};
    if (c.autoc2 != 0x00020000) expected.insert(expected.end(), {Write(LAN10G_AUTOC2, 0x00020000), Read(LAN10G_STATUS)});
    if (!c.copy_written) expected.push_back(Read(LAN10G_AUTOC));
    // The mode with bit 14 flipped restarts the pipeline; as it is, it stays.
    expected.push_back(Write(LAN10G_AUTOC, (kAutoc | LAN10G_AUTOC_AN_RESTART) ^ 0x4000));
    for (std::uint64_t i = 0; i < c.elapsed_ms / 4; ++i) expected.push_back(Read(LAN10G_ANLP1));
    expected.insert(expected.end(), {Write(LAN10G_AUTOC, kAutoc | LAN10G_AUTOC_AN_RESTART), Read(LAN10G_STATUS)});
    EXPECT_EQ(Accesses(), expected);
  }
}

// ---- link set-up and start --------------------------------------------------------------------

// What a written mode leaves: the mode, then the restart with bit 14
// flipped and as it is.
Lines ModeWritten(std::uint32_t autoc) {
  return {"w 42A0 " + Hex(autoc), "w 42A0 " + Hex((autoc | LAN10G_AUTOC_AN_RESTART) ^ 0x4000),
          "w 42A0 " + Hex(autoc | LAN10G_AUTOC_AN_RESTART)};
}

TEST_F(VelnikLink, SetupWritesTheModeTheSpeedsAskFor) {
  constexpr std::uint32_t kBp = 0xC000 | kKr | kKx4 | kKx | 0x30000000;  // pause bits ride along
  constexpr std::uint32_t kSfi = LAN10G_AUTOC2_10G_SFI;
  constexpr std::uint32_t kNothing = 0xFFFFFFFF;
  const struct Case {
    const char* name;
    std::uint32_t autoc;
    std::uint32_t speed;
    std::uint32_t autoc2 = 0;
    bool dual_speed = false;
    bool reduced = false;
    bool downshift = false;
    std::uint32_t last = 0x1;  // no case writes it
    std::int32_t status = LAN10G_SUCCESS;
    std::uint32_t written = kNothing;
  } kCases[] = {
      {.name = "backplane at 10 Gb/s: KR and KX4", .autoc = kBp, .speed = k10G, .written = kBp & ~kKx},
      {.name = "backplane at 1 Gb/s: KX", .autoc = kBp, .speed = k1G, .written = kBp & ~(kKr | kKx4)},
      {.name = "backplane at both", .autoc = kBp, .speed = k10G | k1G, .written = kBp},
      {.name = "downshift: KR left out", .autoc = kBp, .speed = k10G | k1G, .downshift = true, .written = kBp & ~kKr},
      {.name = "only the boot mode's abilities", .autoc = 0x8000 | kKx, .speed = k10G | k1G, .written = 0x8000 | kKx},
      {.name = "10 Gb/s alone on SFI: serial mode", .autoc = 0x0000, .speed = k10G, .autoc2 = kSfi, .dual_speed = true,
       .written = 0x6000},
      {.name = "10 Gb/s alone from negotiated 1 Gb/s", .autoc = 0x4000, .speed = k10G, .autoc2 = kSfi,
       .dual_speed = true, .written = 0x6000},
      {.name = "both speeds keep the 1 Gb/s mode", .autoc = 0x4000, .speed = k10G | k1G, .autoc2 = kSfi,
       .dual_speed = true, .written = 0x4000},
      {.name = "not SFI: the mode stays", .autoc = 0x0000, .speed = k10G, .autoc2 = 0x10000, .dual_speed = true,
       .written = 0x0000},
      {.name = "1 Gb/s medium kind: the mode stays", .autoc = 0x0200, .speed = k10G, .autoc2 = kSfi,
       .dual_speed = true, .written = 0x0200},
      {.name = "1 Gb/s alone from serial: negotiated", .autoc = 0x6000, .speed = k1G, .autoc2 = kSfi,
       .dual_speed = true, .written = 0x4000},
      {.name = "1 Gb/s alone from serial, no negotiation", .autoc = 0x6000, .speed = k1G, .autoc2 = kSfi,
       .reduced = true, .written = 0x0000},
      {.name = "1 Gb/s on a 10 Gb/s-only port", .autoc = 0x6000, .speed = k1G, .autoc2 = kSfi,
       .status = LAN10G_ERR_LINK_SETUP},
      {.name = "the value last written", .autoc = kBp, .speed = k10G | k1G, .last = kBp},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kBackplane, kPartner);
    Mac().Set(LAN10G_AUTOC, c.autoc);
    Mac().Set(LAN10G_AUTOC2, c.autoc2);
    hw_.phy.dual_speed_fiber = c.dual_speed ? 1 : 0;
    hw_.mac.reduced_platform = c.reduced ? 1 : 0;
    hw_.phy.downshift_active = c.downshift ? 1 : 0;
    hw_.mac.last_autoc = c.last;
    EXPECT_EQ(lan10g_setup_mac_link_velnik(&hw_, c.speed, false), c.status);
    const bool written = c.written != kNothing;
    EXPECT_EQ(AutocWrites(), written ? ModeWritten(c.written) : Lines{});
    EXPECT_EQ(hw_.mac.last_autoc, written ? c.written : c.last);
    EXPECT_EQ(ElapsedMs(), written ? 54u : 0u) << "one 4 ms look for the partner, 50 ms to settle";
  }
}

// The kept boot configuration, not the register, is what set-up starts from.
TEST_F(VelnikLink, SetupStartsFromTheKeptConfiguration) {
  UseVelnik(kBackplane, kPartner);
  Mac().Set(LAN10G_AUTOC, 0x2000);
  hw_.mac.link_config_saved = 1;
  hw_.mac.stored_autoc = 0x8000 | kKr | kKx;
  EXPECT_EQ(lan10g_setup_mac_link_velnik(&hw_, k1G, false), LAN10G_SUCCESS);
  EXPECT_EQ(AutocWrites(), ModeWritten(0x8000 | kKx));
}

TEST_F(VelnikLink, SetupWaitsForNegotiationAndShareTheModeWithTheLinkFirmware) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.swfw_sync = 2;
  constexpr std::uint32_t kBp = 0x8000 | kKr;
  const sim::RegisterChange negotiated[] = {PartnerAfter(0), NegotiatedAfter(250'000)};
  const std::string kNotComplete = "00000040 lan10g_setup_mac_link_velnik: Autoneg did not complete.\n";
  const std::string kNoPartner = "00000040 lan10g_reset_pipeline_velnik: auto negotiation not completed\n";
  const std::uint32_t kFirmwareHolds = std::uint32_t{LAN10G_SWFW_MAC_CSR} << LAN10G_SWFW_FW_SHIFT;
  const struct Case {
    const char* name;
    std::span<const sim::RegisterChange> changes;
    std::uint32_t autoc = kBp;
    bool wait = true;
    bool firmware = false;
    std::uint32_t sync = 0;  // SW_FW_SYNC before
    std::int32_t status = LAN10G_SUCCESS;
    std::uint64_t elapsed_ms = 0;
    Lines trace = {};
  } kCases[] = {
      {.name = "negotiated on the fourth look", .changes = negotiated, .elapsed_ms = 4 + 300 + 50},
      {.name = "never negotiated: 45 looks", .changes = kPartner, .status = LAN10G_ERR_AUTONEG_NOT_COMPLETE,
       .elapsed_ms = 4 + 4500 + 50, .trace = {kNotComplete}},
      {.name = "a mode without negotiation is not waited for", .changes = kPartner, .autoc = 0x2000,
       .elapsed_ms = 54},
      {.name = "no partner ability", .changes = {}, .wait = false, .status = LAN10G_ERR_RESET_FAILED,
       .elapsed_ms = 40 + 50, .trace = {kNoPartner}},
      {.name = "link firmware: the mode written under the MAC resource", .changes = negotiated, .firmware = true,
       .elapsed_ms = 354},
      {.name = "link firmware holds the MAC resource", .changes = negotiated, .firmware = true,
       .sync = kFirmwareHolds, .status = LAN10G_ERR_SWFW_SYNC, .elapsed_ms = 10,
       .trace = {"00000040 lan10g_acquire_swfw_sync: Driver can't access resource, SW_FW_SYNC timeout.\n"}},
  };
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseBackplane(c.changes, c.autoc, c.sync, c.firmware);
    EXPECT_EQ(lan10g_setup_mac_link_velnik(&hw_, k10G, c.wait), c.status);
    EXPECT_EQ(ElapsedMs(), c.elapsed_ms);
    EXPECT_EQ(Trace(), c.trace);
    EXPECT_EQ(Value(LAN10G_SW_FW_SYNC) & 0xFFFF, c.sync) << "the resource is given back";
    if (c.status == LAN10G_ERR_SWFW_SYNC) {
      EXPECT_TRUE(AutocWrites().empty());
      continue;
    }
    EXPECT_EQ(AutocWrites(), ModeWritten(c.autoc));
    // Under the resource: the mode and the restart, never the wait.
    std::vector<std::string> order;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (a.write && a.offset == LAN10G_SW_FW_SYNC) order.push_back(a.value != 0 ? "take" : "give");
      if (a.write && a.offset == LAN10G_AUTOC) order.push_back("mode");
      if (!a.write && a.offset == LAN10G_LINKS) order.push_back("look");
    }
    if (c.firmware) {
      EXPECT_EQ(order, (std::vector<std::string>{"take", "mode", "mode", "mode", "give", "look", "look", "look", "look"}));
    }
  }
}

TEST_F(VelnikLink, StartRestartsThePipelineAndWaitsForNegotiation) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.swfw_sync = 2;
  lan10g_polls.mac_autoneg = 3;
  const sim::RegisterChange negotiated[] = {PartnerAfter(0), NegotiatedAfter(150'000)};
  const std::string kNoPartner = "00000040 lan10g_reset_pipeline_velnik: auto negotiation not completed\n";
  const struct Case {
    const char* name;
    std::span<const sim::RegisterChange> changes;
    std::uint32_t autoc;
    bool wait;
    std::uint32_t sync;  // SW_FW_SYNC before; the link firmware runs when set
    std::int32_t status;
    std::uint64_t elapsed_ms;
    Lines trace;
  } kCases[] = {
      {"no wait", kPartner, 0xC000, false, 0, LAN10G_SUCCESS, 54, {}},
      {"negotiated on the third look", negotiated, 0xC000, true, 0, LAN10G_SUCCESS, 4 + 200 + 50, {}},
      {"never negotiated", kPartner, 0xE000, true, 0, LAN10G_ERR_AUTONEG_NOT_COMPLETE, 4 + 300 + 50,
       {"00000040 lan10g_start_mac_link_velnik: Autoneg did not complete.\n"}},
      {"a mode without negotiation", kPartner, 0x6000, true, 0, LAN10G_SUCCESS, 54, {}},
      {"no partner ability is not the start's failure", {}, 0x6000, false, 0, LAN10G_SUCCESS, 90, {kNoPartner}},
      {"the MAC resource refused: its status", kPartner, 0xC000, true, 0x100, LAN10G_ERR_SWFW_SYNC, 10,
       {"00000040 lan10g_acquire_swfw_sync: Driver can't access resource, SW_FW_SYNC timeout.\n"}},
  };
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseBackplane(c.changes, c.autoc, c.sync, c.sync != 0);
    hw_.mac.last_autoc = c.autoc;
    EXPECT_EQ(lan10g_start_mac_link_velnik(&hw_, c.wait), c.status);
    EXPECT_EQ(ElapsedMs(), c.elapsed_ms);
    EXPECT_EQ(Trace(), c.trace);
    const Lines restart = {"w 42A0 " + Hex((c.autoc | LAN10G_AUTOC_AN_RESTART) ^ 0x4000),
                           "w 42A0 " + Hex(c.autoc | LAN10G_AUTOC_AN_RESTART)};
    EXPECT_EQ(AutocWrites(), c.status == LAN10G_ERR_SWFW_SYNC ? Lines{} : restart);
  }
}

std::int32_t PhySetupRefused(lan10g_hw*, std::uint32_t, bool) { return LAN10G_ERR_PHY; }

TEST_F(VelnikLink, CopperSetupIsThePhysAndTheMacLinkStartsAfter) {
  UseVelnik(kCopper, kPartner);
  Mac().Set(LAN10G_AUTOC, 0x2000);
  hw_.mac.last_autoc = 0x2000;
  hw_.phy.ops.setup_phy_link_speed = PhySetupRefused;
  EXPECT_EQ(lan10g_setup_copper_link_velnik(&hw_, k10G, true), LAN10G_ERR_PHY);
  EXPECT_EQ(AutocWrites(), (Lines{"w 42A0 7000", "w 42A0 3000"}));
  EXPECT_EQ(ElapsedMs(), 54u);
}

// LED blinking and the flow-control set-up write the mode too: under the
// MAC resource when the link firmware runs, blink stop and flow control
// with a pipeline restart.
TEST_F(VelnikLink, CommonModeWritesShareTheModeWithTheLinkFirmware) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.swfw_sync = 2;
  using Operation = std::int32_t (*)(lan10g_hw*);
  const Operation kBlinkStart = [](lan10g_hw* hw) { return lan10g_blink_led_start(hw, 0); };
  const Operation kBlinkStop = [](lan10g_hw* hw) { return lan10g_blink_led_stop(hw, 0); };
  const Operation kFlowControl = [](lan10g_hw* hw) { return lan10g_setup_fc(hw); };
  const std::uint32_t kFirmwareHolds = std::uint32_t{LAN10G_SWFW_MAC_CSR} << LAN10G_SWFW_FW_SHIFT;
  const struct Case {
    const char* name;
    Operation operation;
    std::uint32_t sync;
    std::int32_t status;
    std::vector<std::string> order;
    std::uint32_t ledctl;  // after, from link/activity on LED 0
  } kCases[] = {
      {"blink start", kBlinkStart, 0, LAN10G_SUCCESS, {"take", "mode", "give"}, 0x80},
      {"blink stop", kBlinkStop, 0, LAN10G_SUCCESS, {"take", "mode", "mode", "mode", "give"}, 0x04},
      {"flow control", kFlowControl, 0, LAN10G_SUCCESS, {"take", "mode", "mode", "mode", "give"}, 0x04},
      {"blink start refused", kBlinkStart, kFirmwareHolds, LAN10G_ERR_SWFW_SYNC, {}, 0x04},
      {"blink stop refused", kBlinkStop, kFirmwareHolds, LAN10G_ERR_SWFW_SYNC, {}, 0x04},
      {"flow control refused", kFlowControl, kFirmwareHolds, LAN10G_ERR_SWFW_SYNC, {}, 0x04},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseBackplane(kPartner, 0xA000, c.sync, true);
    hw_.phy.media = lan10g_media_backplane;
    hw_.mac.last_autoc = 0xA000;
    hw_.fc.mode_wanted = lan10g_fc_full;
    Mac().Set(LAN10G_LEDCTL, 0x04);
    EXPECT_EQ(c.operation(&hw_), c.status);
    std::vector<std::string> order;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (a.write && a.offset == LAN10G_SW_FW_SYNC) order.push_back(a.value != 0 ? "take" : "give");
      if (a.write && a.offset == LAN10G_AUTOC) order.push_back("mode");
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(Value(LAN10G_SW_FW_SYNC) & 0xFFFF, c.sync);
    EXPECT_EQ(Value(LAN10G_LEDCTL), c.ledctl);
  }
}

// ---- multispeed fiber and smart speed -------------------------------------------------------------

// The modes written, one per set-up that wrote (not the restart's writes).
Lines ModesOf(const Lines& autoc_writes) {
  Lines modes;
  for (std::size_t i = 0; i < autoc_writes.size(); i += 3) modes.push_back(autoc_writes[i]);
  return modes;
}

// Both speeds asked for, no link at either: 10 Gb/s, 1 Gb/s, then 10 Gb/s
// once more, each selected through the module's rate-select bytes.
TEST_F(VelnikLink, MultispeedWithoutLinkTriesTenGigabitOnceMore) {
  UseVelnik(kDualSpeed, kPartner);
  Mac().Set(LAN10G_AUTOC2, LAN10G_AUTOC2_10G_SFI);
  hw_.phy.dual_speed_fiber = 1;
  hw_.phy.media = lan10g_media_fiber_multispeed;
  EXPECT_EQ(lan10g_setup_mac_link_multispeed_fiber(&hw_, k10G | k1G, true), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.phy.advertised_speeds, k10G | k1G);
  EXPECT_EQ(ModesOf(AutocWrites()), (Lines{"w 42A0 6000", "w 42A0 4000", "w 42A0 6000"}));
  Lines rates;
  for (const sim::RegisterAccess& a : Mac().log) {
    if (a.write && a.offset == ModuleByteAt(LAN10G_SFF_SFF_8472_OSCB)) rates.push_back(Hex(static_cast<std::uint32_t>(a.value)));
  }
  EXPECT_EQ(rates, (Lines{"8", "0", "8"}));
  // 10 Gb/s: 40 ms for the rate, 54 for the set-up, five 100 ms looks;
  // 1 Gb/s: 40 + 54 + one look; then 10 Gb/s again.
  EXPECT_EQ(ElapsedMs(), 594u + 194u + 594u);
}

TEST_F(VelnikLink, MultispeedOutcomes) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.multispeed_link = 2;
  const struct Case {
    const char* name;
    std::span<const sim::RegisterChange> changes;
    std::uint32_t speed;
    std::uint32_t links = 0;
    bool up_at_1g_pins = false;  // the partner takes 1 Gb/s once the pins select it
    std::int32_t status = LAN10G_SUCCESS;
    std::uint32_t advertised = 0;
    std::uint64_t elapsed_ms = 0;
    Lines pins = {};
  } kCases[] = {
      {.name = "up at 10 Gb/s already", .changes = kPartner, .speed = k10G | k1G, .links = LinkAt(k10G),
       .advertised = k10G | k1G},
      {.name = "up at 1 Gb/s once selected", .changes = kPartner, .speed = k10G | k1G, .up_at_1g_pins = true,
       .advertised = k10G | k1G, .elapsed_ms = 294 + 194, .pins = {"2020", "2000"}},
      {.name = "1 Gb/s alone, the mode unchanged: one round", .changes = kPartner, .speed = k1G, .advertised = k1G,
       .elapsed_ms = 140, .pins = {"2000"}},
      {.name = "10 Gb/s alone: one round", .changes = kPartner, .speed = k10G, .advertised = k10G,
       .elapsed_ms = 294, .pins = {"2020"}},
      {.name = "no speed of the port's", .changes = kPartner, .speed = k100M},
      {.name = "a failed set-up is returned, nothing advertised", .changes = {}, .speed = k10G | k1G,
       .status = LAN10G_ERR_RESET_FAILED, .advertised = 0x1234, .elapsed_ms = 40 + 40 + 50, .pins = {"2020"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kFiber, c.changes);
    Mac().Set(LAN10G_AUTOC2, LAN10G_AUTOC2_10G_SFI);
    Mac().Set(LAN10G_LINKS, c.links);
    if (c.up_at_1g_pins) {
      Mac().OnWrite(LAN10G_ESDP, [](sim::RegisterFile& file, std::uint32_t, std::uint64_t written) {
        if ((written & 0x2020) == 0x2000) file.Set(LAN10G_LINKS, LinkAt(k1G));
      });
    }
    hw_.phy.dual_speed_fiber = 1;
    hw_.phy.media = lan10g_media_fiber;
    hw_.phy.advertised_speeds = 0x1234;
    if (c.status == LAN10G_SUCCESS) hw_.phy.advertised_speeds = 0;
    EXPECT_EQ(lan10g_setup_mac_link_multispeed_fiber(&hw_, c.speed, false), c.status);
    EXPECT_EQ(hw_.phy.advertised_speeds, c.advertised);
    EXPECT_EQ(ElapsedMs(), c.elapsed_ms);
    Lines pins;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (a.write && a.offset == LAN10G_ESDP) pins.push_back(Hex(static_cast<std::uint32_t>(a.value)));
    }
    EXPECT_EQ(pins, c.pins);
  }
}

TEST_F(VelnikLink, SmartSpeedDownshiftsWhenTheFullModeFindsNoLink) {
  constexpr std::uint32_t kFull = 0x8000 | kKr | kKx4 | kKx;
  const std::string kDowngraded =
      "00000040 lan10g_setup_mac_link_smartspeed: Smartspeed has downgraded the link speed from the maximum "
      "advertised\n";
  const struct Case {
    const char* name;
    std::span<const sim::RegisterChange> changes;
    std::uint32_t autoc;
    std::uint32_t links = 0;
    bool downshift_finds_1g = false;
    std::int32_t status = LAN10G_SUCCESS;
    std::uint8_t downshift_after = 0;
    std::uint64_t elapsed_ms = 0;
    Lines modes = {};
    Lines trace = {};
  } kCases[] = {
      {.name = "up at once", .changes = kPartner, .autoc = kFull, .links = LinkAt(k10G), .elapsed_ms = 154,
       .modes = {"w 42A0 " + Hex(kFull)}},
      {.name = "the downshift finds 1 Gb/s", .changes = kPartner, .autoc = kFull, .downshift_finds_1g = true,
       .downshift_after = 1, .elapsed_ms = 554 + 500 + 500 + 154,
       .modes = {"w 42A0 " + Hex(kFull), "w 42A0 " + Hex(kFull & ~kKr)}, .trace = {kDowngraded}},
      {.name = "no link after the downshift either: the full mode again", .changes = kPartner, .autoc = kFull,
       .elapsed_ms = 554 + 500 + 500 + 654 + 54,
       .modes = {"w 42A0 " + Hex(kFull), "w 42A0 " + Hex(kFull & ~kKr), "w 42A0 " + Hex(kFull)}},
      {.name = "no KR: no downshift", .changes = kPartner, .autoc = kFull & ~kKr, .elapsed_ms = 554 + 500 + 500,
       .modes = {"w 42A0 " + Hex(kFull & ~kKr)}},
      {.name = "KR alone: no downshift", .changes = kPartner, .autoc = 0x8000 | kKr, .elapsed_ms = 554 + 500 + 500,
       .modes = {"w 42A0 " + Hex(0x8000 | kKr)}},
      {.name = "a failed set-up ends it", .changes = {}, .autoc = kFull, .status = LAN10G_ERR_RESET_FAILED,
       .elapsed_ms = 90, .modes = {"w 42A0 " + Hex(kFull)},
       .trace = {"00000040 lan10g_reset_pipeline_velnik: auto negotiation not completed\n"}},
  };
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kBackplane, c.changes);
    Mac().Set(LAN10G_AUTOC, c.autoc);
    Mac().Set(LAN10G_LINKS, c.links);
    // The boot configuration, kept by a reset, is what a downshift is undone to.
    hw_.mac.link_config_saved = 1;
    hw_.mac.stored_autoc = c.autoc;
    if (c.downshift_finds_1g) {
      Mac().OnWrite(LAN10G_AUTOC, [](sim::RegisterFile& file, std::uint32_t, std::uint64_t written) {
        if ((written & kKr) == 0) file.Set(LAN10G_LINKS, LinkAt(k1G));
      });
    }
    hw_.phy.downshift_active = 1;
    EXPECT_EQ(lan10g_setup_mac_link_smartspeed(&hw_, k10G | k1G | 0x1, false), c.status);
    EXPECT_EQ(hw_.phy.advertised_speeds, k10G | k1G);
    EXPECT_EQ(hw_.phy.downshift_active, c.downshift_after);
    EXPECT_EQ(ElapsedMs(), c.elapsed_ms);
    EXPECT_EQ(ModesOf(AutocWrites()), c.modes);
    EXPECT_EQ(Trace(), c.trace);
  }
}

// ---- MAC reset ----------------------------------------------------------------------------------


// A full link reset unless a live link may be kept through a device reset.
TEST_F(VelnikLink, ResetLinkCheckFlagChoosesTheResetAndDoubleResetsRepeatIt) {
  constexpr std::uint32_t kLink = LAN10G_CTRL_LNK_RST, kDevice = LAN10G_CTRL_RST;
  const struct Case {
    const char* name;
    bool skip_link_check;
    bool link_up;
    bool twice;
    std::vector<std::uint32_t> resets;
    bool link_asked;
  } kCases[] = {
      {"skip the link check: link reset even with the link up", true, true, false, {kLink}, false},
      {"link up: device reset", false, true, false, {kDevice}, true},
      {"link down: link reset", false, false, false, {kLink}, true},
      {"asked twice: two resets, the link asked each time", false, true, true, {kDevice, kDevice}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseResetPort();
    Mac().Set(LAN10G_LINKS, c.link_up ? LinkAt(k10G) : 0);
    hw_.skip_link_check_on_reset = c.skip_link_check ? 1 : 0;
    hw_.mac.reset_flags = c.twice ? LAN10G_RESET_TWICE : 0;
    EXPECT_EQ(lan10g_reset_hw(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(Resets(), c.resets);
    EXPECT_EQ(hw_.mac.reset_flags, 0);
    EXPECT_EQ(AccessesOf(LAN10G_LINKS), c.link_asked ? 2u * c.resets.size() : 0u);
    EXPECT_EQ(hw_.mac.rar_count, 128u);
    EXPECT_EQ(hw_.mac.node_name_prefix, 0x1234);
  }
}

TEST_F(VelnikLink, ResetStorageAddressTakesTheLastEntry) {
  UseResetPort();
  hw_.mac.ops.get_san_mac_addr = StorageAddress;
  EXPECT_EQ(lan10g_reset_hw(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.mac.rar_count, 127u);
  EXPECT_EQ(hw_.mac.san_rar_index, 127);
  EXPECT_EQ(Value(LAN10G_RAL(127)), 0x33221102u);
  EXPECT_EQ(Value(LAN10G_RAH(127)), LAN10G_RAH_AV | 0x5544u);
}

// The first reset keeps the boot link; later ones put it back, after the
// link-disable bits are cleared.
TEST_F(VelnikLink, LaterResetsRestoreTheBootLink) {
  constexpr std::uint32_t kBoot = 0xC000 | kKr | kKx4, kBoot2 = 0x00021234;
  UseResetPort();
  Mac().Set(LAN10G_AUTOC, kBoot);
  Mac().Set(LAN10G_AUTOC2, kBoot2 | 0x70000000);
  ASSERT_EQ(lan10g_reset_hw(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.mac.link_config_saved, 1);
  EXPECT_EQ(hw_.mac.stored_autoc, kBoot);
  EXPECT_EQ(hw_.mac.last_autoc, kBoot);
  EXPECT_EQ(hw_.mac.stored_an_control2, kBoot2);
  EXPECT_EQ(Value(LAN10G_AUTOC2), kBoot2);
  EXPECT_TRUE(AutocWrites().empty());

  const struct Case {
    const char* name;
    std::uint32_t autoc, autoc2;  // what a set-up left
    bool keep_link_on_d3, dual_speed_and_fw_keeps_link;
    std::uint32_t restored, restored2;
  } kCases[] = {
      {"a set-up's mode and upper half undone", 0x2000, 0x00015678, false, false, kBoot, 0x00025678},
      {"the lower half stays, the same upper half is not written", kBoot, 0x00020055, false, false, kBoot,
       0x00020055},
      {"a sleeping port keeps its mode", 0x2000 | kKx, kBoot2, true, false, (kBoot & ~0xE000u) | 0x2000, kBoot2},
      {"firmware keeps a dual-speed port's mode", 0x6000, kBoot2, false, true, (kBoot & ~0xE000u) | 0x6000, kBoot2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hw_.mac.stored_autoc = kBoot;
    hw_.mac.last_autoc = c.autoc;
    Mac().Set(LAN10G_AUTOC, c.autoc);
    Mac().Set(LAN10G_AUTOC2, c.autoc2);
    hw_.keep_link_on_d3 = c.keep_link_on_d3 ? 1 : 0;
    hw_.phy.dual_speed_fiber = c.dual_speed_and_fw_keeps_link ? 1 : 0;
    hw_.mng_fw_keeps_link = c.dual_speed_and_fw_keeps_link ? 1 : 0;
    Mac().log.clear();
    ASSERT_EQ(lan10g_reset_hw(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(Value(LAN10G_AUTOC), c.restored);
    EXPECT_EQ(hw_.mac.last_autoc, c.restored);
    EXPECT_EQ(hw_.mac.stored_autoc, c.restored);
    EXPECT_EQ(AutocWrites(), c.restored == c.autoc ? Lines{} : ModeWritten(c.restored));
    EXPECT_EQ(Value(LAN10G_AUTOC2), c.restored2);
    std::size_t autoc2_writes = 0;
    for (const sim::RegisterAccess& a : Mac().log) autoc2_writes += a.write && a.offset == LAN10G_AUTOC2;
    EXPECT_EQ(autoc2_writes, c.restored2 == c.autoc2 ? 0u : 1u);
  }
}

// A reset whose bits stay set is reported even when the restore then takes
// the MAC resource; a refused resource stops the reset.
TEST_F(VelnikLink, AFailedResetStaysReportedThroughTheRestore) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.swfw_sync = 2;
  const sim::RegisterChange stuck[] = {PartnerAfter(0), {.trigger = LAN10G_CTRL,
                                                         .trigger_bits = LAN10G_CTRL_LNK_RST,
                                                         .target = LAN10G_CTRL,
                                                         .bits = LAN10G_CTRL_LNK_RST,
                                                         .after_us = 1000}};
  const std::string kFailed = "00000040 lan10g_reset_hw_velnik: Reset polling failed to complete.\n";
  const struct Case {
    const char* name;
    std::span<const sim::RegisterChange> changes;
    std::uint32_t sync;
    std::int32_t status;
    bool restored;
    Lines trace;
  } kCases[] = {
      {"reset failed, resource granted", stuck, 0, LAN10G_ERR_RESET_FAILED, true, {kFailed}},
      {"reset done, resource granted", kPartner, 0, LAN10G_SUCCESS, true, {}},
      {"resource refused", kPartner, 0x100, LAN10G_ERR_SWFW_SYNC, false,
       {"00000040 lan10g_acquire_swfw_sync: Driver can't access resource, SW_FW_SYNC timeout.\n"}},
  };
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseResetPort(c.changes);
    hw_.eeprom.ops.read_eeprom = NvmWithLinkFirmware;
    hw_.mac.link_config_saved = 1;
    hw_.mac.stored_autoc = 0x6000;
    hw_.mac.last_autoc = 0x2000;
    Mac().Set(LAN10G_AUTOC, 0x2000);
    Mac().Set(LAN10G_SW_FW_SYNC, c.sync);
    hw_.mac.rar_count = 5;
    EXPECT_EQ(lan10g_reset_hw(&hw_), c.status);
    Lines trace = LinesOf("lan10g_reset_hw_velnik");
    for (const std::string& line : LinesOf("lan10g_acquire_swfw_sync")) trace.push_back(line);
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(AutocWrites(), c.restored ? ModeWritten(0x6000) : Lines{});
    EXPECT_EQ(Value(LAN10G_SW_FW_SYNC) & 0xFFFF, c.sync) << "the resource is given back";
    EXPECT_EQ(hw_.mac.rar_count, c.restored ? 128u : 5u) << "a refusal stops the reset";
  }
}

std::int32_t PhyOpsUnsupported(lan10g_hw*) { return LAN10G_ERR_SFP_NOT_SUPPORTED; }
std::int32_t ModulesSetUp(lan10g_hw* hw) {
  hw->phy.revision = 0xAA;  // a mark the test looks for
  return LAN10G_SUCCESS;
}
std::int32_t PhyReset(lan10g_hw* hw) {
  hw->phy.id = 0xBB;
  return LAN10G_ERR_PHY;
}

TEST_F(VelnikLink, ResetPhyAndModuleStepsComeFirst) {
  const struct Case {
    const char* name;
    bool module_pending, no_phy_reset;
    std::int32_t status;
  } kCases[] = {
      {"PHY ops' status, PHY reset", false, false, LAN10G_ERR_SFP_NOT_SUPPORTED},
      {"module set-up pending: its status", true, false, LAN10G_SUCCESS},
      {"no PHY reset", false, true, LAN10G_ERR_SFP_NOT_SUPPORTED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseResetPort();
    hw_.phy.ops.init_phy_ops = PhyOpsUnsupported;
    hw_.mac.ops.setup_sfp_modules = ModulesSetUp;
    hw_.phy.ops.reset_phy = PhyReset;
    hw_.phy.module_setup_pending = c.module_pending ? 1 : 0;
    hw_.phy.no_phy_reset = c.no_phy_reset ? 1 : 0;
    EXPECT_EQ(lan10g_reset_hw(&hw_), c.status);
    EXPECT_EQ(hw_.phy.module_setup_pending, 0);
    EXPECT_EQ(hw_.phy.revision, c.module_pending ? 0xAAu : 0u);
    EXPECT_EQ(hw_.phy.id, c.no_phy_reset ? 0u : 0xBBu);
  }
}

}  // namespace
}  // namespace lan10g_test
