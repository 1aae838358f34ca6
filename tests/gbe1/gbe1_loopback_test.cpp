// Link reset and the loopback modes of the gigabit module: clearing and
// link set-up, refused modes, MAC, transceiver and external loopback, and
// the link state that ends every reset.
#include <algorithm>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_i_loopback.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

HwlLinkSettings Settings(std::uint32_t mode, std::uint32_t forced = 0x20) {
  HwlLinkSettings settings{};
  settings.Size = sizeof(settings);
  settings.AutoNegEnabled = 1;
  settings.AutoNegAdvertisedSpeedDuplex = 0x2F;
  settings.ForcedSpeedDuplex = forced;
  settings.LoopbackMode = mode;
  return settings;
}

std::vector<PhyWrite> PhyWrites(const sim::Phy& phy) {
  std::vector<PhyWrite> writes;
  for (const sim::PhyAccess& access : phy.log()) {
    if (access.write && access.reg != 22) writes.push_back({access.page, access.reg, access.value});
  }
  return writes;
}

// The paged write slot, replaced where a test wants the paged writes alone
// (the paging has tests of its own); the slot gets only the adapter.
std::vector<PhyWrite>* gPagedWrites = nullptr;
HWL_STATUS RecordPagedWrite(HwlAdapter*, std::uint32_t page, std::uint32_t reg, std::uint16_t value) {
  gPagedWrites->push_back({static_cast<std::uint16_t>(page), static_cast<std::uint8_t>(reg), value});
  return HWL_SUCCESS;
}

class Gbe1Loopback : public Gbe1Test {
 protected:
  // A copper adapter of `code` with a cable to a partner (or none).
  sim::Phy& OpenCopper(std::uint32_t code, bool cable = true, std::uint32_t id = kPhyId) {
    Fit(DeviceIdOfCode(code));
    nic_->copper = true;
    sim::Phy& phy = FitPhy(id, cable ? std::optional<sim::CopperPartner>(sim::CopperPartner{}) : std::nullopt);
    phy.loopback_link_ns = 0;
    Open();
    return phy;
  }
  std::vector<std::uint32_t> MacWrites(std::uint32_t offset, std::size_t from) const {
    std::vector<std::uint32_t> values;
    std::size_t index = 0;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (index++ >= from && access.write && access.offset == offset) values.push_back(static_cast<std::uint32_t>(access.value));
    }
    return values;
  }
  void SetPhyLoopbackBit() {
    std::uint16_t control = 0;
    ASSERT_EQ(HwlReadPhyRegister16(adapter_, 0, &control), HWL_SUCCESS);
    ASSERT_EQ(HwlWritePhyRegister16(adapter_, 0, static_cast<std::uint16_t>(control | 0x4000)), HWL_SUCCESS);
  }
};

TEST_F(Gbe1Loopback, StoredSettingsClearEveryLoopbackAndSetTheLinkUp) {
  sim::Phy& phy = OpenCopper(8);
  SetPhyLoopbackBit();
  ASSERT_EQ(HwlWriteMacRegister32(adapter_, 0x100, Register(0x100) | 0xC0), HWL_SUCCESS);
  context_->loopback_mode = 3;
  adapter_->LinkSettings = Settings(0);
  const std::uint64_t resets = phy.counters().hardware_resets;
  const std::uint64_t restarts = phy.counters().autoneg_restarts;

  HwlLinkState state{};
  state.Size = sizeof(state);
  const HWL_STATUS status = HwlResetLink(adapter_, nullptr, &state);
  EXPECT_EQ(Register(0x100) & 0xC0, 0u);
  EXPECT_FALSE(phy.InLoopback());
  EXPECT_GT(phy.counters().hardware_resets, resets);
  EXPECT_GT(phy.counters().autoneg_restarts, restarts);  // link set-up ran
  EXPECT_EQ(context_->loopback_mode, 0u);
  EXPECT_EQ(adapter_->LinkSettings.LoopbackMode, 0u);
  EXPECT_EQ(state.LoopbackMode, 0u);
  EXPECT_EQ(status, state.LinkEstablished != 0 ? HWL_SUCCESS : status::kAdapterHasNoLink);
}

