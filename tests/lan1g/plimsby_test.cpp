// The plimsby family (MAC types 2 and 3) on the simulated controller,
// opened through the library with its gigabit module: its tables by
// type and media, the bit-banged management interface, the copper and fiber
// links, TBI compatibility and its statistics correction, the forced
// 10 Mb/s polarity workaround, the cobbet's VLAN words and the LEDs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hwl_status.h"
#include "shared/lan1g/lan1g_link_generic.h"
#include "shared/lan1g/lan1g_nvm_generic.h"
#include "shared/lan1g/lan1g_phy_generic.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "shared/lan1g/lan1g_plimsby.h"
#include "sim/devices/lan1g/lan1g.h"
#include "support/controller_fixture.h"
#include "support/lan1g_registers.h"

namespace {

using Lines = std::vector<std::string>;

constexpr std::uint16_t kPlimsbyCopper = 0x1020;
constexpr std::uint16_t kPlimsbyFiber = 0x1021;
constexpr std::uint16_t kCobbetCopper = 0x1030;
constexpr std::uint16_t kCobbetFiber = 0x1031;
constexpr std::uint32_t kPlimsbyPhy = 0x01410C50;
constexpr std::uint32_t kCobbetPhy = 0x01410C30;

constexpr std::uint32_t kStatus = 0x0008;
constexpr std::uint32_t kMdioClock = 0x00200000;
constexpr std::uint32_t kMdioData = 0x00100000;

class Plimsby : public lan1g_test::ControllerTest {
 protected:
  // A copper part with its PHY and a partner that negotiates 1000 full.
  void OpenCopper(std::uint16_t device_id = kPlimsbyCopper, sim::CopperPartner partner = {},
                  std::vector<std::uint16_t> image = lan1g_test::NvmImage()) {
    Fit(device_id, std::move(image));
    FitPhy(device_id == kPlimsbyCopper ? kPlimsbyPhy : kCobbetPhy, partner);
    nic_->copper = true;
    Open();
    hw_->mac.autoneg = true;
  }

  // The writes of device control since the log was last cleared.
  std::vector<std::uint32_t> ControlWrites() const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write && access.offset == sim::lan1g::kControl)
        values.push_back(static_cast<std::uint32_t>(access.value));
    }
    return values;
  }
  // The PHY writes of `reg` in order.
  std::vector<std::uint16_t> PhyWrites(std::uint8_t reg) const {
    std::vector<std::uint16_t> values;
    for (const sim::PhyAccess& access : nic_->phy()->log()) {
      if (access.write && access.reg == reg) values.push_back(access.value);
    }
    return values;
  }
};

