// The generic link logic on the gigabit controller model: fiber and serdes
// link checks against the model's fiber partner, fiber/serdes set-up,
// flow-control defaults, registers and resolution, and the copper paths
// through a small stand-in for the PHY slot.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_link_generic.h"
#include "shared/lan1g/lan1g_osdep.h"
#include "sim/devices/lan1g/lan1g.h"
#include "support/open_adapter.h"

namespace lan1g_test {
namespace {

using Lines = std::vector<std::string>;
using sim::Lan1gPersonality;
namespace reg = sim::lan1g;

constexpr std::uint32_t kTctl = 0x400;
constexpr std::uint32_t kRfce = 0x08000000;
constexpr std::uint32_t kTfce = 0x10000000;
constexpr std::uint32_t kPauseBits = kRfce | kTfce;

// Device control's pause enables for a resolved mode.
constexpr std::uint32_t PauseEnables(lan1g_fc_mode mode) {
  return (mode & lan1g_fc_rx_pause ? kRfce : 0) | (mode & lan1g_fc_tx_pause ? kTfce : 0);
}

// The PHY behind the read slot: registers, a script of answers for the
// status register (status, value left in the output), registers whose reads
// fail, and the order of reads.
struct PhyStandIn {
  std::map<std::uint32_t, std::uint16_t> registers;
  std::deque<std::pair<std::int32_t, std::uint16_t>> status_answers;
  std::set<std::uint32_t> failing;
  std::vector<std::uint32_t> reads;
} gPhy;

std::int32_t ReadPhy(lan1g_hw*, std::uint32_t offset, std::uint16_t* data) {
  gPhy.reads.push_back(offset);
  if (offset == 1 && !gPhy.status_answers.empty()) {
    const auto [status, value] = gPhy.status_answers.front();
    gPhy.status_answers.pop_front();
    *data = value;
    return status;
  }
  if (gPhy.failing.contains(offset)) return LAN1G_ERR_PHY;
  *data = gPhy.registers[offset];
  return LAN1G_SUCCESS;
}

// NVM word 0x000F, or a failing read.
std::uint16_t gNvmWord = 0;
bool gNvmFails = false;
std::int32_t ReadNvm(lan1g_hw*, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  if (gNvmFails || offset != 0x000F || words != 1) return LAN1G_ERR_NVM;
  *data = gNvmWord;
  return LAN1G_SUCCESS;
}

// Speed and duplex as the copper resolution asks for them.
std::uint16_t gDuplex = 2;
std::int32_t gLinkInfoStatus = 0;
std::int32_t LinkInfo(lan1g_hw*, std::uint16_t* speed, std::uint16_t* duplex) {
  *speed = 1000;
  *duplex = gDuplex;
  return gLinkInfoStatus;
}

class Lan1gLink : public Lan1gAdapterTest {
 protected:
  Lan1gLink() {
    Use(Lan1gPersonality::kGeneric, lan1g_media_type_fiber);
  }

  // A fresh controller and context: generic MAC table, the PHY stand-in,
  // NVM and link-information stubs, flow control full; traces of
  // diagnostics only, register log empty.
  void Use(Lan1gPersonality personality, lan1g_media_type media) {
    nic_ = std::make_unique<sim::Lan1g>(machine_.clock, personality);
    UseRegisters(nic_->registers);
    hw_ = lan1g_hw{};
    hw_.back = adapter_;
    hw_.hw_addr = 0x1000;
    hw_.mac.type = personality == Lan1gPersonality::kKelbin ? lan1g_kelbin : lan1g_pellam;
    lan1g_init_mac_ops_generic(&hw_);
    lan1g_init_phy_ops_generic(&hw_);
    hw_.phy.ops.read_reg = ReadPhy;
    hw_.nvm.ops.read = ReadNvm;
    hw_.mac.ops.get_link_up_info = LinkInfo;
    hw_.phy.media_type = media;
    hw_.mac.autoneg = true;
    hw_.fc.requested_mode = lan1g_fc_full;
    hw_.fc.current_mode = lan1g_fc_full;
    gPhy = PhyStandIn{};
    gNvmWord = 0;
    gNvmFails = false;
    gDuplex = 2;
    gLinkInfoStatus = 0;
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    nic_->registers.log.clear();
    ClearTrace();
  }
  // The controller after an autonegotiating commit for full flow control.
  void Autonegotiating() {
    ASSERT_EQ(lan1g_commit_fc_settings_generic(&hw_), 0);
    nic_->registers.log.clear();
    ClearTrace();
  }
  std::uint32_t Value(std::uint32_t later) const {
    return static_cast<std::uint32_t>(nic_->registers.Value(nic_->At(later)));
  }
  void Set(std::uint32_t later, std::uint32_t value) { nic_->registers.Set(nic_->At(later), value); }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Writes() const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    for (const sim::RegisterAccess& a : nic_->registers.log) {
      if (a.write) writes.emplace_back(a.offset, static_cast<std::uint32_t>(a.value));
    }
    return writes;
  }
  bool LinkUp() const {
    return (static_cast<std::uint32_t>(nic_->registers.Read(reg::kStatus, 4)) & reg::kLinkUp) != 0;
  }
  std::uint64_t Microseconds() const { return machine_.clock.Now() / sim::kMicrosecond; }
  static std::string Diag(const std::string& function, const std::string& text) {
    return "00000040 " + function + ": " + text;
  }

