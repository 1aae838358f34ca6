// PHY loopback: the script each MAC code and PHY takes, their register
// orders, the Plimsby retries, the support routines and slot 207's switch.
#include <map>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_i_phy_loopback.h"
#include "adapters/module0/gbe1_polls.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "support/gbe1_fixture.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

// The paged slots, replaced: page 0 goes to the plain registers (so the
// model sees register 0), other pages to a store; every paged write is kept.
// The paging itself has tests of its own.
struct PagedPhy {
  std::vector<PhyWrite> writes;
  std::map<std::uint32_t, std::uint16_t> store;
  bool status_without_link = false;  // STATUS (0x8) reads 0
  decltype(HwlAdapterOperations::ReadMacRegister32) read_mac = nullptr;
};
PagedPhy* gPaged = nullptr;  // the slots get only the adapter

HWL_STATUS PagedRead(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg, std::uint16_t* value) {
  if (page == 0) return HwlReadPhyRegister16(adapter, reg, value);
  *value = gPaged->store[page << 5 | reg];
  return HWL_SUCCESS;
}
HWL_STATUS PagedWrite(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg, std::uint16_t value) {
  gPaged->writes.push_back({static_cast<std::uint16_t>(page), static_cast<std::uint8_t>(reg), value});
  if (page == 0) return HwlWritePhyRegister16(adapter, reg, value);
  gPaged->store[page << 5 | reg] = value;
  return HWL_SUCCESS;
}
HWL_STATUS ReadMac(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  const HWL_STATUS status = gPaged->read_mac(adapter, offset, value);
  if (offset == 0x8 && gPaged->status_without_link) *value = 0;
  return status;
}

class Gbe1PhyLoopback : public Gbe1Test {
 protected:
  void SetUp() override { gPaged = &paged_; }
  void TearDown() override {
    Gbe1Test::TearDown();
    gPaged = nullptr;
  }
  sim::Phy& OpenCopper(std::uint32_t code, std::uint32_t id = kPhyId, bool cable = true) {
    Fit(DeviceIdOfCode(code));
    nic_->copper = true;
    sim::Phy& phy = FitPhy(id, cable ? std::optional<sim::CopperPartner>(sim::CopperPartner{}) : std::nullopt);
    phy.loopback_link_ns = 0;
    Open();
    paged_ = PagedPhy{};
    paged_.read_mac = adapter_->Operations.ReadMacRegister32;
    adapter_->Operations.ReadMacRegister32 = ReadMac;
    adapter_->Operations.ReadPhyRegister16Ex = PagedRead;
    adapter_->Operations.WritePhyRegister16Ex = PagedWrite;
    return phy;
  }
  PagedPhy paged_;
  std::vector<PhyWrite> PhyWrites() const {
    std::vector<PhyWrite> writes;
    for (const sim::PhyAccess& access : nic_->phy()->log()) {
      if (access.write && access.reg != 22 && access.reg != 31) writes.push_back({access.page, access.reg, access.value});
    }
    return writes;
  }
  std::vector<std::uint32_t> ControlWrites(std::size_t from) const {
    std::vector<std::uint32_t> values;
    std::size_t index = 0;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (index++ >= from && access.write && access.offset == 0) values.push_back(static_cast<std::uint32_t>(access.value));
    }
    return values;
  }
  std::vector<std::string> Trace() {
    std::vector<std::string> lines;
    for (const std::string& line : TakeTrace()) {
      if (line.starts_with("00001000") || line.starts_with("00101000")) lines.push_back(line.substr(9));
    }
    return lines;
  }
};