TEST_F(Gbe1Loopback, MarkerSkipsTheClearingAndNeverStays) {
  sim::Phy& phy = OpenCopper(8);
  SetPhyLoopbackBit();
  const std::uint64_t resets = phy.counters().hardware_resets;
  HwlLinkSettings settings = Settings(0xFFFF);
  HwlLinkState state{};
  state.Size = sizeof(state);
  EXPECT_EQ(HwlResetLink(adapter_, &settings, &state), HWL_SUCCESS);  // the loop holds the link
  EXPECT_EQ(phy.counters().hardware_resets, resets);
  EXPECT_EQ(settings.LoopbackMode, 0u);
  EXPECT_EQ(adapter_->LinkSettings.LoopbackMode, 0u);
  EXPECT_EQ(adapter_->LinkSettings.AutoNegAdvertisedSpeedDuplex, 0x2Fu);
}

TEST_F(Gbe1Loopback, InvalidModesAreRefusedAndTheStateStillReported) {
  OpenCopper(8);
  HwlLinkSettings normal = Settings(0);
  (void)HwlResetLink(adapter_, &normal, nullptr);
  HwlDelayMilliseconds(5000);  // negotiation
  for (const std::uint32_t mode : {5u, 7u, 0x100u}) {
    context_->loopback_mode = 1;
    HwlLinkSettings settings = Settings(mode);
    HwlLinkState state{};
    state.Size = sizeof(state);
    EXPECT_EQ(HwlResetLink(adapter_, &settings, &state), status::kAdapterHandleIsInvalid) << mode;
    EXPECT_EQ(settings.LoopbackMode, 0u);
    EXPECT_EQ(context_->loopback_mode, 0u);
    EXPECT_EQ(state.LinkEstablished, 1);
    EXPECT_EQ(state.LinkSpeedDuplex, 0x20u);
  }
}

TEST_F(Gbe1Loopback, NoLinkAfterAnyModeIsReported) {
  struct Case {
    std::uint32_t mode;
    std::uint32_t loopback_after;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{5, 0}}) {
    OpenCopper(8, false);
    HwlLinkSettings settings = Settings(c.mode);
    EXPECT_EQ(HwlResetLink(adapter_, &settings, nullptr), status::kAdapterHasNoLink) << c.mode;
    EXPECT_EQ(context_->loopback_mode, c.loopback_after);
    Close();
  }
}

TEST_F(Gbe1Loopback, MacLoopbackOnCopperWithoutLink) {
  OpenCopper(8, false);
  const std::size_t from = nic_->registers.log.size();
  HwlLinkSettings settings = Settings(1);
  HwlLinkState state{};
  state.Size = sizeof(state);
  (void)HwlResetLink(adapter_, &settings, &state);
  EXPECT_EQ(Register(0x100) & 0xC0, 0x40u);
  const std::vector<std::uint32_t> control = MacWrites(0x0, from);
  ASSERT_EQ(control.size(), 1u);
  EXPECT_EQ(control[0] & 0x1BC1, 0x1AC1u);  // 1000, forced, ILOS with the link down
  EXPECT_EQ(state.LoopbackMode, 1u);
  EXPECT_EQ(context_->loopback_mode, 1u);
}

TEST_F(Gbe1Loopback, PhyLoopbackAndBackToNormal) {
  sim::Phy& phy = OpenCopper(8);
  for (const auto& [forced, speed] : {std::pair{0x2u, 10}, std::pair{0x8u, 100}, std::pair{0x20u, 1000}}) {
    HwlLinkSettings settings = Settings(2, forced);
    HwlLinkState state{};
    state.Size = sizeof(state);
    EXPECT_EQ(HwlResetLink(adapter_, &settings, &state), HWL_SUCCESS) << speed;
    EXPECT_TRUE(phy.InLoopback());
    EXPECT_EQ(phy.Link().speed, speed);
    EXPECT_EQ(state.LoopbackMode, 2u);
  }
  HwlLinkSettings normal = Settings(0);
  (void)HwlResetLink(adapter_, &normal, nullptr);
  EXPECT_FALSE(phy.InLoopback());
  EXPECT_EQ(context_->loopback_mode, 0u);
  HwlDelayMilliseconds(5000);
  HwlLinkState state{};
  state.Size = sizeof(state);
  ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
  EXPECT_EQ(state.LinkEstablished, 1);
  EXPECT_EQ(state.LoopbackMode, 0u);
}

