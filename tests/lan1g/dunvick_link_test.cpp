// The dunvick family's MAC side (MAC types 13 to 17) on the simulated
// controller: the reset and what it does with the MDIO ownership bit,
// configuration done, the hardware bits per type, the VLAN clear that keeps
// the manageability VLAN, the receive address a locally administered
// address keeps, the SerDes link state machine step by step and against a
// negotiating partner, copper set-up, the ralvo LED, manageability and PHY
// checks, the counters and the PHY power-down guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "shared/lan1g/lan1g_dunvick.h"
#include "shared/lan1g/lan1g_dunvick_mac.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/lan1g/lan1g.h"
#include "support/dunvick_fixture.h"
#include "support/lan1g_registers.h"

namespace {

using lan1g_test::Dunvick;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kRah = 0x5404;  // + 8 per entry

constexpr std::uint32_t kCtrlSetLinkUp = 0x40;
constexpr std::uint32_t kCtrlDeviceReset = 0x04000000;
constexpr std::uint32_t kOwnership = 0x20;
constexpr std::uint32_t kNegotiatedTxcw = 0x800001A0;
constexpr std::uint32_t kAddressValid = 0x80000000;

// ---- reset ---------------------------------------------------------------------------------
// Type 15 keeps the ownership bit through the reset (the device reset
// clears it), 16 and 17 give it back; a refused bit does not stop the
// reset. The dual-port parts drop the EEPROM request, the others wait 25 ms.
TEST_F(Dunvick, ResetTakesTheOwnershipBitByType) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    bool refuse;
    std::vector<std::uint32_t> ownership_writes;  // bit 5 of each write to 0x0F00
    Lines texts;                                  // diagnostics other than the reset's own
    std::uint64_t at_least_ms;
  };
  std::vector<std::uint32_t> refused(10, kOwnership);  // ten attempts, then the bit given back
  refused.push_back(0);
  const Case cases[] = {
      {"dunvick", Dunvick::kDunvickSerdes, false, {}, {}, 10},
      {"ombrey keeps it", Dunvick::kOmbrey, false, {kOwnership}, {}, 35},
      {"ombrey refused",
       Dunvick::kOmbrey,
       true,
       refused,
       {"00000040 lan1g_get_hw_semaphore_ombrey: Driver can't access the PHY"},
       50},
      {"ralvo gives it back",
       Dunvick::kRalvo,
       false,
       {kOwnership, 0},
       {"00000040 Shared code requesting mutex acquire, we ignore",
        "00000040 Shared code requesting mutex release, we ignore"},
       35},
  };
  std::uint16_t fitted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.device_id != fitted) {
      FitDunvick(c.device_id);
      Open();
      fitted = c.device_id;
    }
    nic_->firmware.refuses_software_flag = c.refuse;
    nic_->Apply();
    nic_->registers.log.clear();
    const std::uint32_t resets = nic_->device_resets;
    Diagnostics();
    const std::uint64_t before = machine_.clock.Now();

    ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
    EXPECT_GE(machine_.clock.Now() - before, c.at_least_ms * sim::kMillisecond);
    EXPECT_EQ(nic_->device_resets, resets + 1);
    std::vector<std::uint32_t> ownership;
    for (const std::uint32_t value : Writes(sim::lan1g::kExtConfigControl)) ownership.push_back(value & kOwnership);
    EXPECT_EQ(ownership, c.ownership_writes);
    // The ownership bit is taken before the device reset and kept after it.
    const auto& log = nic_->registers.log;
    const auto reset_write = std::find_if(log.begin(), log.end(), [](const sim::RegisterAccess& a) {
      return a.write && a.offset == sim::lan1g::kControl && (a.value & kCtrlDeviceReset) != 0;
    });
    ASSERT_NE(reset_write, log.end());
    if (!c.ownership_writes.empty() && !c.refuse) {
      const auto take = std::find_if(log.begin(), log.end(), [](const sim::RegisterAccess& a) {
        return a.write && a.offset == sim::lan1g::kExtConfigControl && (a.value & kOwnership) != 0;
      });
      EXPECT_LT(take - log.begin(), reset_write - log.begin());
    }
    // The dual-port parts give up the EEPROM request the reset may have left.
    const std::vector<std::uint32_t> eecd = Writes(sim::lan1g::kEepromControl);
    EXPECT_EQ(eecd.size(), hw_->mac.type <= lan1g_dunvick_2 ? 1u : 0u);
    for (const std::uint32_t value : eecd) EXPECT_EQ(value & 0xC0, 0u);
    EXPECT_EQ(nic_->registers.Value(sim::lan1g::kExtConfigControl) & kOwnership, 0u)
        << "the device reset clears the bit";

    Lines others;
    for (const std::string& line : Diagnostics()) {
      if (line.find("Masking off") == std::string::npos && line.find("global reset") == std::string::npos &&
          line.find("Alternate") == std::string::npos) {
        others.push_back(line.substr(0, line.find('\n')));
      }
    }
    EXPECT_EQ(others, c.texts);
  }
}