// Each script's PHY writes in order, and the device-control values it
// leaves (speed field, forced speed, ILOS).
TEST_F(Gbe1PhyLoopback, ScriptOrders) {
  using W = PhyWrite;
  const std::vector<W> test_pair = {{0, 29, 0x1F}, {0, 30, 0x8FFC}, {0, 29, 0x1A}, {0, 30, 0x8FF0}};
  const auto with_pair = [&](std::vector<W> writes) {
    writes.insert(writes.end(), test_pair.begin(), test_pair.end());
    return writes;
  };
  struct Case {
    const char* name;
    std::uint32_t code;
    std::uint32_t id;
    std::uint16_t speed;
    std::vector<PhyWrite> writes;
    std::uint32_t control_mask;  // bits of the last device-control write checked
    std::uint32_t control;
    std::vector<PhyWrite> paged = {};
  };
  const Case cases[] = {
      {"m88 1000", 8, kPhyId, 1000, with_pair({{0, 16, 0x0808}, {0, 0, 0x9140}, {0, 0, 0x8140}, {0, 0, 0x4140}}),
       0x1BC1, 0x1A81},
      {"m88 100", 8, kPhyId, 100,
       with_pair({{0, 16, 0x0808}, {0, 0, 0x9140}, {0, 0, 0x8140}, {0, 0, 0x8100}, {0, 20, 0x0C14}, {0, 0, 0xE100},
                  {0, 0, 0x6100}}),
       0x1BC1, 0x19C1},
      {"m88 10", 8, kPhyId, 10,
       with_pair({{0, 16, 0x0808}, {0, 0, 0x9140}, {0, 0, 0x8140}, {0, 0, 0x8100}, {0, 20, 0x0C04}, {0, 0, 0x8100},
                  {0, 0, 0x4100}}),
       0x1BC1, 0x18C1},
      {"m88 short list", 8, LAN1G_PHY_ID_M88_DC0, 100, with_pair({{0, 0, 0x6100}}), 0x1BC1, 0x19C1},
      {"ruddock 1000", 20, kPhyId, 1000, {{0, 0, 0x4140}}, 0x1BC1, 0x1A01},
      {"ruddock 100", 20, kPhyId, 100, {{0, 0, 0x6100}}, 0x1BC1, 0x1901},
      {"ruddock 10", 20, kPhyId, 10, {{0, 0, 0x4100}, {0, 16, 0x4000}}, 0x1BC1, 0x1801},
      {"ostrand 1000", 60, kPhyId, 1000, {{0, 0, 0x4140}, {0, 0, 0x4140}}, 0x1BC1, 0x1A01},
      {"ostrand 100", 60, kPhyId, 100, {{0, 0, 0x6100}, {0, 0, 0x6100}}, 0x1BC1, 0x1901},
      {"fennick 1000", 68, kPhyId, 1000, {{0, 0, 0xC140}, {0, 0, 0x4140}}, 0x1BC1, 0x1A01,
       {{2, 21, 0x4006}, {0, 0, 0xC140}, {0, 0, 0x4140}}},
      {"fennick 10", 68, kPhyId, 10, {{0, 0, 0xC100}, {0, 0, 0x4100}}, 0x1BC1, 0x1801,
       {{2, 21, 0x4004}, {0, 0, 0xC100}, {0, 0, 0x4100}}},
  };
  for (const Case& c : cases) {
    sim::Phy& phy = OpenCopper(c.code, c.id);
    std::uint32_t id = 0;
    ASSERT_EQ(HwlGetPhyId(adapter_, &id), HWL_SUCCESS);  // as the open leaves it on a claimed adapter
    phy.ClearLog();
    const std::size_t from = nic_->registers.log.size();
    EXPECT_TRUE(lan1g_set_phy_loopback(adapter_, c.speed)) << c.name;
    EXPECT_EQ(PhyWrites(), c.writes) << c.name;
    EXPECT_EQ(paged_.writes, c.paged) << c.name;
    const std::vector<std::uint32_t> control = ControlWrites(from);
    ASSERT_FALSE(control.empty()) << c.name;
    EXPECT_EQ(control.back() & c.control_mask, c.control) << c.name;
    EXPECT_EQ(context_->loopback_mode, 2u);
    EXPECT_TRUE(phy.InLoopback()) << c.name;
    EXPECT_EQ(phy.Link().speed, c.speed) << c.name;
    Close();
  }
}

// The scripts of the chipset family's PHYs, each run on its own.
TEST_F(Gbe1PhyLoopback, ChipsetPhyScripts) {
  using Script = bool (*)(HwlAdapter*, std::uint16_t);
  struct Case {
    const char* name;
    Script script;
    lan1g_phy_type type;
    std::uint16_t speed;
    bool result;
    std::vector<PhyWrite> writes;
  };
  const Case cases[] = {
      {"vexa at 1000 runs at 100", _HwlGbe1SetVexaPhyLoopback, lan1g_phy_vexa, 1000, true, {{0, 0, 0x6100}}},
      {"vexa 10", _HwlGbe1SetVexaPhyLoopback, lan1g_phy_vexa, 10, true, {{0, 0, 0x4100}}},
      {"vexa bad speed", _HwlGbe1SetVexaPhyLoopback, lan1g_phy_vexa, 5, false, {}},
      {"quenby 100", _HwlGbe1SetQuenbyPhyLoopback, lan1g_phy_harbold, 100, true, {{0, 0, 0x6100}}},
      {"quenby any other", _HwlGbe1SetQuenbyPhyLoopback, lan1g_phy_ambry, 7, true, {{0, 0, 0x4140}}},
      {"ardley 1000", _HwlGbe1SetArdleyPhyLoopback, lan1g_phy_kestow, 1000, true,
       {{0, 20, 0x2C}, {0, 0, 0x4140}, {0, 29, 0x29}, {0, 30, 0}, {0, 29, 0x11}, {0, 30, 0}, {0, 29, 0x0B},
        {0, 30, 0}, {0, 29, 0x03}, {0, 30, 0x03FF}}},
      {"fennick bad speed", _HwlGbe1SetFennickPhyLoopback, lan1g_phy_m88, 50, false, {}},
  };
  for (const Case& c : cases) {
    sim::Phy& phy = OpenCopper(8);
    hw_->phy.type = c.type;
    phy.ClearLog();
    EXPECT_EQ(c.script(adapter_, c.speed), c.result) << c.name;
    std::vector<PhyWrite> writes = PhyWrites();
    // Paged writes past the plain registers are the chipset pages' business.
    std::erase_if(writes, [](const PhyWrite& w) { return w.page != 0; });
    EXPECT_EQ(writes, c.writes) << c.name;
    EXPECT_FALSE(hw_->mac.autoneg && c.script == _HwlGbe1SetVexaPhyLoopback) << c.name;
    Close();
  }
}