TEST_F(Gbe1Loopback, TransceiverLoopbackOnCopper) {
  // Codes 6 to 8 loop at the PHY instead and say so.
  sim::Phy& phy = OpenCopper(8);
  HwlLinkSettings settings = Settings(3);
  EXPECT_EQ(HwlResetLink(adapter_, &settings, nullptr), HWL_SUCCESS);
  EXPECT_EQ(settings.LoopbackMode, 2u);
  EXPECT_TRUE(phy.InLoopback());
  EXPECT_EQ(context_->loopback_mode, 2u);
  Close();

  // Any other copper MAC has no transceiver to loop.
  sim::Phy& other = OpenCopper(20);
  HwlLinkSettings normal = Settings(0);
  (void)HwlResetLink(adapter_, &normal, nullptr);
  HwlDelayMilliseconds(5000);
  settings = Settings(3);
  EXPECT_EQ(HwlResetLink(adapter_, &settings, nullptr), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(settings.LoopbackMode, 3u);
  EXPECT_FALSE(other.InLoopback());
  EXPECT_EQ(Register(0x100) & 0xC0, 0u);
}

TEST_F(Gbe1Loopback, SerdesScriptsSetTheTransceiverLoop) {
  struct Case {
    std::uint32_t code;
    std::uint32_t receive_loop;  // RCTL bits 6-7 afterwards
    bool transceiver;            // 0x24 written 0x410
  };
  for (const Case c : {Case{60, 0, true}, Case{62, 0xC0, true}, Case{64, 0xC0, true}, Case{8, 0xC0, false}}) {
    Fit(DeviceIdOfCode(c.code));
    Open();
    const std::size_t from = nic_->registers.log.size();
    EXPECT_TRUE(_HwlGbe1SetSerdesLoopback(adapter_));
    EXPECT_EQ(context_->loopback_mode, 3u);
    EXPECT_EQ(Register(0x100) & 0xC0, c.receive_loop) << c.code;
    EXPECT_EQ(MacWrites(0x24, from), (c.transceiver ? std::vector<std::uint32_t>{0x410} : std::vector<std::uint32_t>{}))
        << c.code;
    Close();
  }
}

// Without PCS link the later scripts force the PCS and set ILOS.
TEST_F(Gbe1Loopback, SerdesWithoutPcsLinkSetsIlos) {
  Fit(DeviceIdOfCode(64));
  Open();
  nic_->registers.Set(0x420C, 0);
  nic_->registers.Set(0x4208, 0x00010000);
  EXPECT_TRUE(_HwlGbe1SetSerdesLoopback(adapter_));
  EXPECT_EQ(Register(0x4208) & 0x1003F, 0x3Du);
  EXPECT_NE(Register(0x0) & 0x80, 0u);
}

TEST_F(Gbe1Loopback, ExternalLoopbackAtAnUnlistedSpeedMakesOnlyTheClosingWrites) {
  struct Case {
    std::uint32_t code;
    std::uint32_t id;
    std::vector<PhyWrite> paged;
  };
  const Case cases[] = {
      {8, kPhyId, {}},
      {67, LAN1G_PHY_ID_M88_DC0, {PhyWrite{6, 18, 8}}},
  };
  for (const Case& c : cases) {
    sim::Phy& phy = OpenCopper(c.code, true, c.id);
    std::vector<PhyWrite> paged;
    gPagedWrites = &paged;
    adapter_->Operations.WritePhyRegister16Ex = RecordPagedWrite;
    context_->loopback_mode = 1;
    phy.ClearLog();
    const std::size_t from = nic_->registers.log.size();
    HwlLinkSettings settings = Settings(4, 0x0004);
    EXPECT_FALSE(_HwlGbe1SetExternalLoopback(adapter_, &settings));
    EXPECT_EQ(PhyWrites(phy), std::vector<PhyWrite>{}) << c.code;
    EXPECT_EQ(paged, c.paged) << c.code;
    gPagedWrites = nullptr;
    EXPECT_TRUE(MacWrites(0x0, from).empty());
    EXPECT_EQ(context_->loopback_mode, 1u);
    Close();
  }
}

TEST_F(Gbe1Loopback, ExternalLoopbackScripts) {
  struct Case {
    const char* name;
    std::uint32_t forced;
    lan1g_phy_type type;
    bool result;
    std::vector<PhyWrite> writes;
  };
  const Case cases[] = {
      {"10 forced", 0x2, lan1g_phy_m88, true, {{0, 0, 0x8100}, {0, 0, 0x0100}}},
      {"100 forced", 0x8, lan1g_phy_m88, true, {{0, 0, 0xA100}, {0, 0, 0x2100}}},
      {"quarn3 at 1000", 0x20, lan1g_phy_quarn3, true,
       {{0, 0, 0x0140}, {0, 9, 0x1B00}, {0, 18, 0x1610}, {0, 23, 0x3F1C}}},
      {"max without a script", 0x8000, lan1g_phy_vexa, true, {{0, 0, 0xA100}, {0, 0, 0x2100}}},
      {"1000 without a script", 0x20, lan1g_phy_vexa, false, {}},
  };
  for (const Case& c : cases) {
    sim::Phy& phy = OpenCopper(8);
    hw_->phy.type = c.type;
    phy.ClearLog();
    HwlLinkSettings settings = Settings(4, c.forced);
    EXPECT_EQ(_HwlGbe1SetExternalLoopback(adapter_, &settings), c.result) << c.name;
    EXPECT_EQ(PhyWrites(phy), c.writes) << c.name;
    EXPECT_EQ(context_->loopback_mode, c.result ? 4u : 0u) << c.name;
    Close();
  }
}

// Code 40 off copper puts back the extended control its open saved; an
// adapter opened without transmit/receive use saved none and writes none.
TEST_F(Gbe1Loopback, Code40RestoresTheSavedExtendedControl) {
  for (const bool txrx : {true, false}) {
    Fit(DeviceIdOfCode(40));
    Open(txrx ? GBE1_INIT_CLAIMED | GBE1_INIT_TXRX : GBE1_INIT_CLAIMED);
    ASSERT_EQ(context_->saved_registers != nullptr, txrx);
    if (txrx) context_->saved_registers[0] = 0x00C01234;
    hw_->phy.media_type = lan1g_media_type_fiber;
    const std::size_t from = nic_->registers.log.size();
    HwlLinkSettings settings = Settings(0);
    EXPECT_TRUE(_HwlGbe1ApplyLoopbackMode(adapter_, &settings));
    EXPECT_EQ(MacWrites(0x18, from), (txrx ? std::vector<std::uint32_t>{0x00C01234} : std::vector<std::uint32_t>{}));
    Close();
  }
}

// Code 53 turns K1 off after link set-up, holding the PHY while it does.
TEST_F(Gbe1Loopback, Code53TurnsK1OffHoldingThePhy) {
  Fit(DeviceIdOfCode(53));
  Open();
  static int held = 0;
  static int taken = 0;
  hw_->phy.ops.acquire = [](lan1g_hw*) -> std::int32_t {
    ++taken;
    ++held;
    return 0;
  };
  hw_->phy.ops.release = [](lan1g_hw*) { --held; };
  HwlSetDebugMask(0x1000);
  (void)TakeTrace();
  HwlLinkSettings settings = Settings(0xFFFF);
  (void)HwlResetLink(adapter_, &settings, nullptr);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "00001000 Reset Link: Strell disabling K1\n"), trace.end());
  EXPECT_GT(taken, 0);
  EXPECT_EQ(held, 0);
  HwlSetDebugMask(0);
}

TEST_F(Gbe1Loopback, Code67WaitsAfterEveryCheckedCall) {
  OpenCopper(67, true, LAN1G_PHY_ID_M88_DC0);
  HwlLinkSettings settings = Settings(5);
  const std::uint64_t before = machine_.clock.Now();
  (void)HwlGbe1ResetLink(adapter_, &settings, nullptr);
  EXPECT_GE(machine_.clock.Now() - before, 100 * sim::kMillisecond);
  const std::uint64_t refused = machine_.clock.Now();
  EXPECT_EQ(HwlGbe1ResetLink(nullptr, &settings, nullptr), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(machine_.clock.Now(), refused);
}

}  // namespace
}  // namespace gbe1_test