// ---- tables ----------------------------------------------------------------------------------
TEST_F(Plimsby, TablesFollowTypeAndMediaAndThePhyIdMustMatch) {
  using ReadReg = std::int32_t (*)(lan1g_hw*, std::uint32_t, std::uint16_t*);
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::uint32_t phy_id;  // 0: no PHY fitted
    std::int32_t setup_status;
    lan1g_media_type media = lan1g_media_type_unknown;
    lan1g_phy_type phy_type = lan1g_phy_unknown;
    ReadReg read_reg = nullptr;
    std::int32_t (*check_for_link)(lan1g_hw*) = nullptr;
  };
  const Case cases[] = {
      {"plimsby copper", kPlimsbyCopper, kPlimsbyPhy, LAN1G_SUCCESS, lan1g_media_type_copper, lan1g_phy_m88,
       lan1g_read_phy_reg_plimsby, lan1g_check_for_copper_link_plimsby},
      {"plimsby fiber", kPlimsbyFiber, 0, LAN1G_SUCCESS, lan1g_media_type_fiber, lan1g_phy_none, lan1g_null_read_reg,
       lan1g_check_for_fiber_link_plimsby},
      {"cobbet copper", kCobbetCopper, kCobbetPhy, LAN1G_SUCCESS, lan1g_media_type_copper, lan1g_phy_m88,
       lan1g_read_phy_reg_m88, lan1g_check_for_copper_link_plimsby},
      {"cobbet fiber", kCobbetFiber, 0, LAN1G_SUCCESS, lan1g_media_type_fiber, lan1g_phy_none, lan1g_null_read_reg,
       lan1g_check_for_fiber_link_plimsby},
      {"plimsby with the cobbet's PHY", kPlimsbyCopper, kCobbetPhy, LAN1G_ERR_PHY},
      {"cobbet with no PHY", kCobbetCopper, 0, LAN1G_ERR_PHY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id);
    if (c.phy_id != 0) FitPhy(c.phy_id);
    Open();  // the module's open goes on whatever the set-up answers
    const std::uint32_t resets = nic_->phy_resets;
    EXPECT_EQ(SetUpAgain(), c.setup_status);
    if (c.setup_status != LAN1G_SUCCESS) continue;
    EXPECT_EQ(hw_->phy.media_type, c.media);
    EXPECT_EQ(hw_->phy.type, c.phy_type);
    EXPECT_EQ(hw_->phy.ops.read_reg, c.read_reg);
    EXPECT_EQ(hw_->mac.ops.check_for_link, c.check_for_link);
    EXPECT_EQ(hw_->mac.ops.id_led_init, nullptr) << "no identification LED";
    EXPECT_EQ(hw_->nvm.word_size, 64);
    EXPECT_EQ(hw_->mac.rar_entry_count, 15);
    if (c.phy_id != 0) {
      EXPECT_EQ(hw_->phy.id, c.phy_id);
      EXPECT_EQ(hw_->phy.addr, 1u);
      EXPECT_EQ(nic_->phy_resets - resets, 1u) << "the PHY is reset before its id is read";
    }
  }
}

// ---- the bit-banged management interface -----------------------------------------------------
// The bits the lines carried, one per rising clock edge, as the station drove them.
std::vector<bool> ClockedOut(const std::vector<std::uint32_t>& writes) {
  std::vector<bool> bits;
  bool clock = false;
  for (const std::uint32_t value : writes) {
    const bool high = (value & kMdioClock) != 0;
    if (high && !clock) bits.push_back((value & kMdioData) != 0);
    clock = high;
  }
  return bits;
}

TEST_F(Plimsby, BitBangedWriteClocksPreambleThenTheFrameEachPinChangeFlushedAndHeld) {
  OpenCopper();
  nic_->registers.log.clear();
  nic_->phy()->ClearLog();
  // Through the generic API, which the module answers with the shared code
  // after setting the older MACs' PHY pin bits of extended control.
  ASSERT_EQ(HwlWritePhyRegister16(adapter_, 4, 0x1234), HWL_SUCCESS);
  const sim::RegisterLog& log = nic_->registers.log;
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1].offset, sim::lan1g::kExtendedControl);
  EXPECT_TRUE(log[1].write);
  EXPECT_EQ(log[1].value & 0xF10, 0xF10u);

  const std::vector<bool> bits = ClockedOut(ControlWrites());
  ASSERT_EQ(bits.size(), 64u);
  std::uint32_t frame = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    EXPECT_TRUE(bits[i]) << "preamble bit " << i;
    frame = frame << 1 | (bits[32 + i] ? 1 : 0);
  }
  EXPECT_EQ(frame, 0x50921234u);
  EXPECT_EQ(nic_->mdio_pins().frames.back(), (sim::MdioFrame{true, 1, 4, 0x1234, true}));
  EXPECT_EQ(PhyWrites(4), (std::vector<std::uint16_t>{0x1234}));

  // Every write of the pins is followed by a flush, and 10 us pass before the next.
  for (std::size_t i = 1; i < log.size(); ++i) {
    if (!log[i - 1].write || log[i - 1].offset != sim::lan1g::kControl) continue;
    ASSERT_LT(i, log.size());
    EXPECT_FALSE(log[i].write);
    EXPECT_EQ(log[i].offset, kStatus);
    if (i + 1 < log.size()) {
      EXPECT_GE(log[i + 1].time - log[i - 1].time, 10 * sim::kMicrosecond);
    }
  }
}