  std::unique_ptr<sim::Lan1g> nic_;
};

// ---- fiber and serdes link checks --------------------------------------------------------------

TEST_F(Lan1gLink, FiberLinkIsForcedOnTheSecondSilentCheckAndAutonegotiatesAgainOnConfigWords) {
  for (const Lan1gPersonality personality : {Lan1gPersonality::kKelbin, Lan1gPersonality::kGeneric}) {
    Use(personality, lan1g_media_type_fiber);
    Autonegotiating();
    Set(reg::kControl, 0);  // out of link reset, as after set-up
    nic_->partner.config_words = false;
    hw_.fc.current_mode = lan1g_fc_rx_pause;

    EXPECT_EQ(lan1g_check_for_fiber_link_generic(&hw_), 0);
    EXPECT_TRUE(hw_.mac.autoneg_failed);
    EXPECT_TRUE(Writes().empty()) << "the first silent check only takes note";
    EXPECT_FALSE(LinkUp());

    EXPECT_EQ(lan1g_check_for_fiber_link_generic(&hw_), 0);
    EXPECT_EQ(Value(reg::kTransmitConfigWord), 0x000001A0u);
    EXPECT_EQ(Value(reg::kControl) & (reg::kSetLinkUp | 0x1 | kPauseBits), reg::kSetLinkUp | 0x1 | kRfce);
    EXPECT_TRUE(LinkUp());
    EXPECT_EQ(Trace(), (Lines{Diag("lan1g_check_for_fiber_link_generic",
                                   "NOT Rx'ing /C/, disable AutoNeg and force link.\n"),
                              Diag("lan1g_force_mac_fc_generic", "hw->fc.current_mode = 1\n")}));

    // Forced link holds while the partner stays silent.
    nic_->registers.log.clear();
    EXPECT_EQ(lan1g_check_for_fiber_link_generic(&hw_), 0);
    EXPECT_TRUE(Writes().empty());

    nic_->partner.config_words = true;
    ClearTrace();
    EXPECT_EQ(lan1g_check_for_fiber_link_generic(&hw_), 0);
    EXPECT_EQ(Value(reg::kTransmitConfigWord), 0x800001A0u);
    EXPECT_EQ(Value(reg::kControl) & reg::kSetLinkUp, 0u);
    EXPECT_TRUE(hw_.mac.serdes_has_link);
    EXPECT_TRUE(LinkUp()) << "now through autonegotiation";
    EXPECT_EQ(Trace(), (Lines{Diag("lan1g_check_for_fiber_link_generic",
                                   "Rx'ing /C/, enable AutoNeg and stop forcing link.\n")}));
  }
}

TEST_F(Lan1gLink, FiberWithoutSignalIsLeftAloneWhereSerdesIsForced) {
  Autonegotiating();
  nic_->partner.signal = false;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(lan1g_check_for_fiber_link_generic(&hw_), 0);
  EXPECT_FALSE(hw_.mac.autoneg_failed);
  EXPECT_TRUE(Writes().empty());

  // Internal serdes has no signal pin: silence is silence.
  hw_.phy.media_type = lan1g_media_type_internal_serdes;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(lan1g_check_for_serdes_link_generic(&hw_), 0);
  EXPECT_TRUE(hw_.mac.autoneg_failed);
  EXPECT_EQ(Value(reg::kTransmitConfigWord), 0x000001A0u);
  EXPECT_NE(Value(reg::kControl) & reg::kSetLinkUp, 0u);
}

TEST_F(Lan1gLink, SerdesCheckJudgesTheLinkBySyncAndSymbols) {
  struct Case {
    const char* name;
    bool forced;  // link forced, autonegotiation off
    sim::Lan1gFiberPartner partner;
    bool link_reset;
    bool before, after;  // serdes_has_link
    std::string trace;
  } const cases[] = {
      {"autoneg", false, {}, false, false, true, "SERDES: Link up - autoneg completed successfully.\n"},
      {"autoneg, invalid symbols", false, {.invalid_symbols = true}, false, true, false,
       "SERDES: Link down - invalid codewords detected in autoneg.\n"},
      {"autoneg, link held in reset", false, {}, true, true, false, "SERDES: Link down - autoneg failed\n"},
      {"forced", true, {.config_words = false}, false, false, true, "SERDES: Link up - forced.\n"},
      {"forced, invalid symbols", true, {.config_words = false, .invalid_symbols = true}, false, true, true, ""},
      {"forced, invalid symbols, was down", true, {.config_words = false, .invalid_symbols = true}, false, false,
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Lan1gPersonality::kGeneric, lan1g_media_type_internal_serdes);
    Autonegotiating();
    nic_->partner = c.partner;
    if (c.forced) {
      Set(reg::kTransmitConfigWord, 0x000001A0);
      Set(reg::kControl, reg::kSetLinkUp | 0x1);
    } else {
      Set(reg::kControl, c.link_reset ? reg::kLinkReset : 0);
    }
    hw_.mac.serdes_has_link = c.before;
    const std::uint64_t start = Microseconds();

    EXPECT_EQ(lan1g_check_for_serdes_link_generic(&hw_), 0);
    EXPECT_EQ(hw_.mac.serdes_has_link, c.after);
    EXPECT_EQ(Trace(), c.trace.empty() ? Lines{} : Lines{Diag("lan1g_check_for_serdes_link_generic", c.trace)});
    EXPECT_TRUE(Writes().empty());
    EXPECT_GE(Microseconds() - start, c.link_reset ? 0u : 10u);
  }
}

// ---- fiber/serdes set-up ------------------------------------------------------------------------

TEST_F(Lan1gLink, FiberSetUpCommitsTheConfigWordReleasesLinkResetAndWaitsForLink) {
  struct Case {
    const char* name;
    lan1g_media_type media;
    sim::Lan1gFiberPartner partner;
    std::uint64_t waited_ms;
    bool forced;
    Lines trace;
  } const cases[] = {
      {"partner autonegotiates", lan1g_media_type_fiber, {}, 11, false,
       {Diag("lan1g_setup_fiber_serdes_link_generic", "Auto-negotiation enabled\n"),
        Diag("lan1g_poll_fiber_serdes_link_generic", "Valid Link Found\n")}},
      {"silent partner: link forced", lan1g_media_type_fiber, {.config_words = false}, 501, true,
       {Diag("lan1g_setup_fiber_serdes_link_generic", "Auto-negotiation enabled\n"),
        Diag("lan1g_poll_fiber_serdes_link_generic", "Never got a valid link from auto-neg!!!\n"),
        Diag("lan1g_check_for_fiber_link_generic", "NOT Rx'ing /C/, disable AutoNeg and force link.\n"),
        Diag("lan1g_force_mac_fc_generic", "hw->fc.current_mode = 3\n")}},
      {"no signal", lan1g_media_type_fiber, {.signal = false}, 1, false,
       {Diag("lan1g_setup_fiber_serdes_link_generic", "Auto-negotiation enabled\n"),
        Diag("lan1g_setup_fiber_serdes_link_generic", "No signal detected\n")}},
      {"serdes has no signal pin", lan1g_media_type_internal_serdes, {.signal = false}, 501, true,
       {Diag("lan1g_setup_fiber_serdes_link_generic", "Auto-negotiation enabled\n"),
        Diag("lan1g_poll_fiber_serdes_link_generic", "Never got a valid link from auto-neg!!!\n"),
        Diag("lan1g_check_for_serdes_link_generic", "NOT Rx'ing /C/, disable AutoNeg and force link.\n"),
        Diag("lan1g_force_mac_fc_generic", "hw->fc.current_mode = 3\n"),
        Diag("lan1g_config_fc_after_link_up_generic", "PCS Auto Neg has not completed.\n")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Lan1gPersonality::kGeneric, c.media);
    hw_.mac.ops.check_for_link = c.media == lan1g_media_type_fiber ? lan1g_check_for_fiber_link_generic
                                                                   : lan1g_check_for_serdes_link_generic;
    nic_->partner = c.partner;
    Set(kTctl, 0);
    const std::uint64_t start = Microseconds();

    EXPECT_EQ(lan1g_setup_fiber_serdes_link_generic(&hw_), 0);
    const std::uint64_t waited = (Microseconds() - start) / 1000;
    EXPECT_GE(waited, c.waited_ms);
    EXPECT_LT(waited, c.waited_ms + 5);
    EXPECT_EQ(Value(reg::kControl) & reg::kLinkReset, 0u);
    EXPECT_EQ(Value(kTctl), 0x3F000u) << "collision distance through the slot";
    EXPECT_EQ(hw_.mac.txcw, 0x800001A0u);
    EXPECT_FALSE(hw_.mac.autoneg_failed);
    EXPECT_EQ(Value(reg::kControl) & reg::kSetLinkUp, c.forced ? reg::kSetLinkUp : 0u);
    EXPECT_EQ(LinkUp(), c.partner.signal);
    EXPECT_EQ(Trace(), c.trace);
  }
}

TEST_F(Lan1gLink, FailingLinkCheckAfterThePollIsReturnedAndLeavesAutonegFailed) {
  nic_->partner.config_words = false;
  hw_.mac.ops.check_for_link = nullptr;  // the wrapper answers -3
  EXPECT_EQ(lan1g_poll_fiber_serdes_link_generic(&hw_), LAN1G_ERR_CONFIG);
  EXPECT_TRUE(hw_.mac.autoneg_failed);
  EXPECT_EQ(Trace().back(), Diag("lan1g_poll_fiber_serdes_link_generic", "Error while checking for link\n"));
}

// ---- flow-control registers -----------------------------------------------------------------

TEST_F(Lan1gLink, FlowControlModesMapToConfigWordAndPauseEnables) {
  struct Case {
    std::int32_t mode;
    std::int32_t status;
    std::uint32_t txcw;  // 0: not written
    std::uint32_t pause;
  } const cases[] = {
      {lan1g_fc_none, 0, 0x80000020, 0},
      {lan1g_fc_rx_pause, 0, 0x800001A0, kRfce},
      {lan1g_fc_tx_pause, 0, 0x80000120, kTfce},
      {lan1g_fc_full, 0, 0x800001A0, kRfce | kTfce},
      {4, LAN1G_ERR_CONFIG, 0, 0},
      {lan1g_fc_default, LAN1G_ERR_CONFIG, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Use(Lan1gPersonality::kGeneric, lan1g_media_type_fiber);
    hw_.mac.txcw = 0x12345678;
    Set(reg::kTransmitConfigWord, 0x12345678);
    Set(reg::kControl, c.status == 0 ? 0x41 | kRfce : 0x41 | kRfce | kTfce);
    hw_.fc.current_mode = static_cast<lan1g_fc_mode>(c.mode);

    EXPECT_EQ(lan1g_commit_fc_settings_generic(&hw_), c.status);
    EXPECT_EQ(lan1g_force_mac_fc(&hw_), c.status);
    if (c.status == 0) {
      EXPECT_EQ(Value(reg::kTransmitConfigWord), c.txcw);
      EXPECT_EQ(hw_.mac.txcw, c.txcw);
      EXPECT_EQ(Value(reg::kControl) & ~reg::kSignalDetect, 0x41 | c.pause) << "other control bits kept";
    } else {
      EXPECT_EQ(hw_.mac.txcw, 0x12345678u);
      EXPECT_TRUE(Writes().empty());
      EXPECT_EQ(Trace(), (Lines{Diag("lan1g_commit_fc_settings_generic", "Flow control param set incorrectly\n"),
                                Diag("lan1g_force_mac_fc_generic",
                                     "hw->fc.current_mode = " + std::to_string(c.mode) + "\n"),
                                Diag("lan1g_force_mac_fc_generic", "Flow control param set incorrectly\n")}));
    }
  }
}

TEST_F(Lan1gLink, DefaultFlowControlComesFromNvmWord15) {
  struct Case {
    std::uint16_t word;
    bool fails;
    lan1g_fc_mode mode;
  } const cases[] = {
      {0x0000, false, lan1g_fc_none},     {0xCFFF, false, lan1g_fc_none}, {0x1000, false, lan1g_fc_full},
      {0x2000, false, lan1g_fc_tx_pause}, {0x3000, false, lan1g_fc_full}, {0x0000, true, lan1g_fc_full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    gNvmWord = c.word;
    gNvmFails = c.fails;
    hw_.fc.requested_mode = lan1g_fc_default;
    EXPECT_EQ(lan1g_set_default_fc_generic(&hw_), c.fails ? LAN1G_ERR_NVM : 0);
    EXPECT_EQ(hw_.fc.requested_mode, c.mode);
  }
}

TEST_F(Lan1gLink, LinkSetUpResolvesTheDefaultAndWritesPauseFrameRegistersAndWatermarks) {
  for (const Lan1gPersonality personality : {Lan1gPersonality::kKelbin, Lan1gPersonality::kGeneric}) {
    Use(personality, lan1g_media_type_fiber);
    static int media_calls;
    media_calls = 0;
    hw_.mac.ops.setup_media_link = [](lan1g_hw*) -> std::int32_t {
      ++media_calls;
      return 0;
    };
    hw_.fc.requested_mode = lan1g_fc_default;
    hw_.fc.current_mode = lan1g_fc_none;
    hw_.fc.pause_time = 0x0680;
    hw_.fc.low_water = 0x1000;
    hw_.fc.high_water = 0x2000;
    hw_.fc.send_xon = true;
    gNvmWord = 0x1000;

    EXPECT_EQ(lan1g_setup_link_generic(&hw_), 0);
    EXPECT_EQ(hw_.fc.requested_mode, lan1g_fc_full);
    EXPECT_EQ(hw_.fc.current_mode, lan1g_fc_full);
    EXPECT_EQ(media_calls, 1);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {0x30, 0x8808}, {0x2C, 0x0100},  {0x28, 0x00C28001}, {0x170, 0x0680},
        {nic_->At(0x2160), 0x80001000},  {nic_->At(0x2168), 0x2000},
    };
    EXPECT_EQ(Writes(), expected);
    EXPECT_EQ(Trace(), (Lines{Diag("lan1g_setup_link_generic", "After fix-ups FlowControl is now = 3\n"),
                              Diag("lan1g_setup_link_generic",
                                   "Initializing the Flow Control address, type and timer regs\n")}));
  }
}

TEST_F(Lan1gLink, LinkSetUpStopsWhenResetIsBlockedOrASetUpStepFails) {
  struct Case {
    const char* name;
    std::int32_t reset_block;
    bool nvm_fails;
    std::int32_t media_status;
    std::int32_t status;
    lan1g_fc_mode requested;  // afterwards
  } const cases[] = {
      {"firmware blocks PHY resets", LAN1G_BLK_PHY_RESET, false, 0, 0, lan1g_fc_default},
      {"NVM unreadable", 0, true, 0, LAN1G_ERR_NVM, lan1g_fc_full},
      {"media set-up fails", 0, false, LAN1G_ERR_PHY, LAN1G_ERR_PHY, lan1g_fc_none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Lan1gPersonality::kGeneric, lan1g_media_type_copper);
    static std::int32_t reset_block, media_status;
    reset_block = c.reset_block;
    media_status = c.media_status;
    hw_.phy.ops.check_reset_block = [](lan1g_hw*) { return reset_block; };
    hw_.mac.ops.setup_media_link = [](lan1g_hw*) { return media_status; };
    hw_.fc.requested_mode = lan1g_fc_default;
    gNvmFails = c.nvm_fails;

    EXPECT_EQ(lan1g_setup_link_generic(&hw_), c.status);
    EXPECT_EQ(hw_.fc.requested_mode, c.requested);
    EXPECT_TRUE(Writes().empty());
  }
}

TEST_F(Lan1gLink, WatermarksOnlyWhenWeSendPauseFrames) {
  struct Case {
    lan1g_fc_mode mode;
    bool send_xon;
    std::uint32_t low, high;
  } const cases[] = {
      {lan1g_fc_tx_pause, false, 0x1000, 0x2000},
      {lan1g_fc_full, true, 0x80001000, 0x2000},
      {lan1g_fc_rx_pause, true, 0, 0},
      {lan1g_fc_none, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Use(Lan1gPersonality::kKelbin, lan1g_media_type_fiber);
    Set(0x2160, 0xFFFF);
    Set(0x2168, 0xFFFF);
    hw_.fc.high_water = 0x2000;
    hw_.fc.low_water = 0x1000;
    hw_.fc.send_xon = c.send_xon;
    hw_.fc.current_mode = c.mode;
    EXPECT_EQ(lan1g_set_fc_watermarks_generic(&hw_), 0);
    EXPECT_EQ(Value(0x2160), c.low);
    EXPECT_EQ(Value(0x2168), c.high);
  }
}

TEST_F(Lan1gLink, CollisionDistanceIsTheGenericMacDefault) {
  Set(kTctl, 0xFFFFFFFF);
  lan1g_config_collision_dist(&hw_);
  EXPECT_EQ(Value(kTctl), 0xFFC3FFFFu);
  Set(kTctl, 0x000000FA);
  lan1g_config_collision_dist(&hw_);
  EXPECT_EQ(Value(kTctl), 0x0003F0FAu);
  EXPECT_EQ(nic_->registers.log.back().offset, reg::kStatus) << "flushed";
}

// ---- flow control after link-up -----------------------------------------------------------

TEST_F(Lan1gLink, CopperPauseResolution) {
  struct Case {
    const char* name;
    std::uint16_t local, partner;
    lan1g_fc_mode requested;
    std::uint16_t duplex;
    lan1g_fc_mode mode;
    std::string outcome;
  } const cases[] = {
      {"both symmetric, full asked", 0x0400, 0x0400, lan1g_fc_full, 2, lan1g_fc_full, "FULL.\n"},
      {"both symmetric, receive asked", 0x0C00, 0x0C00, lan1g_fc_rx_pause, 2, lan1g_fc_rx_pause,
       "Rx PAUSE frames only.\n"},
      {"we asymmetric, partner both", 0x0800, 0x0C00, lan1g_fc_tx_pause, 2, lan1g_fc_tx_pause,
       "Tx PAUSE frames only.\n"},
      {"we both, partner asymmetric", 0x0C00, 0x0800, lan1g_fc_full, 2, lan1g_fc_rx_pause,
       "Rx PAUSE frames only.\n"},
      {"we asymmetric, partner symmetric", 0x0800, 0x0400, lan1g_fc_full, 2, lan1g_fc_none, "NONE.\n"},
      {"we none", 0x0000, 0x0C00, lan1g_fc_full, 2, lan1g_fc_none, "NONE.\n"},
      {"half duplex", 0x0400, 0x0400, lan1g_fc_full, 1, lan1g_fc_none, "FULL.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Lan1gPersonality::kGeneric, lan1g_media_type_copper);
    hw_.fc.requested_mode = c.requested;
    hw_.fc.current_mode = c.requested;
    gPhy.registers = {{1, 0x0020}, {4, c.local}, {5, c.partner}};
    gDuplex = c.duplex;

    EXPECT_EQ(lan1g_config_fc_after_link_up_generic(&hw_), 0);
    EXPECT_EQ(hw_.fc.current_mode, c.mode);
    EXPECT_EQ(gPhy.reads, (std::vector<std::uint32_t>{1, 1, 4, 5}));
    EXPECT_EQ(Value(reg::kControl) & kPauseBits, PauseEnables(c.mode));
    const Lines trace = Trace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[1], Diag("lan1g_config_fc_after_link_up_generic", "Flow Control = " + c.outcome));
  }
}

TEST_F(Lan1gLink, CopperResolutionFailuresAndIncompleteAutonegotiation) {
  struct Case {
    const char* name;
    std::set<std::uint32_t> failing;
    std::uint16_t status;  // PHY register 1
    std::int32_t link_info;
    std::int32_t mode;
    std::int32_t result;
    std::string last_trace;
  } const cases[] = {
      {"autoneg incomplete", {}, 0x0004, 0, lan1g_fc_full, 0, "Copper PHY and Auto Neg has not completed.\n"},
      {"status read fails", {1}, 0x0020, 0, lan1g_fc_full, LAN1G_ERR_PHY, "hw->fc.current_mode = 3\n"},
      {"partner read fails", {5}, 0x0020, 0, lan1g_fc_full, LAN1G_ERR_PHY, "hw->fc.current_mode = 3\n"},
      {"speed and duplex fail", {}, 0x0020, LAN1G_ERR_CONFIG, lan1g_fc_full, LAN1G_ERR_CONFIG,
       "Error getting link speed and duplex\n"},
      {"bad mode", {}, 0x0020, 0, 6, LAN1G_ERR_CONFIG, "Error forcing flow control settings\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Lan1gPersonality::kGeneric, lan1g_media_type_copper);
    gPhy.registers = {{1, c.status}, {4, 0x0C00}, {5, 0x0C00}};
    gPhy.failing = c.failing;
    gLinkInfoStatus = c.link_info;
    hw_.fc.current_mode = static_cast<lan1g_fc_mode>(c.mode);
    EXPECT_EQ(lan1g_config_fc_after_link_up_generic(&hw_), c.result);
    ASSERT_FALSE(Trace().empty());
    EXPECT_NE(Trace().back().find(c.last_trace), std::string::npos) << Trace().back();
  }
}

TEST_F(Lan1gLink, ForcedFlowControlWithoutNegotiatedResults) {
  struct Case {
    const char* name;
    lan1g_media_type media;
    bool autoneg_failed;
    bool autoneg;
    bool forced;
  } const cases[] = {
      {"fiber, autoneg failed", lan1g_media_type_fiber, true, true, true},
      {"fiber, autoneg working", lan1g_media_type_fiber, false, true, false},
      {"serdes, autoneg failed, autoneg off", lan1g_media_type_internal_serdes, true, false, true},
      {"copper, forced speed", lan1g_media_type_copper, false, false, true},
      {"copper, autoneg failed", lan1g_media_type_copper, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Lan1gPersonality::kGeneric, c.media);
    hw_.mac.autoneg_failed = c.autoneg_failed;
    hw_.mac.autoneg = c.autoneg;
    hw_.fc.current_mode = lan1g_fc_tx_pause;
    nic_->partner.config_words = false;  // PCS autonegotiation never completes
    EXPECT_EQ(lan1g_config_fc_after_link_up_generic(&hw_), 0);
    EXPECT_EQ(Value(reg::kControl) & kPauseBits, c.forced ? kTfce : 0u);
    EXPECT_TRUE(gPhy.reads.empty());
  }
}

TEST_F(Lan1gLink, SerdesPauseResolutionFromThePcs) {
  struct Case {
    std::uint16_t local, partner;
    lan1g_fc_mode requested, mode;
  } const cases[] = {
      {0x080, 0x1A0, lan1g_fc_full, lan1g_fc_full},
      {0x180, 0x0A0, lan1g_fc_rx_pause, lan1g_fc_rx_pause},
      {0x100, 0x1A0, lan1g_fc_tx_pause, lan1g_fc_tx_pause},
      {0x180, 0x120, lan1g_fc_full, lan1g_fc_rx_pause},
      {0x100, 0x0A0, lan1g_fc_full, lan1g_fc_none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local * 0x1000 + c.partner);
    Use(Lan1gPersonality::kGeneric, lan1g_media_type_internal_serdes);
    nic_->partner.ability = c.partner;
    Set(reg::kPcsAdvertisement, c.local);
    Set(reg::kPcsLinkControl, 0x0001);
    hw_.fc.requested_mode = c.requested;
    EXPECT_EQ(lan1g_config_fc_after_link_up_generic(&hw_), 0);
    EXPECT_EQ(hw_.fc.current_mode, c.mode);
    EXPECT_EQ(Value(reg::kPcsLinkControl), 0x0081u);
    EXPECT_EQ(Value(reg::kControl) & kPauseBits, PauseEnables(c.mode));
  }

  // Without PCS autonegotiation nothing is resolved.
  Use(Lan1gPersonality::kGeneric, lan1g_media_type_internal_serdes);
  nic_->partner.config_words = false;
  EXPECT_EQ(lan1g_config_fc_after_link_up_generic(&hw_), 0);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(Trace(), (Lines{Diag("lan1g_config_fc_after_link_up_generic", "PCS Auto Neg has not completed.\n")}));
}

// ---- copper link check, PHY link poll, downshift -----------------------------------------------

TEST_F(Lan1gLink, CopperLinkCheck) {
  struct Case {
    const char* name;
    bool get_link_status;
    bool autoneg;
    std::deque<std::pair<std::int32_t, std::uint16_t>> status;
    std::int32_t result;
    bool still_wanted;  // get_link_status afterwards
    bool resolved;      // collision distance and flow control done
  } const cases[] = {
      {"no change signalled", false, true, {}, 0, false, false},
      {"no link", true, true, {{0, 0}, {0, 0}}, 0, true, false},
      {"PHY unreadable", true, true, {{0, 0}, {LAN1G_ERR_PHY, 0}}, LAN1G_ERR_PHY, true, false},
      {"link, forced speed", true, false, {{0, 0}, {0, 0x0004}}, LAN1G_ERR_CONFIG, false, false},
      {"link, autoneg", true, true, {{0, 0}, {0, 0x0004}, {0, 0x0024}, {0, 0x0024}}, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Lan1gPersonality::kGeneric, lan1g_media_type_copper);
    hw_.phy.type = lan1g_phy_m88;
    hw_.mac.get_link_status = c.get_link_status;
    hw_.mac.autoneg = c.autoneg;
    gPhy.status_answers = c.status;
    gPhy.registers = {{17, 0x0020}, {4, 0x0400}, {5, 0x0400}};

    EXPECT_EQ(lan1g_check_for_copper_link_generic(&hw_), c.result);
    EXPECT_EQ(hw_.mac.get_link_status, c.still_wanted);
    EXPECT_EQ(hw_.phy.speed_downgraded, !c.still_wanted && c.get_link_status) << "downshift checked on link";
    EXPECT_EQ(Value(kTctl), c.resolved ? 0x3F000u : 0u);
    EXPECT_EQ(Value(reg::kControl) & kPauseBits, c.resolved ? kPauseBits : 0u);
    EXPECT_TRUE(gPhy.status_answers.empty());
  }
}

TEST_F(Lan1gLink, PhyLinkPollCountsOnlyASuccessfulSecondRead) {
  using Answers = std::deque<std::pair<std::int32_t, std::uint16_t>>;
  struct Case {
    const char* name;
    Answers answers;  // then the register reads 0
    std::uint32_t iterations, interval;
    std::int32_t status;
    bool link;
    std::size_t reads;
    std::uint64_t waited_us;
  } const cases[] = {
      {"link on the second read", {{0, 0}, {0, 4}}, 1, 0, 0, true, 2, 0},
      {"latched link bit on the first read only", {{0, 4}, {0, 0}}, 1, 0, 0, false, 2, 0},
      {"failing first read is waited over", {{LAN1G_ERR_PHY, 0}, {0, 4}}, 1, 100, 0, true, 2, 100},
      {"failing second read says nothing of link", {{0, 0}, {LAN1G_ERR_PHY, 0x0004}}, 3, 10, LAN1G_ERR_PHY, false, 2,
       0},
      {"link on the third round", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 4}}, 5, 10, 0, true, 6, 20},
      {"never: every interval waited, whole milliseconds", {}, 3, 2500, 0, false, 6, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gPhy = PhyStandIn{};
    gPhy.status_answers = c.answers;
    bool link = !c.link;
    const std::uint64_t start = Microseconds();
    EXPECT_EQ(lan1g_phy_has_link_generic(&hw_, c.iterations, c.interval, &link), c.status);
    EXPECT_EQ(link, c.link);
    EXPECT_EQ(gPhy.reads.size(), c.reads);
    EXPECT_EQ(Microseconds() - start, c.waited_us);
  }

  // Without a read slot the answer is left as it was.
  hw_.phy.ops.read_reg = nullptr;
  for (const bool before : {false, true}) {
    bool link = before;
    EXPECT_EQ(lan1g_phy_has_link_generic(&hw_, 1, 0, &link), 0);
    EXPECT_EQ(link, before);
  }
}

TEST_F(Lan1gLink, DownshiftIsReadFromTheFamilysRegister) {
  struct Case {
    lan1g_phy_type type;
    std::uint16_t reg17, reg19;
    std::vector<std::uint32_t> reads;
    bool downgraded;
  } const cases[] = {
      {lan1g_phy_m88, 0x0020, 0, {17}, true},       {lan1g_phy_wimbrel, 0xFFDF, 0x8000, {17}, false},
      {lan1g_phy_kestow, 0x0020, 0, {17}, true},    {lan1g_phy_quarn3, 0, 0x8000, {19}, true},
      {lan1g_phy_quarn_2, 0x0020, 0x7FFF, {19}, false}, {lan1g_phy_harbold, 0x0020, 0x8000, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    gPhy = PhyStandIn{};
    gPhy.registers = {{17, c.reg17}, {19, c.reg19}};
    hw_.phy.type = c.type;
    hw_.phy.speed_downgraded = !c.downgraded;
    EXPECT_EQ(lan1g_check_downshift(&hw_), 0);
    EXPECT_EQ(hw_.phy.speed_downgraded, c.downgraded);
    EXPECT_EQ(gPhy.reads, c.reads);
  }

  gPhy.failing = {17};
  hw_.phy.type = lan1g_phy_m88;
  hw_.phy.speed_downgraded = true;
  EXPECT_EQ(lan1g_check_downshift_generic(&hw_), LAN1G_ERR_PHY);
  EXPECT_TRUE(hw_.phy.speed_downgraded) << "left as it was";
}

// ---- speed and duplex: any status word, on a plain register file --------------------------

class Lan1gSpeedDuplex : public Lan1gAdapterTest {};

TEST_F(Lan1gSpeedDuplex, CopperSpeedAndDuplexFromDeviceStatus) {
  struct Case {
    lan1g_mac_type type;
    std::uint32_t status;
    std::uint16_t speed, duplex;
    const char* speed_text;
    const char* duplex_text;
  } const cases[] = {
      {lan1g_pellam, 0x0083, 1000, 2, "1000 Mbs, ", "Full Duplex\n"},
      {lan1g_pellam, 0x0040, 100, 1, "100 Mbs, ", "Half Duplex\n"},
      {lan1g_pellam, 0x0001, 10, 2, "10 Mbs, ", "Full Duplex\n"},
      {lan1g_pellam, 0x10C0, 1000, 1, "1000 Mbs, ", "Half Duplex\n"},
      {lan1g_wexley, 0x1080, 2500, 2, "2500 Mbs, ", "Full Duplex\n"},
      {lan1g_wexley, 0x1000, 2500, 2, "2500 Mbs, ", "Full Duplex\n"},
      {lan1g_wexley, 0x3080, 1000, 1, "1000 Mbs, ", "Half Duplex\n"},
      {lan1g_wexley, 0x0041, 100, 2, "100 Mbs, ", "Full Duplex\n"},
  };
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    hw_.mac.type = c.type;
    registers_.Set(LAN1G_STATUS, c.status);
    ClearTrace();
    std::uint16_t speed = 0, duplex = 0;
    EXPECT_EQ(lan1g_get_speed_and_duplex_copper_generic(&hw_, &speed, &duplex), 0);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(duplex, c.duplex);
    const std::string prefix = "00000040 lan1g_get_speed_and_duplex_copper_generic: ";
    EXPECT_EQ(Trace(), (std::vector<std::string>{prefix + c.speed_text, prefix + c.duplex_text}));
  }

  registers_.Set(LAN1G_STATUS, 0);
  std::uint16_t speed = 0, duplex = 0;
  EXPECT_EQ(lan1g_get_speed_and_duplex_fiber_serdes_generic(&hw_, &speed, &duplex), 0);
  EXPECT_EQ(speed, 1000);
  EXPECT_EQ(duplex, 2);
}

}  // namespace
}  // namespace lan1g_test
