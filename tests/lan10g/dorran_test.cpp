// The dorran operation set: its slots, PHY set-up, start with relaxed
// ordering and the completion time-out, media, link capabilities, link
// start, check and set-up (MAC, nl PHY, copper), flow control, physical
// layers, LAN ID and the packet-buffer split.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_phy.h"
#include "shared/lan10g/lan10g_polls.h"
#include "shared/lan10g/lan10g_sfp.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kAn = LAN10G_AUTOC_LMS_KX4_KX_KR, kAn1g = LAN10G_AUTOC_LMS_KX4_KX_KR_1G_AN;
constexpr std::uint32_t k10g = LAN10G_AUTOC_KX4_SUPP, k1g = LAN10G_AUTOC_KX_SUPP;
constexpr std::uint32_t kLinksUp10g = LAN10G_LINKS_UP | LAN10G_LINKS_SPEED_10G_DORRAN;
const std::uint32_t kNlStatus = DorranPhyAt(1, LAN10G_NL_LINK_STATUS), kNlFault = DorranPhyAt(1, LAN10G_NL_LINK_FAULT);
const std::uint32_t kCopperAnStatus = PhyAt(LAN10G_MDIO_AUTO_NEG_DEV, LAN10G_MDIO_AUTO_NEG_STATUS);