TEST_F(Dunvick, ConfigurationDoneThatNeverComesIsMinusNine) {
  FitDunvick(Dunvick::kDunvickCopper);
  Open();
  for (const bool never : {true, false}) {
    SCOPED_TRACE(never ? "never" : "after a millisecond");
    nic_->config_done_never = never;
    ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
    Diagnostics();
    const std::uint64_t before = machine_.clock.Now();
    EXPECT_EQ(hw_->phy.ops.get_cfg_done(hw_), never ? LAN1G_ERR_RESET : LAN1G_SUCCESS);
    const std::uint64_t waited = machine_.clock.Now() - before;
    if (never) {
      EXPECT_GE(waited, 100 * sim::kMillisecond);
      EXPECT_EQ(Diagnostics(), (Lines{"00000040 lan1g_get_cfg_done_dunvick: MNG configuration cycle has not completed.\n"}));
    } else {
      EXPECT_LT(waited, 5 * sim::kMillisecond);
      EXPECT_EQ(Diagnostics(), Lines{});
    }
  }
}

// ---- hardware bits -------------------------------------------------------------------------
TEST_F(Dunvick, HardwareBitsFollowTheType) {
  // Descriptor control 0 and 1, 0x3840, 0x3940, 0x1100, 0x5008, 0x5B00,
  // 0x5B64, extended control.
  constexpr std::uint32_t kRegisters[] = {
      0x3828, 0x3928, 0x3840, 0x3940, 0x1100, 0x5008, 0x5B00, 0x5B64, sim::lan1g::kExtendedControl};
  constexpr std::uint32_t kOnes = 0xFFFFFFFF;
  struct Case {
    const char* name;
    lan1g_mac_type type;
    bool ones;  // every register all ones and transmit control bit 28 set; else all zero
    std::uint32_t after[9];
    bool ctrl_bit_29;
  };
  const Case cases[] = {
      {"13 from zero", lan1g_dunvick, false,
       {0x00400000, 0x00400000, 0x07800000, 0x17400000, 0x1, 0x00030000, 0, 0, 0}, false},
      {"14 from zero", lan1g_dunvick_2, false,
       {0x00400000, 0x00400000, 0x07800000, 0x17400000, 0, 0x00030000, 0, 0, 0}, false},
      {"15 from zero", lan1g_ombrey, false,
       {0x00400000, 0x00400000, 0, 0, 0, 0x00030000, 0, 0, 0x00400000}, false},
      {"16 from zero", lan1g_ralvo, false,
       {0x00400000, 0x00400000, 0x04000000, 0, 0, 0, 0x00400000, 0x1, 0x00400000}, false},
      {"17 from zero", lan1g_hawdon, false,
       {0x00400000, 0x00400000, 0x04000000, 0, 0, 0, 0x00400000, 0x1, 0x00400000}, false},
      {"13 from ones", lan1g_dunvick, true,
       {kOnes, kOnes, 0x87FFFFFF, 0x8FFFFFFF, kOnes, kOnes, kOnes, kOnes, 0x00800000}, true},
      {"15 from ones", lan1g_ombrey, true,
       {kOnes, kOnes, 0x87FFFFFF, kOnes, kOnes, kOnes, kOnes, kOnes, 0x00480000}, false},
      {"16 from ones", lan1g_ralvo, true,
       {kOnes, kOnes, 0x87FFFFFF, kOnes, kOnes, kOnes, kOnes, kOnes, 0x00480000}, false},
  };
  // The bits depend on the MAC type alone: one part serves every type.
  FitDunvick(Dunvick::kDunvickSerdes);
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->mac.type = c.type;
    for (const std::uint32_t reg : kRegisters) nic_->registers.Set(reg, c.ones ? kOnes : 0);
    // Only the two bits of extended control the table touches, and not the reload.
    nic_->registers.Set(sim::lan1g::kExtendedControl, c.ones ? 0x00880000 : 0);
    nic_->registers.Set(lan1g_test::kTransmitControl, c.ones ? 0x10000000 : 0);
    if (c.ones) nic_->registers.SetBits(sim::lan1g::kControl, 0x20000000);

    lan1g_initialize_hw_bits_dunvick(hw_);
    for (std::size_t i = 0; i < std::size(kRegisters); ++i) {
      EXPECT_EQ(nic_->registers.Value(kRegisters[i]), c.after[i]) << std::hex << kRegisters[i];
    }
    EXPECT_EQ((nic_->registers.Value(sim::lan1g::kControl) & 0x20000000) != 0, c.ctrl_bit_29);
  }

  // A context that asks to skip them touches none.
  hw_->mac.skip_hw_init_bits = true;
  nic_->registers.log.clear();
  lan1g_initialize_hw_bits_dunvick(hw_);
  for (const sim::RegisterAccess& access : nic_->registers.log) EXPECT_FALSE(access.write) << std::hex << access.offset;
}