// Code 40 traces the m88 message for any PHY but quarn3, yet runs Tarvik's.
TEST_F(Gbe1PhyLoopback, Code40RunsTarvikUnderTheM88Message) {
  OpenCopper(40);
  HwlSetDebugMask(0x101000);
  (void)Trace();
  nic_->phy()->ClearLog();
  EXPECT_TRUE(lan1g_set_phy_loopback(adapter_, 100));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"Enabling M88LAN1G loopback mode.\n",
                                               "Setting Tarvik PHY into loopback at 100 Mbps\n"}));
  const std::vector<PhyWrite> writes = PhyWrites();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(std::vector<PhyWrite>(writes.end() - 2, writes.end()),
            (std::vector<PhyWrite>{{0, 0, 0xA100}, {0, 0, 0x6100}}));
  hw_->phy.type = lan1g_phy_quarn3;
  EXPECT_TRUE(lan1g_set_phy_loopback(adapter_, 100));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"Enabling Ruddock loopback mode.\n",
                                               "Setting Ruddock PHY into loopback at 100 Mbps\n"}));
  HwlSetDebugMask(0);
}

// Ostrand's answer is Ruddock's, link or none; the poll gives up after 5 s.
TEST_F(Gbe1PhyLoopback, OstrandAnswersWithoutLink) {
  OpenCopper(60);
  paged_.status_without_link = true;
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_TRUE(_HwlGbe1SetOstrandPhyLoopback(adapter_, 1000));
  EXPECT_GE(machine_.clock.Now() - before, 5000 * sim::kMillisecond);
  EXPECT_FALSE(_HwlGbe1SetOstrandPhyLoopback(adapter_, 20));
}

// At a speed it does not know the m88 script leaves device control alone
// but still makes its closing accesses.
TEST_F(Gbe1PhyLoopback, M88AtABadSpeedKeepsOnlyTheClosingAccesses) {
  sim::Phy& phy = OpenCopper(8);
  phy.ClearLog();
  const std::size_t from = nic_->registers.log.size();
  EXPECT_FALSE(lan1g_set_phy_loopback(adapter_, 55));
  EXPECT_TRUE(ControlWrites(from).empty());
  EXPECT_EQ(PhyWrites(), (std::vector<PhyWrite>{{0, 29, 0x1F}, {0, 30, 0x8FFC}, {0, 29, 0x1A}, {0, 30, 0x8FF0}}));
  std::vector<std::uint8_t> reads;
  for (const sim::PhyAccess& access : phy.log()) {
    if (!access.write && access.reg != 22) reads.push_back(access.reg);
  }
  ASSERT_GE(reads.size(), 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(reads.end() - 3, reads.end()), (std::vector<std::uint8_t>{0, 16, 20}));
  EXPECT_EQ(context_->loopback_mode, 0u);
}

// Ten attempts; the give-up is tried with the count shortened to four, as
// each attempt is a long PHY script.
TEST_F(Gbe1PhyLoopback, PlimsbyRetriesUpToTenAttempts) {
  const test::ScopedRestore<Gbe1PollCounts> polls(gGbe1Polls);
  struct Case {
    std::uint64_t takes_on;
    bool result;
    std::uint64_t attempts;
    std::uint32_t allowed;
  };
  for (const Case c : {Case{1, true, 1, 10}, Case{4, true, 4, 10}, Case{10, true, 10, 10}, Case{5, false, 4, 4}}) {
    gGbe1Polls.PlimsbyLoopback = c.allowed;
    sim::Phy& phy = OpenCopper(3);
    phy.loopback_takes_on_entry = c.takes_on;
    const std::uint64_t entries = phy.counters().loopback_entries;
    EXPECT_EQ(lan1g_set_phy_loopback(adapter_, 1000), c.result) << c.takes_on;
    EXPECT_EQ(phy.counters().loopback_entries - entries, c.attempts) << c.takes_on;
    EXPECT_EQ(context_->loopback_mode, c.result ? 2u : 0u);
    Close();
  }
}