TEST_F(Plimsby, BitBangedReadsAnswerTheIdentifierAndRegister32TouchesNoPin) {
  OpenCopper();
  std::uint16_t high = 0;
  std::uint16_t low = 0;
  ASSERT_EQ(lan1g_read_phy_reg(hw_, 2, &high), LAN1G_SUCCESS);
  ASSERT_EQ(lan1g_read_phy_reg(hw_, 3, &low), LAN1G_SUCCESS);
  EXPECT_EQ(static_cast<std::uint32_t>(high) << 16 | (low & 0xFFF0u), kPlimsbyPhy);
  EXPECT_EQ(nic_->mdio_pins().frames.back(), (sim::MdioFrame{false, 1, 3, low, true}));
  EXPECT_EQ(nic_->mdio_pins().bad_frames, 0u);

  nic_->registers.log.clear();
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  TakeTrace();
  std::uint16_t value = 0xABCD;
  EXPECT_EQ(lan1g_read_phy_reg(hw_, 32, &value), LAN1G_ERR_PARAM);
  EXPECT_EQ(lan1g_write_phy_reg(hw_, 32, 1), LAN1G_ERR_PARAM);
  EXPECT_EQ(value, 0xABCD);
  EXPECT_TRUE(nic_->registers.log.empty()) << "no pin moved";
  EXPECT_EQ(TakeTrace(), (Lines{"00000040 lan1g_read_phy_reg_plimsby: PHY Address 32 is out of range\n",
                                "00000040 lan1g_write_phy_reg_plimsby: PHY Address 32 is out of range\n"}));
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, 32, &value), HwlStatus(kHwlHardwareFailure));
}