// ---- VLAN clear ----------------------------------------------------------------------------
TEST_F(Dunvick, VlanClearKeepsTheManageabilityVlanOnSinglePortParts) {
  struct Case {
    const char* name;
    lan1g_mac_type type;
    std::uint16_t vlan_id;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> kept;  // word, value
  };
  const Case cases[] = {
      {"ombrey, VLAN 0x123", lan1g_ombrey, 0x123, std::pair{9u, 0x8u}},
      {"ralvo, VLAN 0xFFF", lan1g_ralvo, 0xFFF, std::pair{127u, 0x80000000u}},
      {"ombrey, no VLAN", lan1g_ombrey, 0, std::nullopt},
      {"dunvick keeps nothing", lan1g_dunvick, 0x123, std::nullopt},
      {"dunvick_2 keeps nothing", lan1g_dunvick_2, 0x123, std::nullopt},
  };
  FitDunvick(Dunvick::kOmbrey);
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->mac.type = c.type;
    for (std::uint32_t word = 0; word < 128; ++word) nic_->registers.Set(sim::lan1g::kVlanTable + 4 * word, 0xFFFFFFFF);
    hw_->mng_cookie.vlan_id = c.vlan_id;
    lan1g_clear_vfta(hw_);
    for (std::uint32_t word = 0; word < 128; ++word) {
      const std::uint32_t expected = c.kept && c.kept->first == word ? c.kept->second : 0;
      EXPECT_EQ(nic_->registers.Value(sim::lan1g::kVlanTable + 4 * word), expected) << "word " << word;
    }
  }
}