TEST_F(Gbe1PhyLoopback, NonCopperCodes3And6AreRefused) {
  for (const std::uint32_t code : {3u, 6u}) {
    OpenCopper(code);
    hw_->phy.media_type = lan1g_media_type_fiber;
    ASSERT_NE(HwlGetMediaType(adapter_), 0u);
    adapter_->Stopped = 1;
    EXPECT_FALSE(lan1g_set_phy_loopback(adapter_, 1000)) << code;
    EXPECT_EQ(adapter_->Stopped, 1);
    Close();
  }
}

TEST_F(Gbe1PhyLoopback, SupportRoutines) {
  sim::Phy& phy = OpenCopper(8);
  phy.ClearLog();
  _HwlGbe1ClearPhyTestPair(adapter_);
  EXPECT_EQ(PhyWrites(), (std::vector<PhyWrite>{{0, 29, 0x1F}, {0, 30, 0}, {0, 29, 0x1A}, {0, 30, 0}}));

  for (const bool valid : {false, true}) {
    hw_->mac.arc_subsystem_valid = valid;
    const std::size_t from = nic_->registers.log.size();
    const std::uint64_t before = machine_.clock.Now();
    _HwlGbe1PulseHostInterfaceControl(adapter_);
    std::vector<std::uint32_t> writes;
    std::size_t index = 0;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (index++ >= from && access.write && access.offset == 0x8F00) writes.push_back(static_cast<std::uint32_t>(access.value));
    }
    EXPECT_EQ(writes, (valid ? std::vector<std::uint32_t>{0x40, 0x80} : std::vector<std::uint32_t>{}));
    const std::uint64_t elapsed = machine_.clock.Now() - before;
    EXPECT_EQ(elapsed / sim::kMillisecond, valid ? 4u : 0u);
  }
}

TEST_F(Gbe1PhyLoopback, SetPhyLoopbackSwitch) {
  struct Case {
    const char* name;
    std::uint32_t code;
    lan1g_phy_type type;
    std::uint16_t page;
    std::uint8_t reg;
  };
  const Case cases[] = {
      {"sorrel m88", 30, lan1g_phy_m88, 0, 20},
      {"grunde", 8, lan1g_phy_grunde, 2, 21},
      {"thessby", 8, lan1g_phy_thessby, 2, 21},
  };
  for (const Case& c : cases) {
    OpenCopper(c.code);
    hw_->phy.type = c.type;
    const auto stored = [&] {
      std::uint16_t value = 0;
      EXPECT_EQ(HwlReadPhyRegister16Ex(adapter_, c.page, c.reg, &value), HWL_SUCCESS);
      return value;
    };
    ASSERT_EQ(HwlWritePhyRegister16Ex(adapter_, c.page, c.reg, 0x0101), HWL_SUCCESS);
    // The link-state read on enabling may identify the PHY afresh.
    const auto set = [&](std::uint32_t enable) {
      hw_->phy.type = c.type;
      return HwlSetPhyLoopback(adapter_, enable);
    };
    EXPECT_EQ(set(1), HWL_SUCCESS) << c.name;
    EXPECT_EQ(stored(), 0x4101) << c.name;
    EXPECT_EQ(set(0), HWL_SUCCESS) << c.name;
    EXPECT_EQ(stored(), 0x0101) << c.name;
    // While another loopback holds, enabling is refused; disabling is not.
    context_->loopback_mode = 1;
    EXPECT_EQ(set(1), status::kNotImplemented) << c.name;
    EXPECT_EQ(stored(), 0x0101) << c.name;
    EXPECT_EQ(set(0), HWL_SUCCESS) << c.name;
    Close();
  }

  OpenCopper(8);  // an m88 outside code 30
  EXPECT_EQ(HwlSetPhyLoopback(adapter_, 1), status::kNotImplemented);
  Close();
  OpenCopper(8);
  hw_->phy.media_type = lan1g_media_type_fiber;
  hw_->phy.type = lan1g_phy_grunde;
  EXPECT_EQ(HwlSetPhyLoopback(adapter_, 1), status::kNotImplemented);
}

}  // namespace
}  // namespace gbe1_test