class Dorran : public DorranChipTest {
 protected:
  // Register writes to offsets in [from, to).
  Lines WritesIn(std::uint32_t from, std::uint32_t to) const {
    Lines lines;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (a.write && a.offset >= from && a.offset < to) lines.push_back(Write(a.offset, static_cast<std::uint32_t>(a.value)));
    }
    return lines;
  }
  // The trace lines the function printed with the diagnostic mask.
  Lines DiagLines() const {
    Lines lines;
    for (const std::string& line : Trace()) {
      if (line.rfind("00000040 ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
};

// ---- operation set --------------------------------------------------------------------------

TEST_F(Dorran, FillerSetsTheGenerationsSlotsAndSizes) {
  UseDorran(kDorranBackplane);
  const lan10g_mac_ops& mac = hw_.mac.ops;
  EXPECT_EQ(hw_.phy.ops.init_phy_ops, lan10g_init_phy_ops_dorran);
  EXPECT_EQ(mac.start_hw, lan10g_start_hw_dorran);
  EXPECT_EQ(mac.enable_relaxed_ordering, lan10g_enable_relaxed_ordering_dorran);
  EXPECT_EQ(mac.get_media_type, lan10g_get_media_type_dorran);
  EXPECT_EQ(mac.get_supported_physical_layer, lan10g_get_supported_physical_layer_dorran);
  EXPECT_EQ(mac.set_lan_id, lan10g_set_lan_id_multi_port_pcie_dorran);
  EXPECT_EQ(mac.fc_enable, lan10g_fc_enable_dorran);
  EXPECT_EQ(mac.check_link, lan10g_check_mac_link_dorran);
  EXPECT_EQ(mac.setup_link, lan10g_setup_mac_link_dorran);
  EXPECT_EQ(mac.get_link_capabilities, lan10g_get_link_capabilities_dorran);
  EXPECT_EQ(mac.setup_packet_buffers, lan10g_setup_packet_buffers_dorran);
  EXPECT_EQ(mac.init_hw, lan10g_init_hw_generic);
  EXPECT_EQ(mac.set_vlvf, nullptr);
  EXPECT_EQ(mac.flap_tx_laser, nullptr);
  EXPECT_EQ(mac.set_fw_drv_ver, nullptr);
  EXPECT_EQ(mac.get_rx_up2tc_map, nullptr);
  EXPECT_EQ(hw_.mac.rar_count, 16u);
  EXPECT_EQ(hw_.mac.rx_buffer_kb, 512u);
  EXPECT_EQ(hw_.mac.mc_table_size, 128u);
  EXPECT_EQ(hw_.mac.vlan_table_size, 128u);
}

// ---- PHY set-up -----------------------------------------------------------------------------

// A module list at 0x100 with one script, for the short-reach module, at 0x200.
void PutScript(std::map<std::uint32_t, std::uint16_t>& words) {
  words[LAN10G_PHY_INIT_OFFSET_NL] = 0x100;
  words[0x101] = lan10g_module_sr;
  words[0x102] = 0x200;
  words[0x103] = 0xFFFF;
  for (const auto& [at, word] : {std::pair{0x201u, 0x1001}, {0x202u, 0xC000}, {0x203u, 0x1234}, {0x204u, 0xFFFF}}) {
    words[at] = static_cast<std::uint16_t>(word);
  }
}

TEST_F(Dorran, PhySetUpPicksTheSlotsOfItsPhyAndRunsTheNlScript) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.nl_reset = 2;
  const sim::RegisterChange stays_in_reset[] = {{.trigger = PhyAt(LAN10G_MDIO_PHY_XS_DEV, 0),
                                                 .trigger_bits = 0x8000,
                                                 .target = PhyAt(LAN10G_MDIO_PHY_XS_DEV, 0),
                                                 .bits = 0x8000,
                                                 .after_us = 10'000'000}};
  using Setup = std::int32_t (*)(lan10g_hw*, std::uint32_t, bool);
  using Caps = std::int32_t (*)(lan10g_hw*, std::uint32_t*, bool*);
  const struct Case {
    const char* name;
    std::uint16_t id;
    std::int32_t phy_type;
    std::int32_t module_kind;
    bool script;
    std::span<const sim::RegisterChange> changes;
    std::int32_t status;
    Setup setup_link;
    Caps capabilities;
    bool tnx;
    bool script_ran;
  } kCases[] = {
      {"backplane: the MAC's link", kDorranBackplane, lan10g_phy_generic, lan10g_module_unknown, false, {},
       LAN10G_SUCCESS, lan10g_setup_mac_link_dorran, lan10g_get_link_capabilities_dorran, false, false},
      {"tnx PHY: copper link and the tnx slots", kDorranCopper, lan10g_phy_tn, lan10g_module_unknown, false, {},
       LAN10G_SUCCESS, lan10g_setup_copper_link_dorran, lan10g_get_copper_link_capabilities_generic, true, false},
      {"nl PHY with a scripted module: reset and script", kDorranFiber, lan10g_phy_nl, lan10g_module_sr, true, {},
       LAN10G_SUCCESS, lan10g_setup_mac_link_dorran, lan10g_get_link_capabilities_dorran, false, true},
      {"nl PHY, module not identified", kDorranFiber, lan10g_phy_nl, lan10g_module_unknown, true, {},
       LAN10G_ERR_SFP_NOT_SUPPORTED, lan10g_setup_mac_link_dorran, lan10g_get_link_capabilities_dorran, false, false},
      {"nl PHY, module without a script", kDorranFiber, lan10g_phy_nl, lan10g_module_lr, true, {},
       LAN10G_ERR_SFP_NOT_SUPPORTED, lan10g_setup_mac_link_dorran, lan10g_get_link_capabilities_dorran, false, false},
      {"nl PHY that stays in reset", kDorranFiber, lan10g_phy_nl, lan10g_module_sr, true, stays_in_reset,
       LAN10G_ERR_PHY, lan10g_setup_mac_link_dorran, lan10g_get_link_capabilities_dorran, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDorran(c.id, c.phy_type, c.changes);
    if (c.script) PutScript(words_);
    hw_.phy.module_kind = c.module_kind;
    EXPECT_EQ(lan10g_init_phy_ops_dorran(&hw_), c.status);
    EXPECT_EQ(hw_.mac.ops.setup_link, c.setup_link);
    EXPECT_EQ(hw_.mac.ops.get_link_capabilities, c.capabilities);
    EXPECT_EQ(hw_.phy.ops.check_phy_link, c.tnx ? lan10g_check_phy_link_tnx : nullptr);
    EXPECT_EQ(hw_.phy.ops.setup_phy_link, c.tnx ? lan10g_setup_phy_link_tnx : lan10g_setup_phy_link_generic);
    EXPECT_EQ(hw_.phy.ops.get_phy_firmware_version,
              c.tnx ? lan10g_get_phy_firmware_version_tnx : lan10g_get_phy_firmware_version_generic);
    EXPECT_EQ(hw_.phy.ops.reset_phy == lan10g_reset_phy_nl, c.phy_type == lan10g_phy_nl);
    const Lines script_write = {Write(PhyAt(1, 0xC000), 0x1234)};
    EXPECT_EQ(WritesIn(PhyAt(1, 0xC000), PhyAt(1, 0xC000) + 4), c.script_ran ? script_write : Lines{});
  }
}

// ---- start, relaxed ordering, completion time-out ---------------------------------------------

TEST_F(Dorran, StartTurnsRelaxedOrderingOffOnTheFirstSixteenQueuesAndSetsTheTimeout) {
  for (const bool start_fails : {false, true}) {
    SCOPED_TRACE(start_fails ? "the generic start fails" : "the generic start works");
    UseDorran(kDorranBackplane);
    hw_.mac.tx_queue_count = 20;
    hw_.mac.rx_queue_count = 20;
    // Receive pause alone is refused in strict mode: the generic start fails.
    hw_.fc.ieee_strict = start_fails ? 1 : 0;
    hw_.fc.mode_wanted = start_fails ? lan10g_fc_rx_pause : lan10g_fc_none;
    Mac().Set(LAN10G_DCA_TXCTRL_DORRAN(1), 0xFFFFFFFF);
    Mac().Set(LAN10G_DCA_RXCTRL(1), 0xFFFFFFFF);
    EXPECT_EQ(lan10g_start_hw(&hw_), start_fails ? LAN10G_ERR_INVALID_LINK_SETTINGS : LAN10G_SUCCESS);
    Lines tx;
    Lines rx;
    for (std::uint32_t q = 0; q < 16; ++q) {
      tx.push_back(Write(LAN10G_DCA_TXCTRL_DORRAN(q), q == 1 ? 0xFFFFF7FF : 0));
      rx.push_back(Write(LAN10G_DCA_RXCTRL(q), q == 1 ? 0xFFFF5FFF : 0));
    }
    EXPECT_EQ(WritesIn(0x7200, 0x7300), tx);
    EXPECT_EQ(WritesIn(0x2200, 0x2300), rx);
    EXPECT_EQ(AccessesOf(LAN10G_GCR), start_fails ? 0u : 2u);
  }

  UseDorran(kDorranBackplane);
  hw_.mac.tx_queue_count = 3;
  lan10g_enable_relaxed_ordering(&hw_);
  EXPECT_EQ(WritesIn(0x7200, 0x7300), (Lines{Write(0x7200, 0x800), Write(0x7204, 0x800), Write(0x7208, 0x800)}));
  EXPECT_EQ(WritesIn(0x2200, 0x2300), (Lines{Write(0x2200, 0xA000), Write(0x2204, 0xA000)}));
}

TEST_F(Dorran, CompletionTimeoutIsSetOnlyWhenNoRangeIsChosen) {
  const struct Case {
    const char* name;
    std::uint32_t gcr;
    std::uint32_t gcr_written;
    std::uint16_t control2_after;
  } kCases[] = {
      {"no range: 10 ms in the register", 0x00000000, 0x00001000, 0x0000},
      {"no range, second version: configuration space", 0x00040000, 0x00040000, 0x0005},
      {"a range chosen: kept, resend off", 0x00012000, 0x00002000, 0x0000},
      {"second version, resend on", 0x00050000, 0x00040000, 0x0005},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDorran(kDorranBackplane);
    Function().Set(LAN10G_PCI_DEVICE_CONTROL2, 0x0010, 2);
    Mac().Set(LAN10G_GCR, c.gcr);
    lan10g_set_pcie_completion_timeout_dorran(&hw_);
    EXPECT_EQ(WritesBut(), (Lines{Write(LAN10G_GCR, c.gcr_written)}));
    EXPECT_EQ(Function().Get(LAN10G_PCI_DEVICE_CONTROL2, 2), 0x0010u | c.control2_after);
  }
}

// ---- media, capabilities, layers --------------------------------------------------------------

TEST_F(Dorran, MediaFollowTheCopperPhyElseTheId) {
  for (const lan10g_device_id_entry& entry : lan10g_device_ids) {
    if (entry.type != lan10g_mac_dorran) continue;
    UseDorran(entry.device_id);
    EXPECT_EQ(lan10g_get_media_type(&hw_), entry.media) << std::hex << entry.device_id;
  }
  for (const std::int32_t copper : {lan10g_phy_tn, lan10g_phy_cu_unknown}) {
    UseDorran(kDorranBackplane, copper);
    EXPECT_EQ(lan10g_get_media_type(&hw_), lan10g_media_copper);
  }
  UseDorran(kDorranBackplane);
  hw_.device_id = 0x5200;  // another generation's ID
  EXPECT_EQ(lan10g_get_media_type_dorran(&hw_), lan10g_media_unknown);
}

TEST_F(Dorran, CapabilitiesFollowTheLinkMode) {
  const struct Case {
    std::uint32_t autoc;
    std::int32_t status;
    std::uint32_t speed;
    bool autoneg;
  } kCases[] = {
      {0x0000, LAN10G_SUCCESS, 0x20, false},
      {0x2000, LAN10G_SUCCESS, 0x80, false},
      {0x4000, LAN10G_SUCCESS, 0x20, true},
      {kAn | k10g, LAN10G_SUCCESS, 0x80, true},
      {kAn1g | k10g | k1g, LAN10G_SUCCESS, 0xA0, true},
      {kAn1g, LAN10G_SUCCESS, 0, true},
      {0x6000, LAN10G_ERR_LINK_SETUP, 0xFF, false},
      {0xE000, LAN10G_ERR_LINK_SETUP, 0xFF, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.autoc);
    UseDorran(kDorranBackplane);
    Mac().Set(LAN10G_AUTOC, c.autoc);
    std::uint32_t speed = 0xFF;
    bool autoneg = false;
    EXPECT_EQ(lan10g_get_link_capabilities(&hw_, &speed, &autoneg), c.status);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(autoneg, c.autoneg);
  }
  // After the first reset the mode it saw decides.
  UseDorran(kDorranBackplane);
  Mac().Set(LAN10G_AUTOC, 0x2000);
  hw_.mac.link_config_saved = 1;
  hw_.mac.stored_autoc = 0x4000;
  std::uint32_t speed = 0;
  bool autoneg = false;
  ASSERT_EQ(lan10g_get_link_capabilities(&hw_, &speed, &autoneg), LAN10G_SUCCESS);
  EXPECT_EQ(speed, 0x20u);
  EXPECT_TRUE(autoneg);
  EXPECT_EQ(AccessesOf(LAN10G_AUTOC), 0u);
}

TEST_F(Dorran, PhysicalLayersByPhyModeModuleAndId) {
  const struct Case {
    const char* name;
    std::uint16_t id;
    std::int32_t phy_type;
    std::uint32_t autoc;
    std::int32_t module_kind;  // what identification leaves (nl PHY)
    std::uint16_t ext_ability;
    std::uint32_t layers;
  } kCases[] = {
      {"1 Gb/s, KX", kDorranBackplane, lan10g_phy_generic, 0x0200, 0, 0, 0x200},
      {"1 Gb/s, BX", kDorranBackplane, lan10g_phy_generic, 0x4000, 0, 0, 0x400},
      {"10 Gb/s CX4", kDorranBackplane, lan10g_phy_generic, 0x2100, 0, 0, 0x100},
      {"10 Gb/s KX4", kDorranBackplane, lan10g_phy_generic, 0x2080, 0, 0, 0x80},
      {"10 Gb/s, neither", kDorranBackplane, lan10g_phy_generic, 0x2180, 0, 0, 0},
      {"negotiated, both", kDorranBackplane, lan10g_phy_generic, kAn1g | k10g | k1g, 0, 0, 0x280},
      {"negotiated, 1 Gb/s", kDorranBackplane, lan10g_phy_generic, kAn | k1g, 0, 0, 0x200},
      {"no mode", kDorranBackplane, lan10g_phy_generic, 0x6000, 0, 0, 0},
      {"copper PHY: its abilities", kDorranCopper, lan10g_phy_tn, 0x2080, 0, 0x00A4, 0x7},
      {"unknown copper PHY, 1000BASE-T only", kDorranCopper, lan10g_phy_cu_unknown, 0, 0, 0x0020, 0x2},
      {"nl PHY, direct-attach cable", kDorranFiber, lan10g_phy_nl, 0x2080, lan10g_module_da_cu, 0, 0x8},
      {"nl PHY, SR", kDorranFiber, lan10g_phy_nl, 0x2080, lan10g_module_sr, 0, 0x40},
      {"nl PHY, LR", kDorranFiber, lan10g_phy_nl, 0x2080, lan10g_module_lr, 0, 0x10},
      {"nl PHY, no module", kDorranFiber, lan10g_phy_nl, 0x2080, lan10g_module_not_present, 0, 0},
      {"ID forces SR", 0x5102, lan10g_phy_generic, 0x2080, 0, 0, 0x40},
      {"another ID forces SR", 0x5103, lan10g_phy_generic, 0x4000, 0, 0, 0x40},
      {"ID forces SR over the module", 0x5104, lan10g_phy_nl, 0x2080, lan10g_module_lr, 0, 0x40},
      {"ID forces the cable", 0x5105, lan10g_phy_generic, 0x0000, 0, 0, 0x8},
      {"ID forces LR", 0x5106, lan10g_phy_generic, 0x0000, 0, 0, 0x10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDorran(c.id, c.phy_type);
    Mac().Set(LAN10G_AUTOC, c.autoc);
    Mac().Set(PhyAt(1, LAN10G_MDIO_PMA_EXT_ABILITY), c.ext_ability);
    // Identification of the module is the SFP code's: here it leaves the kind.
    static std::int32_t kind;
    kind = c.module_kind;
    hw_.phy.ops.identify_module = [](lan10g_hw* hw) {
      hw->phy.module_kind = kind;
      return LAN10G_SUCCESS;
    };
    hw_.phy.module_kind = lan10g_module_unknown;
    EXPECT_EQ(lan10g_get_supported_physical_layer(&hw_), c.layers);
  }
}

// ---- link start, check, set-up ----------------------------------------------------------------

TEST_F(Dorran, LinkStartRestartsNegotiationAndWaitsOnlyInANegotiatingMode) {
  const std::string kNotComplete = "00000040 lan10g_start_mac_link_dorran: Autonegotiation did not complete.\n";
  const sim::RegisterChange completes[] = {{.trigger = LAN10G_AUTOC,
                                            .trigger_bits = LAN10G_AUTOC_AN_RESTART,
                                            .target = LAN10G_LINKS,
                                            .bits = LAN10G_LINKS_KX_AN_COMPLETE,
                                            .set = true,
                                            .after_us = 250'000}};
  const struct Case {
    const char* name;
    std::uint32_t autoc;
    bool wait;
    std::span<const sim::RegisterChange> changes;
    std::int32_t status;
    std::uint64_t elapsed_ms;
    Lines trace;
  } kCases[] = {
      {"negotiation completes on the fourth read", kAn, true, completes, LAN10G_SUCCESS, 350, {}},
      {"negotiation never completes", kAn1g, true, {}, LAN10G_ERR_AUTONEG_NOT_COMPLETE, 4550, {kNotComplete}},
      {"not waiting", kAn, false, {}, LAN10G_SUCCESS, 50, {}},
      {"a mode without negotiation", 0x2000, true, {}, LAN10G_SUCCESS, 50, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDorran(kDorranBackplane, lan10g_phy_generic, c.changes);
    Mac().Set(LAN10G_AUTOC, c.autoc);
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    EXPECT_EQ(lan10g_start_mac_link_dorran(&hw_, c.wait), c.status);
    EXPECT_EQ(ElapsedUs() / 1000, c.elapsed_ms);
    EXPECT_EQ(WritesBut(), (Lines{Write(LAN10G_AUTOC, c.autoc | LAN10G_AUTOC_AN_RESTART)}));
    EXPECT_EQ(DiagLines(), c.trace);
  }
}

TEST_F(Dorran, LinkCheckAsksTheNlPhyFirstAndValidatesTheCopperPart) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.link_ready = 3;
  const std::string kNotReady = "00000040 lan10g_validate_link_ready: Link was indicated but link is down\n";
  // A late link comes 250 ms after the check starts.
  const sim::RegisterChange nl_up_late[] = {
      {.trigger = kNlFault, .target = kNlStatus, .bits = LAN10G_NL_LINK_UP, .set = true, .after_us = 250'000}};
  const sim::RegisterChange links_up_late[] = {
      {.trigger = LAN10G_LINKS, .target = LAN10G_LINKS, .bits = LAN10G_LINKS_UP, .set = true, .after_us = 250'000}};
  const struct Case {
    const char* name;
    std::uint16_t id;
    std::int32_t phy_type;
    std::uint16_t nl_status, nl_fault;
    std::uint32_t links;
    std::uint16_t copper_status;
    bool wait;
    std::span<const sim::RegisterChange> changes;
    bool up;
    std::uint32_t speed;  // 0x77: left as it was
    std::uint64_t elapsed_ms;
    Lines trace;
  } kCases[] = {
      {"MAC link up at 10 Gb/s", kDorranBackplane, lan10g_phy_generic, 0, 0, kLinksUp10g, 0, false, {}, true, 0x80, 0, {}},
      {"MAC link up at 1 Gb/s", kDorranBackplane, lan10g_phy_generic, 0, 0, LAN10G_LINKS_UP, 0, false, {}, true, 0x20, 0, {}},
      {"MAC link down: the speed still said", kDorranBackplane, lan10g_phy_generic, 0, 0, 0, 0, false, {}, false, 0x20, 0, {}},
      {"MAC link waited for", kDorranBackplane, lan10g_phy_generic, 0, 0, 0, 0, true, links_up_late, true, 0x20, 300, {}},
      {"MAC link never comes", kDorranBackplane, lan10g_phy_generic, 0, 0, 0, 0, true, {}, false, 0x20, 9000, {}},
      {"nl PHY up, MAC up", kDorranFiber, lan10g_phy_nl, 1, 0, kLinksUp10g, 0, false, {}, true, 0x80, 0, {}},
      {"nl PHY down: the speed untouched", kDorranFiber, lan10g_phy_nl, 0, 0, kLinksUp10g, 0, false, {}, false, 0x77, 0, {}},
      {"nl PHY faulted", kDorranFiber, lan10g_phy_nl, 1, 1, kLinksUp10g, 0, false, {}, false, 0x77, 0, {}},
      {"nl PHY waited for", kDorranFiber, lan10g_phy_nl, 0, 0, kLinksUp10g, 0, true, nl_up_late, true, 0x80, 300, {}},
      {"copper part, ready", kDorranLinkReady, lan10g_phy_tn, 0, 0, kLinksUp10g, 0x24, false, {}, true, 0x80, 0, {}},
      {"copper part, not ready: down", kDorranLinkReady, lan10g_phy_tn, 0, 0, kLinksUp10g, 0x04, false, {}, false, 0x80,
       300, {kNotReady}},
      {"other copper part: not asked", kDorranCopper, lan10g_phy_tn, 0, 0, kLinksUp10g, 0, false, {}, true, 0x80, 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDorran(c.id, c.phy_type, c.changes);
    Mac().Set(kNlStatus, c.nl_status);
    Mac().Set(kNlFault, c.nl_fault);
    Mac().Set(LAN10G_LINKS, c.links);
    Mac().Set(kCopperAnStatus, c.copper_status);
    ClearTrace();
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    std::uint32_t speed = 0x77;
    bool up = !c.up;
    ASSERT_EQ(lan10g_check_link(&hw_, &speed, &up, c.wait), LAN10G_SUCCESS);
    EXPECT_EQ(up, c.up);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(ElapsedUs() / 1000, c.elapsed_ms);
    EXPECT_EQ(DiagLines(), c.trace);
  }
}

TEST_F(Dorran, NlLinkReadsItsLatchedStatusTwice) {
  UseDorran(kDorranFiber, lan10g_phy_nl);
  Mac().Set(kNlStatus, 1);
  Mac().Set(LAN10G_LINKS, kLinksUp10g);
  std::uint32_t speed = 0;
  bool up = false;
  ASSERT_EQ(lan10g_check_mac_link_dorran(&hw_, &speed, &up, false), LAN10G_SUCCESS);
  EXPECT_EQ(Accesses(), (Lines{Read(kNlStatus), Read(kNlStatus), Read(kNlFault), Read(LAN10G_LINKS)}));
}

TEST_F(Dorran, LinkSetUpOffersOnlyWhatTheModeCanAndRestarts) {
  const struct Case {
    const char* name;
    std::uint32_t autoc;
    std::uint32_t speed;
    std::int32_t status;
    Lines writes;
  } kCases[] = {
      {"10 Gb/s only of both", kAn1g | k10g | k1g, 0x80, LAN10G_SUCCESS,
       {Write(LAN10G_AUTOC, kAn1g | k10g), Write(LAN10G_AUTOC, kAn1g | k10g | LAN10G_AUTOC_AN_RESTART)}},
      {"both, already offered: only the restart", kAn1g | k10g | k1g, 0xA0, LAN10G_SUCCESS,
       {Write(LAN10G_AUTOC, kAn1g | k10g | k1g | LAN10G_AUTOC_AN_RESTART)}},
      {"a fixed mode is left as it is", 0x2000, 0xA0, LAN10G_SUCCESS, {Write(LAN10G_AUTOC, 0x3000)}},
      {"1 Gb/s on a 10 Gb/s-only port: nothing written", 0x2000, 0x20, LAN10G_ERR_LINK_SETUP, {}},
      {"a mode without capabilities: nothing written", 0x6000, 0xA0, LAN10G_ERR_LINK_SETUP, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDorran(kDorranBackplane);
    Mac().Set(LAN10G_AUTOC, c.autoc);
    EXPECT_EQ(lan10g_setup_link(&hw_, c.speed, false), c.status);
    EXPECT_EQ(WritesBut(), c.writes);
  }
}

TEST_F(Dorran, CopperLinkSetsUpThePhyThenRestartsTheMac) {
  UseDorran(kDorranCopper, lan10g_phy_tn);
  ASSERT_EQ(lan10g_init_phy_ops_dorran(&hw_), LAN10G_SUCCESS);
  static std::uint32_t asked;
  asked = 0;
  hw_.phy.ops.setup_phy_link_speed = [](lan10g_hw*, std::uint32_t speed, bool) {
    asked = speed;
    return LAN10G_ERR_LINK_SETUP;
  };
  Mac().Set(LAN10G_AUTOC, 0x2000);
  mac_->log.clear();
  EXPECT_EQ(lan10g_setup_link(&hw_, 0x20, false), LAN10G_ERR_LINK_SETUP) << "the PHY's answer";
  EXPECT_EQ(asked, 0x20u);
  EXPECT_EQ(WritesBut(), (Lines{Write(LAN10G_AUTOC, 0x3000)}));
}

// ---- flow control ---------------------------------------------------------------------------

struct FcCase {
  const char* name;
  std::uint32_t links;
  lan10g_fc_setting wanted;
  lan10g_fc_setting in_force_before;  // what the last resolution left
  std::uint32_t xon0, xoff0;
  std::uint16_t pause_quanta = 0x100;
  std::int32_t status = LAN10G_SUCCESS;
  lan10g_fc_setting in_force = lan10g_fc_none;
  std::uint32_t fctrl = 0;  // written, when the status is 0
  std::uint32_t fccfg = 0;
  Lines trace = {};
};

TEST_F(Dorran, FlowControlResolvesTheModeThenChecksTheMarksAndWritesItsRegisters) {
  const std::string kMarks = "00000040 lan10g_fc_enable_dorran: Invalid water mark configuration\n";
  const std::string kParam = "00000040 lan10g_fc_enable_dorran: Flow control param set incorrectly\n";
  const FcCase kCases[] = {
      {.name = "full at 10 Gb/s", .links = kLinksUp10g, .wanted = lan10g_fc_full, .in_force_before = lan10g_fc_none,
       .xon0 = 50, .xoff0 = 100, .in_force = lan10g_fc_full, .fctrl = 0xA000, .fccfg = 0x8},
      {.name = "full at 1 Gb/s: transmit pause only", .links = LAN10G_LINKS_UP, .wanted = lan10g_fc_full,
       .in_force_before = lan10g_fc_none, .xon0 = 50, .xoff0 = 100, .in_force = lan10g_fc_tx_pause, .fctrl = 0x2000,
       .fccfg = 0x8},
      {.name = "receive pause at 1 Gb/s: none", .links = LAN10G_LINKS_UP, .wanted = lan10g_fc_rx_pause,
       .in_force_before = lan10g_fc_none, .xon0 = 0, .xoff0 = 0, .in_force = lan10g_fc_none, .fctrl = 0x2000},
      {.name = "receive pause with the link down", .links = 0, .wanted = lan10g_fc_rx_pause,
       .in_force_before = lan10g_fc_full, .xon0 = 100, .xoff0 = 100, .in_force = lan10g_fc_rx_pause, .fctrl = 0xA000},
      {.name = "marks 100/100 with transmit pause", .links = 0, .wanted = lan10g_fc_tx_pause,
       .in_force_before = lan10g_fc_tx_pause, .xon0 = 100, .xoff0 = 100, .status = LAN10G_ERR_INVALID_LINK_SETTINGS,
       .in_force = lan10g_fc_tx_pause, .trace = {kMarks}},
      {.name = "marks checked against the resolved mode, not the last one", .links = 0, .wanted = lan10g_fc_full,
       .in_force_before = lan10g_fc_none, .xon0 = 0, .xoff0 = 100, .status = LAN10G_ERR_INVALID_LINK_SETTINGS,
       .in_force = lan10g_fc_full, .trace = {kMarks}},
      {.name = "no pause time", .links = 0, .wanted = lan10g_fc_full, .in_force_before = lan10g_fc_none, .xon0 = 50,
       .xoff0 = 100, .pause_quanta = 0, .status = LAN10G_ERR_INVALID_LINK_SETTINGS, .in_force = lan10g_fc_none},
      {.name = "a mode of no kind", .links = 0, .wanted = lan10g_fc_default, .in_force_before = lan10g_fc_none,
       .xon0 = 0, .xoff0 = 0, .status = LAN10G_ERR_CONFIG, .in_force = lan10g_fc_default, .trace = {kParam}},
  };
  for (const FcCase& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDorran(kDorranBackplane);
    Mac().Set(LAN10G_LINKS, c.links);
    Mac().Set(LAN10G_FCTRL, 0xC000);  // both pause bits from before
    Mac().Set(LAN10G_FCCFG, 0x10);
    hw_.fc.fc_autoneg_off = 1;  // the wanted mode is the one in force
    hw_.fc.mode_wanted = c.wanted;
    hw_.fc.mode_in_force = c.in_force_before;
    hw_.fc.xon_kb[0] = c.xon0;
    hw_.fc.xoff_kb[0] = c.xoff0;
    hw_.fc.xon_kb[3] = 20;
    hw_.fc.xoff_kb[3] = 30;
    hw_.fc.pause_quanta = c.pause_quanta;
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    ClearTrace();
    EXPECT_EQ(lan10g_fc_enable(&hw_), c.status);
    EXPECT_EQ(hw_.fc.mode_in_force, c.in_force);
    Lines trace;
    for (const std::string& line : DiagLines()) {
      if (line.find("lan10g_fc_enable_dorran") != std::string::npos) trace.push_back(line);
    }
    EXPECT_EQ(trace, c.trace);
    if (c.status != LAN10G_SUCCESS) {
      EXPECT_EQ(WritesBut(), Lines{}) << "nothing written";
      continue;
    }
    const bool pause = (c.in_force & lan10g_fc_tx_pause) != 0;
    Lines expected = {Write(LAN10G_FCTRL, c.fctrl), Write(LAN10G_FCCFG, c.fccfg)};
    for (std::uint32_t i = 0; i < 8; ++i) {
      const std::uint32_t xon = i == 0 ? c.xon0 : i == 3 ? 20 : 0;
      const std::uint32_t xoff = i == 0 ? c.xoff0 : i == 3 ? 30 : 0;
      const bool marks = pause && xoff != 0;
      expected.push_back(Write(0x3220 + 8 * i, marks ? xon << 10 | 0x80000000 : 0));
      expected.push_back(Write(0x3260 + 8 * i, marks ? xoff << 10 | 0x80000000 : 0));
    }
    for (std::uint32_t i = 0; i < 4; ++i) expected.push_back(Write(0x3200 + 4 * i, 0x01000100));
    expected.push_back(Write(0x32A0, 0x80));
    EXPECT_EQ(WritesBut(), expected);
  }
}

// ---- LAN ID and packet buffers ----------------------------------------------------------------

TEST_F(Dorran, LanIdOfTheNvmBlockKeepsTheFunctionZero) {
  const struct Case {
    const char* name;
    std::uint16_t pointer;
    std::uint32_t word_at;
    std::uint16_t word;
    std::uint16_t function;
  } kCases[] = {
      {"bit 1 alone: function 0", 0x300, 0x305, 0x0002, 0},
      {"bit 1 with others above: function 0", 0x300, 0x305, 0xFFF6, 0},
      {"bit 0 set too: kept", 0x300, 0x305, 0x0003, 1},
      {"bit 3 set too: kept", 0x300, 0x305, 0x000A, 1},
      {"bit 1 clear: kept", 0x300, 0x305, 0x0000, 1},
      {"no block", 0x0000, 0x0005, 0x0002, 1},
      {"erased pointer", 0xFFFF, 0x0004, 0x0002, 1},
      {"a block past the end does not wrap to the start", 0xFFFE, 0x0003, 0x0002, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDorran(kDorranBackplane);  // status says function 1
    words_[LAN10G_DORRAN_LAN_ID_POINTER] = c.pointer;
    words_[c.word_at] = c.word;
    hw_.mac.ops.set_lan_id(&hw_);
    EXPECT_EQ(hw_.bus.function, c.function);
    EXPECT_EQ(hw_.bus.port_index, 1);
  }
}

TEST_F(Dorran, PacketBuffersSplitByStrategy) {
  const struct Case {
    const char* name;
    std::uint32_t buffers;
    std::uint32_t strategy;
    std::vector<std::uint32_t> rx;  // eight sizes; empty: nothing written
  } kCases[] = {
      {"weighted: 4 x 80 KB + 4 x 48 KB", 8, 1,
       {0x14000, 0x14000, 0x14000, 0x14000, 0xC000, 0xC000, 0xC000, 0xC000}},
      {"equal: 8 x 64 KB", 4, 0, std::vector<std::uint32_t>(8, 0x10000)},
      {"any other strategy: equal", 1, 7, std::vector<std::uint32_t>(8, 0x10000)},
      {"no buffers: nothing", 0, 1, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDorran(kDorranBackplane);
    hw_.mac.ops.setup_packet_buffers(&hw_, c.buffers, 100, c.strategy);
    Lines expected;
    for (std::uint32_t i = 0; i < c.rx.size(); ++i) expected.push_back(Write(LAN10G_RXPBSIZE(i), c.rx[i]));
    for (std::uint32_t i = 0; !c.rx.empty() && i < 8; ++i) expected.push_back(Write(LAN10G_TXPBSIZE(i), 0xA000));
    EXPECT_EQ(WritesBut(), expected);
  }
}

}  // namespace
}  // namespace lan10g_test