// ---- locally administered address -------------------------------------------------------------
// Type 13's reset puts the address in use in the last receive address, and
// initialisation leaves that entry alone; type 14 clears all fifteen.
TEST_F(Dunvick, TypeThirteenKeepsTheLastReceiveAddress) {
  struct Case {
    std::uint16_t device_id;
    bool laa;
    const char* clearing;
  };
  const Case cases[] = {
      {Dunvick::kDunvickSerdes, true, "00000040 lan1g_init_rx_addrs_generic: Clearing RAR[1-13]\n"},
      {Dunvick::kDunvick2Serdes, false, "00000040 lan1g_init_rx_addrs_generic: Clearing RAR[1-14]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    FitDunvick(c.device_id);
    Open();
    ASSERT_EQ(lan1g_read_mac_addr(hw_), LAN1G_SUCCESS);
    ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(lan1g_get_laa_state_dunvick(hw_), c.laa);
    Diagnostics();
    EXPECT_EQ(lan1g_init_hw(hw_), LAN1G_SUCCESS);
    const Lines lines = Diagnostics();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.clearing), lines.end());
    const std::uint32_t last_high = nic_->registers.Value(kRah + 8 * 14);
    if (c.laa) {
      EXPECT_EQ(last_high, kAddressValid | 0x5D4C);
      EXPECT_EQ(nic_->registers.Value(kRah - 4 + 8 * 14), 0x3A211B00u);
    } else {
      EXPECT_EQ(last_high, 0u);
    }
  }
}

// ---- SerDes link state machine ----------------------------------------------------------------
TEST_F(Dunvick, SerdesStepsTraceEveryTransition) {
  using W = sim::Lan1gReceiveWord;
  const W words{true, true, false};   // sync, /C/
  const W idles{true, false, false};  // sync, no /C/
  const W none{false, false, false};
  const W invalid_words{true, true, true};
  const W invalid_idles{true, false, true};
  struct Case {
    const char* name;
    std::uint32_t from;
    bool link_up;
    std::deque<W> reads;  // the first read of a check is not used
    std::uint32_t to;
    bool has_link;
    Lines trace;
    std::optional<std::uint32_t> txcw;  // after; it starts without autonegotiation
    std::optional<bool> set_link_up;    // device control bit 6 after
  };
  const Case cases[] = {
      {"negotiated", 1, true, {none, words}, 2, true, {"AN_PROG   -> AN_UP"}, {}, {}},
      {"negotiated without link", 1, false, {words, words}, 0, false, {"AN_PROG   -> DOWN"}, {}, {}},
      // Under the open's default autonegotiation, the forced link's
      // flow-control set-up finds the PCS's autonegotiation unfinished.
      {"partner does not negotiate", 1, false, {idles, idles}, 3, true,
       {"lan1g_config_fc_after_link_up_generic: PCS Auto Neg has not completed.", "AN_PROG   -> FORCED_UP"},
       0x000001A0, true},
      {"negotiated link holds", 2, true, {words, words}, 2, true, {}, {}, {}},
      {"negotiated link lost", 2, false, {words, words}, 1, false, {"AN_UP     -> AN_PROG"}, {}, {}},
      {"forced link holds", 3, false, {idles, idles}, 3, true, {}, {}, {}},
      {"partner negotiates again", 3, false, {idles, words}, 1, false, {"FORCED_UP -> AN_PROG"},
       kNegotiatedTxcw, false},
      {"down, partner heard", 0, false, {idles, idles}, 1, false, {"DOWN      -> AN_PROG"}, kNegotiatedTxcw, false},
      {"a state outside the four", 9, false, {words, words}, 1, false, {"DOWN      -> AN_PROG"}, {}, {}},
      {"sync lost", 2, true, {words, none}, 0, false, {"ANYSTATE  -> DOWN"}, {}, {}},
      {"invalid symbols, partner still negotiating", 2, false,
       {none, invalid_words, invalid_words, invalid_words, invalid_words, invalid_words, invalid_words}, 1, false,
       {"ANYSTATE  -> AN_PROG"}, 0x800001A0, {}},
      {"invalid symbols, then silence", 3, false, {words, invalid_words, invalid_words, invalid_idles}, 0, false,
       {"ANYSTATE  -> DOWN"}, 0x000001A0, {}},
      {"invalid symbols once", 1, false, {words, invalid_idles, idles, idles, idles, idles, idles}, 1, false,
       {"ANYSTATE  -> AN_PROG"}, 0x800001A0, {}},
  };
  FitDunvick(Dunvick::kDunvickSerdes);
  Open();
  ASSERT_EQ(hw_->mac.ops.check_for_link, lan1g_check_for_serdes_link_dunvick);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->mac.txcw = kNegotiatedTxcw;
    hw_->mac.serdes_link_state = c.from;
    hw_->mac.serdes_has_link = !c.has_link;
    // Status shows link while the partner is heard and we negotiate.
    nic_->partner.sync = c.link_up;
    nic_->Apply();
    // A forced link has device control's set-link-up bit.
    nic_->registers.Set(sim::lan1g::kControl, c.from == LAN1G_SERDES_LINK_FORCED_UP ? kCtrlSetLinkUp : 0);
    nic_->registers.Set(sim::lan1g::kTransmitConfigWord, c.link_up ? kNegotiatedTxcw : 0x000001A0);
    nic_->receive_script = c.reads;
    Diagnostics();

    EXPECT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_->mac.serdes_link_state, c.to);
    EXPECT_EQ(hw_->mac.serdes_has_link, c.has_link);
    EXPECT_TRUE(nic_->receive_script.empty()) << nic_->receive_script.size() << " reads left";
    Lines expected;
    for (const std::string& text : c.trace) {
      const bool named = text.starts_with("lan1g_");  // another function's line
      expected.push_back("00000040 " + (named ? text : "lan1g_check_for_serdes_link_dunvick: " + text) + "\n");
    }
    EXPECT_EQ(Diagnostics(), expected);
    if (c.txcw) {
      EXPECT_EQ(nic_->registers.Value(sim::lan1g::kTransmitConfigWord), *c.txcw);
    }
    if (c.set_link_up) {
      EXPECT_EQ((nic_->registers.Value(sim::lan1g::kControl) & kCtrlSetLinkUp) != 0, *c.set_link_up);
    }
  }
  nic_->receive_script.clear();
}

