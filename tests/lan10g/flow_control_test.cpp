// Pause-frame flow control: what the set-up advertises by media, how the
// mode resolves from both sides' abilities, and what enabling programs per
// traffic class, on a register file whose log shows what was written.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mac_fixture.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_common.h"

namespace lan10g_test {
namespace {

class Lan10gFlowControl : public Lan10gMacTest {
 protected:
  // A context of `type` on `media` whose link check reads LINKS.
  void UseLink(lan10g_mac_type type, lan10g_media media, std::uint16_t device_id = 0x5200) {
    Use({}, type);
    hw_.device_id = device_id;
    hw_.phy.media = media;
    hw_.mac.ops.check_link = lan10g_check_mac_link_generic;
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
  }
  // A full-mode context whose link is down, so the wanted mode stays in
  // force, with a pause time and every class's receive buffer.
  void FullModeContext() {
    UseLink(lan10g_mac_velnik, lan10g_media_backplane);
    hw_.fc.mode_wanted = lan10g_fc_full;
    hw_.fc.pause_quanta = 0x680;
    for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) Mac().Set(LAN10G_RXPBSIZE(i), (64 + i) << 10);
    Mac().Set(LAN10G_MFLCN, 0xFFFFFFFF);
    Mac().Set(LAN10G_FCCFG, 0xFFFFFFFF);
  }
};

constexpr std::uint32_t kLinkUp10G = LAN10G_LINKS_UP | 0x30000000;
constexpr std::uint32_t kLinkUp1G = LAN10G_LINKS_UP | 0x20000000;

// ---- set-up ---------------------------------------------------------------------------------

TEST_F(Lan10gFlowControl, SetUpAdvertisesTheWantedModeOnTheMediasRegisters) {
  struct Case {
    const char* name;
    lan10g_mac_type type;
    lan10g_media media;
    std::uint16_t device_id;
    lan10g_fc_setting wanted;
    std::uint8_t strict;
    std::int32_t status;
    lan10g_fc_setting wanted_after;
    Lines writes;
    Lines trace;
  } const cases[] = {
      // The second generation's pipeline restart keeps the advertisement
      // just written.
      {"default is full, backplane",
       lan10g_mac_velnik,
       lan10g_media_backplane,
       0x5200,
       lan10g_fc_default,
       0,
       LAN10G_SUCCESS,
       lan10g_fc_full,
       {Lan10gMacTest::Write(LAN10G_PCS1GANA, 0x1A5), Lan10gMacTest::Write(LAN10G_PCS1GLCTL, 0x00040001),
        Lan10gMacTest::Write(LAN10G_AUTOC, 0x3000B000), Lan10gMacTest::Write(LAN10G_AUTOC, 0x3000F000),
        Lan10gMacTest::Write(LAN10G_AUTOC, 0x3000B000)},
       {"00000040 lan10g_setup_fc: Set up FC; PCS1GLCTL = 0x00040001\n",
        "00000040 lan10g_setup_fc: Set up FC; LAN10G_AUTOC = 0x3000B000\n"}},
      {"strict receive pause refused",
       lan10g_mac_velnik,
       lan10g_media_backplane,
       0x5200,
       lan10g_fc_rx_pause,
       1,
       LAN10G_ERR_INVALID_LINK_SETTINGS,
       lan10g_fc_rx_pause,
       {},
       {"00000040 lan10g_setup_fc: lan10g_fc_rx_pause not valid in strict IEEE mode\n"}},
      {"strict full: no 1 Gb/s negotiation time-out",
       lan10g_mac_velnik,
       lan10g_media_fiber,
       0x5208,
       lan10g_fc_full,
       1,
       LAN10G_SUCCESS,
       lan10g_fc_full,
       {Lan10gMacTest::Write(LAN10G_PCS1GANA, 0x1A5), Lan10gMacTest::Write(LAN10G_PCS1GLCTL, 0x00000001)},
       {"00000040 lan10g_setup_fc: Set up FC; PCS1GLCTL = 0x00000001\n",
        "00000040 lan10g_setup_fc: Set up FC; LAN10G_AUTOC = 0x1000A000\n"}},
      {"transmit pause, backplane",
       lan10g_mac_dorran,
       lan10g_media_backplane,
       0x5100,
       lan10g_fc_tx_pause,
       0,
       LAN10G_SUCCESS,
       lan10g_fc_tx_pause,
       {Lan10gMacTest::Write(LAN10G_PCS1GANA, 0x125), Lan10gMacTest::Write(LAN10G_PCS1GLCTL, 0x00040001),
        Lan10gMacTest::Write(LAN10G_AUTOC, 0x2000B000)},
       {"00000040 lan10g_setup_fc: Set up FC; PCS1GLCTL = 0x00040001\n",
        "00000040 lan10g_setup_fc: Set up FC; LAN10G_AUTOC = 0x2000B000\n"}},
      {"none, backplane",
       lan10g_mac_velnik,
       lan10g_media_backplane,
       0x5200,
       lan10g_fc_none,
       0,
       LAN10G_SUCCESS,
       lan10g_fc_none,
       {Lan10gMacTest::Write(LAN10G_PCS1GANA, 0x025), Lan10gMacTest::Write(LAN10G_PCS1GLCTL, 0x00040001),
        Lan10gMacTest::Write(LAN10G_AUTOC, 0x0000B000), Lan10gMacTest::Write(LAN10G_AUTOC, 0x0000F000),
        Lan10gMacTest::Write(LAN10G_AUTOC, 0x0000B000)},
       {"00000040 lan10g_setup_fc: Set up FC; PCS1GLCTL = 0x00040001\n",
        "00000040 lan10g_setup_fc: Set up FC; LAN10G_AUTOC = 0x0000B000\n"}},
      {"mode out of range",
       lan10g_mac_velnik,
       lan10g_media_backplane,
       0x5200,
       static_cast<lan10g_fc_setting>(5),
       0,
       LAN10G_ERR_CONFIG,
       static_cast<lan10g_fc_setting>(5),
       {},
       {"00000040 lan10g_setup_fc: Flow control param set incorrectly\n"}},
      {"copper that negotiates pause: the PHY's advertisement",
       lan10g_mac_tessal,
       lan10g_media_copper,
       0x5400,
       lan10g_fc_tx_pause,
       0,
       LAN10G_SUCCESS,
       lan10g_fc_tx_pause,
       {Lan10gMacTest::Write(PhyAt(LAN10G_MDIO_AUTO_NEG_DEV, LAN10G_MDIO_AUTO_NEG_ADVT), 0x0921)},
       {"00000040 lan10g_setup_fc: Set up FC; LAN10G_AUTOC = 0x00000000\n"}},
      {"copper that does not",
       lan10g_mac_orvik,
       lan10g_media_copper,
       0x5601,
       lan10g_fc_full,
       0,
       LAN10G_SUCCESS,
       lan10g_fc_full,
       {},
       {"00000040 lan10g_device_supports_autoneg_fc: Device 5601 does not support flow control autoneg",
        "00000040 lan10g_setup_fc: Set up FC; LAN10G_AUTOC = 0x00000000\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseLink(c.type, c.media, c.device_id);
    Mac().Set(LAN10G_PCS1GANA, 0x0A5);
    Mac().Set(LAN10G_PCS1GLCTL, 0x00040001);
    Mac().Set(LAN10G_AUTOC, 0x1000A000);
    Mac().Set(PhyAt(LAN10G_MDIO_AUTO_NEG_DEV, LAN10G_MDIO_AUTO_NEG_ADVT), 0x0521);
    // No link firmware to share AUTOC with, and a partner that answers a
    // pipeline restart.
    hw_.eeprom.ops.read_eeprom = nullptr;
    Mac().Set(LAN10G_ANLP1, 0x00010000);
    hw_.fc.mode_wanted = c.wanted;
    hw_.fc.ieee_strict = c.strict;
    EXPECT_EQ(lan10g_setup_fc(&hw_), c.status);
    EXPECT_EQ(hw_.fc.mode_wanted, c.wanted_after);
    EXPECT_EQ(WritesOnly(), c.writes);
    EXPECT_EQ(Trace(), c.trace);
  }
}

TEST_F(Lan10gFlowControl, StrictReceivePauseTouchesNothing) {
  UseLink(lan10g_mac_velnik, lan10g_media_backplane);
  hw_.fc.ieee_strict = 1;
  hw_.fc.mode_wanted = lan10g_fc_rx_pause;
  EXPECT_EQ(lan10g_setup_fc(&hw_), LAN10G_ERR_INVALID_LINK_SETTINGS);
  EXPECT_TRUE(Accesses().empty());
}

TEST_F(Lan10gFlowControl, NegotiationSupportDependsOnMediaSpeedAndDevice) {
  struct Case {
    lan10g_media media;
    std::uint16_t device_id;
    std::uint32_t links;
    bool supported;
  } const cases[] = {
      {lan10g_media_fiber, 0x5208, 0, true},  // link down
      {lan10g_media_fiber, 0x5208, kLinkUp1G, true},
      {lan10g_media_fiber_multispeed, 0x5210, kLinkUp10G, false},
      {lan10g_media_backplane, 0x5200, kLinkUp10G, true},
      {lan10g_media_copper, 0x5211, 0, true},
      {lan10g_media_copper, 0x5402, 0, true},
      {lan10g_media_copper, 0x54FF, 0, false},  // tessal's emulation platform
      {lan10g_media_copper, 0x5108, 0, false},
      {lan10g_media_qsfp, 0x520F, kLinkUp10G, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    UseLink(lan10g_mac_velnik, c.media, c.device_id);
    Mac().Set(LAN10G_LINKS, c.links);
    EXPECT_EQ(lan10g_device_supports_autoneg_fc(&hw_), c.supported);
    EXPECT_EQ(Trace().size(), c.supported ? 0u : 1u);
  }
}

// ---- resolution -----------------------------------------------------------------------------

TEST_F(Lan10gFlowControl, PauseResolvesFromBothSidesAbilities) {
  constexpr std::uint32_t kSym = 0x1;
  constexpr std::uint32_t kAsm = 0x2;
  constexpr std::uint32_t kOther = 0x100;  // a bit of neither: the word is not empty
  struct Case {
    std::uint32_t local, partner;
    lan10g_fc_setting wanted;
    std::int32_t status;
    lan10g_fc_setting mode;
    std::string line;
  } const cases[] = {
      {kSym, kSym, lan10g_fc_full, LAN10G_SUCCESS, lan10g_fc_full, "Flow Control = FULL.\n"},
      {kSym | kAsm, kSym, lan10g_fc_rx_pause, LAN10G_SUCCESS, lan10g_fc_rx_pause,
       "Flow Control=RX PAUSE frames only\n"},
      {kSym | kAsm, kSym | kAsm, lan10g_fc_default, LAN10G_SUCCESS, lan10g_fc_rx_pause,
       "Flow Control=RX PAUSE frames only\n"},
      {kAsm, kSym | kAsm, lan10g_fc_full, LAN10G_SUCCESS, lan10g_fc_tx_pause, "Flow Control = TX PAUSE frames only.\n"},
      {kSym | kAsm, kAsm, lan10g_fc_full, LAN10G_SUCCESS, lan10g_fc_rx_pause, "Flow Control = RX PAUSE frames only.\n"},
      {kAsm, kAsm, lan10g_fc_full, LAN10G_SUCCESS, lan10g_fc_none, "Flow Control = NONE.\n"},
      {kSym, kOther, lan10g_fc_full, LAN10G_SUCCESS, lan10g_fc_none, "Flow Control = NONE.\n"},
      {0, kSym, lan10g_fc_full, LAN10G_ERR_FC_NOT_NEGOTIATED, lan10g_fc_tx_pause,
       "Local or link partner's advertised flow control settings are NULL. Local: 0, link partner: 1\n"},
      {kSym, 0, lan10g_fc_full, LAN10G_ERR_FC_NOT_NEGOTIATED, lan10g_fc_tx_pause,
       "Local or link partner's advertised flow control settings are NULL. Local: 1, link partner: 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Use();
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    hw_.fc.mode_wanted = c.wanted;
    hw_.fc.mode_in_force = lan10g_fc_tx_pause;
    EXPECT_EQ(lan10g_negotiate_fc(&hw_, c.local, c.partner, kSym, kAsm, kSym, kAsm), c.status);
    EXPECT_EQ(hw_.fc.mode_in_force, c.mode);
    EXPECT_EQ(Trace(), (Lines{"00000040 lan10g_negotiate_fc: " + c.line}));
  }
}

TEST_F(Lan10gFlowControl, ResolutionByMediaFallsBackToTheWantedMode) {
  struct Case {
    const char* name;
    lan10g_mac_type type;
    lan10g_media media;
    std::uint16_t device_id;
    std::uint8_t autoneg_off;
    std::uint32_t links, links2, pcs_status;
    std::uint32_t local, partner;  // at the media's registers
    std::uint8_t from_autoneg;
    lan10g_fc_setting mode;
    std::string line;
  } const cases[] = {
      {"autoneg off", lan10g_mac_velnik, lan10g_media_backplane, 0x5200, 1, kLinkUp10G | 0x80000000, 0x40, 0,
       0x30000000, 0xC00, 0, lan10g_fc_full, "lan10g_fc_autoneg: Flow control autoneg is disabled"},
      {"link down", lan10g_mac_velnik, lan10g_media_backplane, 0x5200, 0, 0x80000000, 0x40, 0, 0x30000000, 0xC00, 0,
       lan10g_fc_full, "lan10g_fc_autoneg: The link is down"},
      {"backplane", lan10g_mac_velnik, lan10g_media_backplane, 0x5200, 0, kLinkUp10G | 0x80000000, 0x40, 0, 0x30000000,
       0x800, 1, lan10g_fc_rx_pause, "lan10g_negotiate_fc: Flow Control = RX PAUSE frames only.\n"},
      {"backplane not negotiated", lan10g_mac_tessal, lan10g_media_backplane, 0x5200, 0, kLinkUp10G, 0x40, 0,
       0x30000000, 0xC00, 0, lan10g_fc_full, "lan10g_fc_autoneg_backplane: Auto-Negotiation did not complete"},
      {"velnik partner without negotiation", lan10g_mac_velnik, lan10g_media_backplane, 0x5200, 0,
       kLinkUp10G | 0x80000000, 0, 0, 0x30000000, 0xC00, 0, lan10g_fc_full,
       "lan10g_fc_autoneg_backplane: Link partner is not AN enabled"},
      {"other generations do not ask", lan10g_mac_tessal, lan10g_media_backplane, 0x5200, 0, kLinkUp10G | 0x80000000, 0,
       0, 0x30000000, 0xC00, 1, lan10g_fc_full, "lan10g_negotiate_fc: Flow Control = FULL.\n"},
      {"fiber at 1 Gb/s", lan10g_mac_velnik, lan10g_media_fiber, 0x5208, 0, kLinkUp1G, 0, 0x10000, 0x100, 0x180, 1,
       lan10g_fc_tx_pause, "lan10g_negotiate_fc: Flow Control = TX PAUSE frames only.\n"},
      {"fiber timed out", lan10g_mac_velnik, lan10g_media_fiber, 0x5208, 0, kLinkUp1G, 0, 0x50000, 0x180, 0x180, 0,
       lan10g_fc_full, "lan10g_fc_autoneg_fiber: Auto-Negotiation did not complete or timed out"},
      {"fiber at 10 Gb/s", lan10g_mac_velnik, lan10g_media_fiber, 0x5208, 0, kLinkUp10G, 0, 0x10000, 0x180, 0x180, 0,
       lan10g_fc_full, ""},
      {"copper", lan10g_mac_tessal, lan10g_media_copper, 0x5400, 0, kLinkUp10G, 0, 0, 0xC00, 0x400, 1, lan10g_fc_full,
       "lan10g_negotiate_fc: Flow Control = FULL.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseLink(c.type, c.media, c.device_id);
    hw_.fc.fc_autoneg_off = c.autoneg_off;
    hw_.fc.mode_wanted = lan10g_fc_full;
    hw_.fc.mode_in_force = lan10g_fc_none;
    hw_.fc.fc_from_autoneg = 1 - c.from_autoneg;
    Mac().Set(LAN10G_LINKS, c.links);
    Mac().Set(LAN10G_LINKS2, c.links2);
    Mac().Set(LAN10G_PCS1GLSTA, c.pcs_status);
    if (c.media == lan10g_media_backplane) {
      Mac().Set(LAN10G_AUTOC, c.local);
      Mac().Set(LAN10G_ANLP1, c.partner);
    } else if (c.media == lan10g_media_copper) {
      Mac().Set(PhyAt(7, LAN10G_MDIO_AUTO_NEG_ADVT), c.local);
      Mac().Set(PhyAt(7, LAN10G_MDIO_AUTO_NEG_LP), c.partner);
    } else {
      Mac().Set(LAN10G_PCS1GANA, c.local);
      Mac().Set(LAN10G_PCS1GANLP, c.partner);
    }
    lan10g_fc_autoneg(&hw_);
    EXPECT_EQ(hw_.fc.fc_from_autoneg, c.from_autoneg);
    EXPECT_EQ(hw_.fc.mode_in_force, c.mode);
    EXPECT_EQ(Trace(), c.line.empty() ? Lines{} : Lines{"00000040 " + c.line});
    EXPECT_TRUE(WritesOnly().empty());
  }
}

// ---- enabling -------------------------------------------------------------------------------

TEST_F(Lan10gFlowControl, ProgramsModeWaterMarksPauseTimeAndRefresh) {
  FullModeContext();
  // Class 0 pauses; class 1 (high water 0) does not, even in full mode.
  hw_.fc.xoff_kb[0] = 48;
  hw_.fc.xon_kb[0] = 40;
  hw_.fc.xon_kb[1] = 40;
  ASSERT_EQ(lan10g_fc_enable(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(Value(LAN10G_MFLCN), 0xFFFFF00Bu);
  EXPECT_EQ(Value(LAN10G_FCCFG), 0xFFFFFFEFu);
  EXPECT_EQ(Value(LAN10G_FCRTL(0)), 0x8000A000u);
  EXPECT_EQ(Value(LAN10G_FCRTH(0)), 0x8000C000u);
  for (std::uint32_t i = 1; i < LAN10G_TRAFFIC_CLASSES; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Value(LAN10G_FCRTL(i)), 0u);
    EXPECT_EQ(Value(LAN10G_FCRTH(i)), ((64 + i) << 10) - 32);
  }
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Value(LAN10G_FCTTV(i)), 0x06800680u);
  EXPECT_EQ(Value(LAN10G_FCRTV), 0x340u);
}

TEST_F(Lan10gFlowControl, EachModeSetsItsEnables) {
  struct Case {
    lan10g_fc_setting mode;
    std::uint32_t mflcn, fccfg;
  } const cases[] = {
      {lan10g_fc_none, 0xFFFFF003, 0xFFFFFFE7},
      {lan10g_fc_rx_pause, 0xFFFFF00B, 0xFFFFFFE7},
      {lan10g_fc_tx_pause, 0xFFFFF003, 0xFFFFFFEF},
      {lan10g_fc_full, 0xFFFFF00B, 0xFFFFFFEF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    FullModeContext();
    hw_.fc.mode_wanted = c.mode;
    ASSERT_EQ(lan10g_fc_enable(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(Value(LAN10G_MFLCN), c.mflcn);
    EXPECT_EQ(Value(LAN10G_FCCFG), c.fccfg);
  }
}

TEST_F(Lan10gFlowControl, RefusedSettingsWriteNothing) {
  struct Case {
    const char* name;
    std::uint16_t pause;
    lan10g_fc_setting wanted;
    std::uint32_t xoff, xon;  // class 3's marks
    std::int32_t status;
  } const cases[] = {
      {"no pause time", 0, lan10g_fc_full, 0, 0, LAN10G_ERR_INVALID_LINK_SETTINGS},
      {"release mark 0", 0x680, lan10g_fc_full, 48, 0, LAN10G_ERR_INVALID_LINK_SETTINGS},
      {"release mark at the pause mark", 0x680, lan10g_fc_tx_pause, 48, 48, LAN10G_ERR_INVALID_LINK_SETTINGS},
      {"mode out of range", 0x680, lan10g_fc_default, 0, 0, LAN10G_ERR_CONFIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FullModeContext();
    hw_.fc.pause_quanta = c.pause;
    hw_.fc.mode_wanted = c.wanted;
    hw_.fc.xoff_kb[3] = c.xoff;
    hw_.fc.xon_kb[3] = c.xon;
    EXPECT_EQ(lan10g_fc_enable(&hw_), c.status);
    EXPECT_TRUE(WritesOnly().empty());
  }
}

// The marks are checked for the mode the resolution settles: a context whose
// mode in force sends no pause, resolved (link down) to the wanted full mode,
// must not program a release mark of 0.
TEST_F(Lan10gFlowControl, WaterMarksAreCheckedForTheResolvedMode) {
  FullModeContext();
  hw_.fc.mode_in_force = lan10g_fc_none;
  hw_.fc.mode_wanted = lan10g_fc_full;
  hw_.fc.xoff_kb[2] = 48;
  hw_.fc.xon_kb[2] = 0;
  EXPECT_EQ(lan10g_fc_enable(&hw_), LAN10G_ERR_INVALID_LINK_SETTINGS);
  EXPECT_EQ(hw_.fc.mode_in_force, lan10g_fc_full);
  EXPECT_TRUE(WritesOnly().empty());
  EXPECT_EQ(Trace(), (Lines{"00000040 lan10g_fc_autoneg: The link is down",
                            "00000040 lan10g_fc_enable_generic: Invalid water mark configuration\n"}));

  // And the other way: marks a receive-only resolution does not use pass.
  FullModeContext();
  hw_.fc.mode_in_force = lan10g_fc_full;
  hw_.fc.mode_wanted = lan10g_fc_rx_pause;
  hw_.fc.xoff_kb[2] = 48;
  hw_.fc.xon_kb[2] = 0;
  EXPECT_EQ(lan10g_fc_enable(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(Value(LAN10G_FCRTL(2)), 0u);
}

}  // namespace
}  // namespace lan10g_test