// ---- reset, initialisation and the copper link -------------------------------------------------
TEST_F(Plimsby, ResetInitialisesAndLinksAt1000FullOnCopper) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::uint32_t ctrl_ext;  // pin directions from NVM word 0x0F (plimsby only)
  };
  const Case cases[] = {{"plimsby", kPlimsbyCopper, 0x00000F00}, {"cobbet", kCobbetCopper, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenCopper(c.device_id, {}, lan1g_test::NvmImage(0x30F0));
    nic_->registers.Set(sim::lan1g::kExtendedControl, 0);
    const std::uint32_t phy_resets = nic_->phy_resets;
    hw_->fc.requested_mode = lan1g_fc_default;  // from the NVM: full

    ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(nic_->device_resets, 1u) << "through memory on the plimsby, through the ports on the cobbet";
    ASSERT_EQ(lan1g_init_hw(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(Register(sim::lan1g::kExtendedControl) & 0x00000F00, c.ctrl_ext);
    EXPECT_EQ(nic_->phy_resets - phy_resets, c.device_id == kPlimsbyCopper ? 1u : 0u);

    // Autonegotiation finishes after set-up returned; the link check then
    // finds it.
    machine_.clock.AdvanceTo(machine_.clock.Now() + 10 * sim::kMillisecond);
    EXPECT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
    EXPECT_FALSE(hw_->mac.get_link_status);
    std::uint16_t speed = 0;
    std::uint16_t duplex = 0;
    ASSERT_EQ(lan1g_get_speed_and_duplex(hw_, &speed, &duplex), LAN1G_SUCCESS);
    EXPECT_EQ(speed, 1000);
    EXPECT_EQ(duplex, 2);
    if (c.device_id == kPlimsbyCopper) {
      // The MAC forces what the PHY resolved.
      EXPECT_EQ(Register(sim::lan1g::kControl) & 0x1B81, 0x1A01u);
    }
    EXPECT_EQ(hw_->fc.current_mode, lan1g_fc_full);
  }
}

TEST_F(Plimsby, LinkSetUpFailsWithoutNvmWordFifteen) {
  OpenCopper();
  hw_->nvm.ops.read = [](lan1g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*) { return LAN1G_ERR_NVM; };
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  TakeTrace();
  EXPECT_EQ(lan1g_setup_link(hw_), LAN1G_ERR_NVM);
  EXPECT_EQ(TakeTrace(), (Lines{"00000040 lan1g_setup_link_plimsby: NVM Read Error\n"}));
}

// ---- forced speed and the polarity workaround ---------------------------------------------------
TEST_F(Plimsby, ForcedTenRunsThePolarityWorkaroundAndForcedHundredDoesNot) {
  struct Case {
    const char* name;
    std::uint8_t forced;
    std::uint16_t partner_speed;
    bool workaround;
  };
  const Case cases[] = {{"10 full", LAN1G_FORCED_10F, 10, true}, {"100 full", LAN1G_FORCED_100F, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::CopperPartner partner;
    partner.ability = 0;
    partner.speed = c.partner_speed;
    // On the cobbet's MDI control register: the workaround's many status
    // reads are quick there.
    OpenCopper(kCobbetCopper, partner);
    hw_->mac.autoneg = false;
    hw_->mac.forced_speed_duplex = c.forced;
    nic_->phy()->ClearLog();

    const std::uint64_t before = machine_.clock.Now();
    ASSERT_EQ(lan1g_setup_link(hw_), LAN1G_SUCCESS);
    const std::uint64_t took = machine_.clock.Now() - before;
    if (c.workaround) {
      // Transmitter off, the wait for the status to settle, then back on in steps.
      EXPECT_EQ(PhyWrites(29), (std::vector<std::uint16_t>{0x0019, 0x0000, 0x0019, 0x0000}));
      EXPECT_EQ(PhyWrites(30), (std::vector<std::uint16_t>{0xFFFF, 0xFFF0, 0xFF00, 0x0000}));
      EXPECT_GE(took, 1150 * sim::kMillisecond);
    } else {
      EXPECT_TRUE(PhyWrites(30).empty());
      EXPECT_LT(took, 1000 * sim::kMillisecond);
    }
  }
}

// A forced link that comes up is not one autonegotiation resolved: -3, and
// at 10 Mb/s the workaround runs with the link interrupt kept out of the way.
TEST_F(Plimsby, ForcedLinkCheckAnswersConfigErrorAndRestoresInterrupts) {
  sim::CopperPartner partner;
  partner.ability = 0;
  partner.speed = 10;
  OpenCopper(kCobbetCopper, partner);
  hw_->mac.autoneg = false;
  hw_->mac.forced_speed_duplex = LAN1G_FORCED_10H;
  ASSERT_EQ(lan1g_setup_link(hw_), LAN1G_SUCCESS);
  hw_->mac.get_link_status = true;
  nic_->phy()->ClearLog();
  nic_->registers.log.clear();
  EXPECT_EQ(lan1g_check_for_link(hw_), LAN1G_ERR_CONFIG);
  EXPECT_EQ(PhyWrites(30), (std::vector<std::uint16_t>{0xFFFF, 0xFFF0, 0xFF00, 0x0000}));
  std::vector<std::pair<std::uint32_t, std::uint64_t>> interrupt_writes;
  for (const sim::RegisterAccess& access : nic_->registers.log) {
    if (access.write && (access.offset == 0xC8 || access.offset == 0xD0 || access.offset == 0xD8)) {
      interrupt_writes.emplace_back(access.offset, access.value);
    }
  }
  ASSERT_EQ(interrupt_writes.size(), 3u);
  EXPECT_EQ(interrupt_writes[0], std::make_pair(0xD8u, std::uint64_t{0xFFFFFFFF}));
  EXPECT_EQ(interrupt_writes[1].first, 0xC8u);
  EXPECT_EQ(interrupt_writes[1].second & 0x4, 0u) << "no link-change interrupt raised by the workaround";
  EXPECT_EQ(interrupt_writes[2], std::make_pair(0xD0u, std::uint64_t{0x9D}));
}

// ---- TBI compatibility ----------------------------------------------------------------------
TEST_F(Plimsby, StoreBadPacketsFollowsTheLinkSpeedUnderTbiCompatibility) {
  OpenCopper();
  lan1g_set_tbi_compatibility_plimsby(hw_, true);
  ASSERT_EQ(lan1g_setup_link(hw_), LAN1G_SUCCESS);
  machine_.clock.AdvanceTo(machine_.clock.Now() + 10 * sim::kMillisecond);
  ASSERT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
  EXPECT_TRUE(lan1g_tbi_sbp_enabled_plimsby(hw_));
  EXPECT_EQ(Register(lan1g_test::kReceiveControl) & 0x4, 0x4u);

  // The partner drops to 100 Mb/s.
  sim::CopperPartner slower;
  slower.ability = sim::kAbility100Full | sim::kAbility100Half;
  nic_->phy()->SetPartner(slower);
  machine_.clock.AdvanceTo(machine_.clock.Now() + 10 * sim::kMillisecond);
  hw_->mac.get_link_status = true;
  ASSERT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
  EXPECT_FALSE(lan1g_tbi_sbp_enabled_plimsby(hw_));
  EXPECT_EQ(Register(lan1g_test::kReceiveControl) & 0x4, 0u);

  // Without compatibility nothing follows the speed; a reset turns it off too.
  lan1g_set_tbi_sbp_plimsby(hw_, true);
  EXPECT_TRUE(lan1g_tbi_sbp_enabled_plimsby(hw_));
  ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
  EXPECT_FALSE(lan1g_tbi_sbp_enabled_plimsby(hw_));
  lan1g_set_tbi_compatibility_plimsby(hw_, false);
  lan1g_set_tbi_sbp_plimsby(hw_, true);
  EXPECT_FALSE(lan1g_tbi_sbp_enabled_plimsby(hw_)) << "store-bad-packets needs compatibility";
}

TEST_F(Plimsby, TbiAndPhyInitSwitchesBelongToThePlimsbyAlone) {
  OpenCopper(kCobbetCopper);
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  TakeTrace();
  lan1g_set_tbi_compatibility_plimsby(hw_, true);
  EXPECT_FALSE(lan1g_tbi_compatibility_enabled_plimsby(hw_));
  lan1g_set_tbi_sbp_plimsby(hw_, true);
  EXPECT_FALSE(lan1g_tbi_sbp_enabled_plimsby(hw_));
  lan1g_disable_init_phy_plimsby(hw_, true);
  EXPECT_FALSE(lan1g_init_phy_disabled_plimsby(hw_));
  const std::string text = " TBI compatibility workaround for Plimsby only.\n";
  EXPECT_EQ(TakeTrace(), (Lines{"00000040 lan1g_set_tbi_compatibility_plimsby:" + text,
                                "00000040 lan1g_tbi_compatibility_enabled_plimsby:" + text,
                                "00000040 lan1g_set_tbi_sbp_plimsby:" + text,
                                "00000040 lan1g_tbi_sbp_enabled_plimsby:" + text}));
}

TEST_F(Plimsby, PhyResetAtOpenCanBeSkipped) {
  OpenCopper();
  lan1g_disable_init_phy_plimsby(hw_, true);
  EXPECT_TRUE(lan1g_init_phy_disabled_plimsby(hw_));
  const std::uint32_t resets = nic_->phy_resets;
  ASSERT_EQ(lan1g_init_phy_params(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(nic_->phy_resets, resets);
}

// One frame at a time through the correction, from counters that hold 5
// each; maximum frame size 1518.
TEST(PlimsbyTbiStatistics, ACrcErrorOneByteLongBecomesAGoodFrame) {
  using Stats = lan1g_tbi_stats;
  struct Case {
    const char* name;
    std::uint32_t frame_len;
    std::uint8_t first_byte;
    std::uint8_t second_byte;
    bool store_bad_packets;
    Stats expected;
  };
  const Stats five = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  const Case cases[] = {
      {"unicast 100 bytes", 101, 0x00, 0x1B, true, {4, 6, 105, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
      {"broadcast 64 bytes", 65, 0xFF, 0xFF, true, {4, 6, 69, 6, 5, 5, 6, 4, 5, 5, 5, 5}},
      {"multicast 127 bytes", 128, 0x01, 0x00, true, {4, 6, 132, 5, 6, 5, 5, 6, 4, 5, 5, 5}},
      {"255 bytes", 256, 0x00, 0x00, true, {4, 6, 260, 5, 5, 5, 5, 5, 6, 4, 5, 5}},
      {"511 bytes", 512, 0x00, 0x00, true, {4, 6, 516, 5, 5, 5, 5, 5, 5, 6, 4, 5}},
      {"1023 bytes", 1024, 0x00, 0x00, true, {4, 6, 1028, 5, 5, 5, 5, 5, 5, 5, 6, 4}},
      {"the maximum frame", 1519, 0x00, 0x00, true, {4, 6, 1523, 5, 5, 4, 5, 5, 5, 5, 5, 5}},
      {"1522 bytes", 1523, 0x00, 0x00, true, {4, 6, 1527, 5, 5, 5, 5, 5, 5, 5, 5, 6}},
      {"no frame at all", 0, 0xFF, 0xFF, true, five},
      {"store-bad-packets off", 101, 0x00, 0x00, false, five},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lan1g_hw hw{};
    hw.mac.type = lan1g_plimsby;
    hw.chip_spec.plimsby.tbi_flags = LAN1G_TBI_COMPAT_ENABLED | (c.store_bad_packets ? LAN1G_TBI_SBP_ENABLED : 0);
    Stats stats = five;
    const std::uint8_t destination[6] = {c.first_byte, c.second_byte, 0, 0, 0, 1};
    lan1g_tbi_adjust_stats_plimsby(&hw, &stats, c.frame_len, destination, 1518);
    const std::uint64_t* got = &stats.crc_errors;
    const std::uint64_t* want = &c.expected.crc_errors;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(got[i], want[i]) << "counter " << i;
  }
}

TEST(PlimsbyTbiStatistics, CountersAtZeroStayAtZero) {
  lan1g_hw hw{};
  hw.mac.type = lan1g_plimsby;
  hw.chip_spec.plimsby.tbi_flags = LAN1G_TBI_COMPAT_ENABLED | LAN1G_TBI_SBP_ENABLED;
  lan1g_tbi_stats stats{};
  const std::uint8_t destination[6] = {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D};
  lan1g_tbi_adjust_stats_plimsby(&hw, &stats, 65, destination, 64);
  EXPECT_EQ(stats.crc_errors, 0u);
  EXPECT_EQ(stats.oversize_received, 0u);
  EXPECT_EQ(stats.rx_size_65_127, 0u);
  EXPECT_EQ(stats.rx_size_64, 1u);
  EXPECT_EQ(stats.good_packets_received, 1u);
  EXPECT_EQ(stats.good_octets_received, 64u);
}

// ---- fiber ------------------------------------------------------------------------------------
TEST_F(Plimsby, FiberWithoutConfigWordsIsForcedAtTheSecondCheckAndFreedByThem) {
  Fit(kPlimsbyFiber);
  nic_->partner.config_words = false;
  nic_->Apply();
  Open();
  hw_->mac.txcw = 0x800001A0;
  hw_->fc.current_mode = lan1g_fc_full;
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  TakeTrace();

  EXPECT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
  EXPECT_TRUE(hw_->mac.autoneg_failed);
  EXPECT_EQ(Register(sim::lan1g::kControl) & 0x41, 0u) << "one check of grace";
  EXPECT_TRUE(TakeTrace().empty());

  EXPECT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Register(sim::lan1g::kTransmitConfigWord), 0x000001A0u);
  EXPECT_EQ(Register(sim::lan1g::kControl) & 0x41, 0x41u);
  EXPECT_EQ(TakeTrace().front(),
            "00000040 lan1g_check_for_fiber_link_plimsby: NOT RXing /C/, disable AutoNeg and force link.\n");

  nic_->partner.config_words = true;
  nic_->Apply();
  EXPECT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Register(sim::lan1g::kTransmitConfigWord), 0x800001A0u);
  EXPECT_EQ(Register(sim::lan1g::kControl) & 0x40, 0u);
  EXPECT_TRUE(hw_->mac.serdes_has_link);
  EXPECT_EQ(TakeTrace(),
            (Lines{"00000040 lan1g_check_for_fiber_link_plimsby: RXing /C/, enable AutoNeg and stop forcing link.\n"}));
}

TEST_F(Plimsby, FiberLinksByAutonegotiationAndStaysDownWithoutSignal) {
  for (const bool signal : {true, false}) {
    SCOPED_TRACE(signal ? "signal" : "no signal");
    Fit(kCobbetFiber);
    nic_->partner.signal = signal;
    nic_->Apply();
    Open();
    ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    TakeTrace();
    ASSERT_EQ(lan1g_init_hw(hw_), LAN1G_SUCCESS);
    EXPECT_EQ((Register(kStatus) & 0x2) != 0, signal);
    const Lines trace = TakeTrace();
    const std::string wanted = signal ? "00000040 lan1g_poll_fiber_serdes_link_generic: Valid Link Found\n"
                                      : "00000040 lan1g_setup_fiber_link_plimsby: No signal detected\n";
    EXPECT_NE(std::find(trace.begin(), trace.end(), wanted), trace.end());
  }
}

// ---- VLAN words and LEDs ------------------------------------------------------------------------
TEST_F(Plimsby, CobbetOddVlanWordPutsTheEvenOneBack) {
  struct Case {
    std::uint16_t device_id;
    std::vector<std::pair<std::uint32_t, bool>> accesses;  // offset, write
  };
  const Case cases[] = {
      {kCobbetFiber,
       {{sim::lan1g::kVlanTable + 8, false},
        {sim::lan1g::kVlanTable + 12, true},
        {kStatus, false},
        {sim::lan1g::kVlanTable + 8, true},
        {kStatus, false}}},
      {kPlimsbyFiber, {{sim::lan1g::kVlanTable + 12, true}, {kStatus, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    Fit(c.device_id);
    Open();
    nic_->registers.Set(sim::lan1g::kVlanTable + 8, 0x0000AAAA);
    nic_->registers.log.clear();
    lan1g_write_vfta(hw_, 3, 0x55550000);
    std::vector<std::pair<std::uint32_t, bool>> accesses;
    for (const sim::RegisterAccess& access : nic_->registers.log) accesses.emplace_back(access.offset, access.write);
    EXPECT_EQ(accesses, c.accesses);
    EXPECT_EQ(Register(sim::lan1g::kVlanTable + 12), 0x55550000u);
    EXPECT_EQ(Register(sim::lan1g::kVlanTable + 8), 0x0000AAAAu);
  }
}

TEST_F(Plimsby, LedPolarityIsReversedOnTheCopperCobbetOnly) {
  struct Case {
    std::uint16_t device_id;
    std::uint32_t on;
    std::uint32_t off;
  };
  const Case cases[] = {
      {kCobbetCopper, 0x00400000, 0x00440000},
      {kCobbetFiber, 0x00440000, 0x00400000},
      {kPlimsbyFiber, 0x00440000, 0x00400000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    Fit(c.device_id);
    if (c.device_id == kCobbetCopper) FitPhy(kCobbetPhy);
    Open();
    EXPECT_EQ(lan1g_led_on(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(Register(sim::lan1g::kControl) & 0x00440000, c.on);
    EXPECT_EQ(lan1g_led_off(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(Register(sim::lan1g::kControl) & 0x00440000, c.off);
  }
}

}  // namespace