// Forcing the link needs the MAC's flow control: when that cannot be set,
// the state stays and the failure is returned.
TEST_F(Dunvick, AForcedLinkWhoseFlowControlFailsStaysInProgress) {
  FitDunvick(Dunvick::kDunvickSerdes);
  Open();
  hw_->mac.serdes_link_state = LAN1G_SERDES_LINK_AUTONEG_PROGRESS;
  hw_->mac.autoneg_failed = true;
  hw_->fc.current_mode = static_cast<lan1g_fc_mode>(7);
  nic_->receive_script = {{true, false, false}, {true, false, false}};
  Diagnostics();
  EXPECT_EQ(lan1g_check_for_serdes_link_dunvick(hw_), LAN1G_ERR_CONFIG);
  EXPECT_EQ(hw_->mac.serdes_link_state, LAN1G_SERDES_LINK_AUTONEG_PROGRESS);
  EXPECT_FALSE(hw_->mac.serdes_has_link);
  const Lines lines = Diagnostics();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "00000040 lan1g_check_for_serdes_link_dunvick: Error config flow control\n");
}

// A reset puts the state machine down; against a negotiating partner the
// link checks then bring it up in two steps.
TEST_F(Dunvick, SerdesComesUpAgainstANegotiatingPartner) {
  FitDunvick(Dunvick::kDunvickSerdes);
  Open();
  hw_->mac.serdes_link_state = LAN1G_SERDES_LINK_AUTONEG_COMPLETE;
  ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_->mac.serdes_link_state, LAN1G_SERDES_LINK_DOWN);
  ASSERT_EQ(lan1g_init_hw(hw_), LAN1G_SUCCESS);
  Diagnostics();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_->mac.serdes_link_state, LAN1G_SERDES_LINK_AUTONEG_COMPLETE);
  EXPECT_TRUE(hw_->mac.serdes_has_link);
  EXPECT_EQ(Diagnostics(), (Lines{"00000040 lan1g_check_for_serdes_link_dunvick: DOWN      -> AN_PROG\n",
                                  "00000040 lan1g_check_for_serdes_link_dunvick: AN_PROG   -> AN_UP\n"}));
  std::uint16_t speed = 0;
  std::uint16_t duplex = 0;
  EXPECT_EQ(lan1g_get_speed_and_duplex(hw_, &speed, &duplex), LAN1G_SUCCESS);
  EXPECT_EQ(speed, 1000);
  EXPECT_EQ(duplex, 2);
}

// ---- link set-up ---------------------------------------------------------------------------
TEST_F(Dunvick, CopperSetUpTakesOnlyTheFamilysPhys) {
  FitDunvick(Dunvick::kOmbrey);
  Open();
  nic_->registers.Set(sim::lan1g::kControl, 0x1800);
  hw_->phy.type = lan1g_phy_thessby;
  EXPECT_EQ(lan1g_setup_copper_link_dunvick(hw_), LAN1G_ERR_PHY);
  // The MAC was already told to follow the PHY.
  EXPECT_EQ(nic_->registers.Value(sim::lan1g::kControl) & (0x1800 | kCtrlSetLinkUp), kCtrlSetLinkUp);
}

// The single-port parts default to full flow control; the dual-port ones
// take it from the NVM (here: none).
TEST_F(Dunvick, DefaultFlowControlBySinglePortOrNvm) {
  for (const auto& [device_id, mode] : {std::pair{Dunvick::kOmbrey, lan1g_fc_full},
                                        std::pair{Dunvick::kDunvickSerdes, lan1g_fc_none}}) {
    SCOPED_TRACE(testing::Message() << std::hex << device_id);
    FitDunvick(device_id, lan1g_test::NvmImage(0x0000));
    Open();
    hw_->fc.requested_mode = lan1g_fc_default;
    (void)lan1g_setup_link(hw_);
    EXPECT_EQ(hw_->fc.requested_mode, mode);
  }
}

// ---- ralvo: LED, manageability and PHY checks ---------------------------------------------------
TEST_F(Dunvick, RalvoLedOnWithoutLinkInvertsTheOnLeds) {
  FitDunvick(Dunvick::kRalvo);
  Open();
  ASSERT_EQ(hw_->mac.ops.led_on, lan1g_led_on_ralvo);
  nic_->copper = false;
  hw_->mac.ledctl_mode2 = 0x0E8E4E0E;
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "link" : "no link");
    nic_->partner.sync = link;
    nic_->Apply();
    nic_->registers.Set(sim::lan1g::kControl, kCtrlSetLinkUp);
    EXPECT_EQ(lan1g_led_on(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(nic_->registers.Value(sim::lan1g::kLedControl), link ? 0x0E8E4E0Eu : 0x4E8E4E4Eu);
  }
}

std::int32_t FailingNvmRead(lan1g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*) { return LAN1G_ERR_NVM; }

TEST_F(Dunvick, RalvoManageabilityModeFromTheNvm) {
  FitDunvick(Dunvick::kHawdon);
  Open();
  ASSERT_EQ(hw_->mac.ops.check_mng_mode, lan1g_check_mng_mode_ralvo);
  for (const auto& [word, on] : {std::pair<std::uint16_t, bool>{0x0000, false}, {0x2000, true}, {0x4000, true},
                                 {0x9FFF, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << word);
    nic_->nvm()->SetWord(0x0F, word);
    EXPECT_EQ(lan1g_check_mng_mode(hw_), on);
  }
  // An NVM that cannot be read says nothing of manageability.
  nic_->nvm()->SetWord(0x0F, 0x6000);
  hw_->nvm.ops.read = FailingNvmRead;
  EXPECT_FALSE(lan1g_check_mng_mode_ralvo(hw_));
}

struct PhyAnswers {
  std::optional<std::uint16_t> reg21;  // none: the read fails
  std::optional<std::uint16_t> reg10;
};
PhyAnswers gAnswers;

std::int32_t AnsweringPhyRead(lan1g_hw*, std::uint32_t offset, std::uint16_t* data) {
  const std::optional<std::uint16_t>& answer = offset == 21 ? gAnswers.reg21 : gAnswers.reg10;
  if (!answer) return LAN1G_ERR_PHY;
  *data = *answer;
  return LAN1G_SUCCESS;
}

TEST_F(Dunvick, RalvoPhyLooksHungOnlyWhenBothRegistersReadAllOnes) {
  FitDunvick(Dunvick::kRalvo);
  Open();
  hw_->phy.ops.read_reg = AnsweringPhyRead;
  struct Case {
    PhyAnswers answers;
    bool hung;
  };
  const Case cases[] = {
      {{0xFFFF, 0x12FF}, true}, {{0xFFFF, 0xFF00}, false}, {{0xFFFE, 0xFFFF}, false},
      {{std::nullopt, 0xFFFF}, false}, {{0xFFFF, std::nullopt}, false},
  };
  for (const Case& c : cases) {
    gAnswers = c.answers;
    EXPECT_EQ(lan1g_check_phy_ralvo(hw_), c.hung);
  }
}

// ---- counters -------------------------------------------------------------------------------
// Every statistics register from 0x4000 to 0x4124 is read once, but for the
// seven the family does not count.
TEST_F(Dunvick, CounterClearReadsEachStatisticOnce) {
  FitDunvick(Dunvick::kDunvickSerdes);
  Open();
  nic_->registers.log.clear();
  lan1g_clear_hw_cntrs(hw_);
  constexpr std::uint32_t kSkipped[] = {0x4024, 0x402C, 0x4044, 0x4084, 0x4098, 0x409C, 0x4114};
  for (std::uint32_t offset = 0x4000; offset <= 0x4124; offset += 4) {
    const bool skipped = std::find(std::begin(kSkipped), std::end(kSkipped), offset) != std::end(kSkipped);
    const auto reads = std::count_if(nic_->registers.log.begin(), nic_->registers.log.end(),
                                     [offset](const sim::RegisterAccess& a) { return !a.write && a.offset == offset; });
    EXPECT_EQ(reads, skipped ? 0 : 1) << std::hex << offset;
  }
}

// ---- PHY power-down guard ----------------------------------------------------------------------
TEST_F(Dunvick, PhyStaysPoweredWhileManageabilityOrFirmwareNeedsIt) {
  struct Case {
    const char* name;
    std::uint32_t fwsm;  // mode 3 in bits 1-3: manageability
    std::uint32_t manc;  // bit 18: firmware blocks PHY resets
    bool no_reset_block_check;
    bool powered_down;
  };
  const Case cases[] = {
      {"nothing needs it", 0, 0, false, true},
      {"manageability", 0x6, 0, false, false},
      {"reset blocked", 0, 0x40000, false, false},
      {"no way to ask", 0, 0, true, false},
  };
  FitDunvick(Dunvick::kOmbrey);
  Open();
  const auto check_reset_block = hw_->phy.ops.check_reset_block;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nic_->firmware.firmware_semaphore = c.fwsm;
    nic_->firmware.manageability_control = c.manc;
    nic_->Apply();
    hw_->phy.ops.check_reset_block = c.no_reset_block_check ? nullptr : check_reset_block;
    nic_->mdi_commands.clear();
    lan1g_power_down_phy(hw_);
    const bool powered_down = std::any_of(nic_->mdi_commands.begin(), nic_->mdi_commands.end(),
                                          [](const sim::MdioFrame& f) { return f.write && f.reg == 0 && (f.data & 0x0800) != 0; });
    EXPECT_EQ(powered_down, c.powered_down);
  }
}

}  // namespace
