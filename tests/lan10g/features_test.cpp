// The feature switch on a started controller, through the generic call:
// what each feature switched on programs and how long the MAC is given to
// settle, what switching off leaves, the features the module has no set-up
// for, a failure that a later success must not hide, the offload filters'
// set-ups, feature bit 17's register sequence (not on dorran), and
// receive-side scaling both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "adapters/module3/lan10g_i_rss.h"
#include "adapters/module3/lan10g_i_time_sync.h"
#include "hwl.h"
#include "hwl_features.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kMacControlKept = 0x00010000;  // a bit no feature touches
constexpr std::uint32_t kInterruptMaskClear = 0x0888;
constexpr std::uint64_t kNsPerMs = 1'000'000;

constexpr std::uint32_t kFeatureBit17 = 0x20000;
constexpr std::uint32_t kRss = 0x1000000;
constexpr std::uint32_t kRedirectionTable = 0x5C00;
constexpr std::uint32_t kMultipleQueueControl = 0x5818;
constexpr std::uint32_t kRssHashOn = 0x338001;  // the hash fields and the enable bit

class Lan10gFeatures : public Lan10gControllerTest {
 protected:
  void Start(std::uint16_t device_id) {
    Fit(device_id);
    Open(kOwned);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  }

  struct Switched {
    HWL_STATUS status;
    std::uint64_t ms;  // virtual time the call took
  };
  // From `enabled` to `requested` through the generic call, on a clean log.
  Switched Switch(std::uint32_t enabled, std::uint32_t requested) {
    adapter_->EnabledFeatures = enabled;
    nic_->registers.log.clear();
    const std::uint64_t start = machine_.clock.Now();
    const HWL_STATUS status = HwlSetEnabledFeatures(adapter_, requested);
    return {status, (machine_.clock.Now() - start) / kNsPerMs};
  }

  std::vector<Write> Writes() const {
    std::vector<Write> writes;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write) writes.push_back({access.offset, static_cast<std::uint32_t>(access.value)});
    }
    return writes;
  }
};

struct SwitchCase {
  const char* name;
  std::uint32_t enabled;
  std::uint32_t requested;
  HWL_STATUS status;
  std::vector<std::uint32_t> mac_control;  // the writes, each of them to MAC control
  std::uint64_t ms;
  std::uint32_t recorded;  // the enabled mask afterwards
};

// Velnik, one controller for the whole table; MAC control starts each row
// with one bit of its own, which every write must keep.
TEST_F(Lan10gFeatures, EachFeatureSwitchedOnOrOffDoesItsStep) {
  constexpr std::uint32_t k = kMacControlKept;
  constexpr HWL_STATUS kUnserved = status::kTheAdapterDoesNotSupportThisFeature;
  const SwitchCase cases[] = {
      {"0x2000: two MAC control bits", 0, 0x2000, HWL_SUCCESS, {k | 0x401}, 100, 0x2000},
      {"1", 0, 0x1, HWL_SUCCESS, {k | 0x1}, 100, 0x1},
      {"4", 0, 0x4, HWL_SUCCESS, {k | 0x1}, 100, 0x4},
      {"8", 0, 0x8, HWL_SUCCESS, {k | 0x1}, 100, 0x8},
      {"0x200000", 0, 0x200000, HWL_SUCCESS, {k | 0x1}, 100, 0x200000},
      {"two steps, each with its wait", 0, 0x2001, HWL_SUCCESS, {k | 0x401, k | 0x401}, 200, 0x2001},
      {"0x10: nothing to program", 0, 0x10, HWL_SUCCESS, {}, 0, 0x10},
      {"0x40: nothing to program", 0, 0x40, HWL_SUCCESS, {}, 0, 0x40},
      {"DCB alone: nothing to program", 0, 0x100000, HWL_SUCCESS, {}, 0, 0x100000},
      {"FCoE", 0, 0x800000, HWL_SUCCESS, {k | 0x1}, 100, 0x800000},
      {"bits already on are not programmed again", 0x2001, 0x2011, HWL_SUCCESS, {}, 0, 0x2011},
      // Set-ups that refuse this adapter as it stands.
      {"flow director without its table", 0, 0x2000000, status::kInitializationFailed, {}, 0, 0},
      // A failed step is not undone by a later step that succeeds.
      {"a served feature before a failing set-up", 0, 0x800000 | 0x2000000, status::kInitializationFailed, {k | 0x1},
       100, 0},
      // Switching off: nothing is written; MAC control keeps its bits.
      {"off: 0x10 and the MAC control features", 0x2011, 0, HWL_SUCCESS, {}, 0, 0},
      {"off: MAC control features alone have no step", 0x2001, 0, kUnserved, {}, 0, 0},
      {"off: FCoE and DCB have no step", 0x900000, 0, kUnserved, {}, 0, 0},
      {"off: feature bit 17 writes nothing", 0x2000 | kFeatureBit17, 0x2000, HWL_SUCCESS, {}, 0, 0x2000},
      {"on and off together", 0x40, 0x2000, HWL_SUCCESS, {k | 0x401}, 100, 0x2000},
  };
  Start(kVelnik);
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    nic_->registers.Set(kMacControl, kMacControlKept);
    const Switched switched = Switch(c.enabled, c.requested);
    EXPECT_EQ(switched.status, c.status);
    std::vector<Write> expected;
    for (const std::uint32_t value : c.mac_control) expected.push_back({kMacControl, value});
    EXPECT_EQ(Writes(), expected);
    EXPECT_EQ(switched.ms, c.ms);
    EXPECT_EQ(HwlGetEnabledFeatures(adapter_), c.recorded);
  }
}

// The offload filters' features run their set-ups: BCN on and off; the
// five-tuple filters set up, the adapter reset and set up again (the
// filter programmed on both sides of the reset), and cleared when off; the
// manageability filter the requested mask picks on a velnik that has them.
TEST_F(Lan10gFeatures, OffloadFilterFeaturesRunTheirSetUps) {
  Start(kVelnik);
  nic_->registers.Set(0x4A90, 0x80001200);
  EXPECT_EQ(Switch(0, 0x80000).status, HWL_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x4A90, 0x000012FF}, {0x8B00, 0x88860000}}));
  EXPECT_EQ(Switch(0x80000, 0).status, HWL_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x4A90, 0x00001200}}));

  std::vector<HwlTupleFilter> table(HwlGetFilterCount(adapter_, 1));
  table[0].FirstValue = 0x0A000001;  // its source address; the rest 0
  HwlTupleFilterConfiguration record{};
  record.FilterTable = table.data();
  ASSERT_EQ(HwlSetTupleFilterConfiguration(adapter_, &record, 1), HWL_SUCCESS);
  const std::uint32_t resets = nic_->device_resets + nic_->link_restarts;
  EXPECT_EQ(Switch(0, 0x40000).status, HWL_SUCCESS);
  EXPECT_GT(nic_->device_resets + nic_->link_restarts, resets) << "the device or its link was reset";
  std::vector<std::size_t> programmed;  // where the source address was written
  std::size_t reset_at = 0;
  const sim::RegisterLog& log = nic_->registers.log;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].write && log[i].offset == 0xE000 && log[i].value == 0x0100000A) programmed.push_back(i);
    if (log[i].write && log[i].offset == 0 && reset_at == 0) reset_at = i;  // device control: the reset's first write
  }
  ASSERT_EQ(programmed.size(), 2u);
  EXPECT_LT(programmed[0], reset_at);
  EXPECT_GT(programmed[1], reset_at);
  EXPECT_EQ(HwlGetEnabledFeatures(adapter_), 0x40000u);
  EXPECT_EQ(Switch(0x40000, 0).status, HWL_SUCCESS);
  EXPECT_EQ(nic_->registers.Value(0xE000), 0u);

  Fit(kVelnik, 2);  // the revision with manageability filters
  Open(kOwned);
  EXPECT_EQ(Switch(0, 0x30000000).status, HWL_SUCCESS);
  const std::vector<Write> on = Writes();
  ASSERT_EQ(on.size(), 5u);
  EXPECT_EQ(std::vector<Write>(on.begin(), on.begin() + 3),
            (std::vector<Write>{{0x5B84, 0x7FFFFFFF}, {0x5B8C, 0x7FFFFFFF}, {0x5B04, 0x7FFFFFFF}}));
  EXPECT_EQ(on[3].offset, 0x5B80u) << "bit 28's filter, the lowest";
  EXPECT_EQ(on[4], (Write{0x5B84, 0x80008909}));
  EXPECT_EQ(Switch(0x30000000, 0).status, HWL_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x5B84, 0x7FFFFFFF}, {0x5B8C, 0x7FFFFFFF}, {0x5B04, 0x7FFFFFFF}}));
}

// Link security and IPsec run their set-ups both ways (IPsec from the
// defaults the owned open stored: its test SA goes in). Asked for together,
// link security goes on and IPsec is refused; the refusal is the answer
// even with served steps before and after it, and nothing is recorded.
TEST_F(Lan10gFeatures, LinkSecurityAndIpsecRunTheirSetUps) {
  constexpr std::uint32_t kLinkSecurity = 0x4000, kIpsec = 0x8000, kFcoe = 0x800000;
  constexpr std::uint32_t kWsfTxCtrl = 0x8A04, kTxIndex = 0x8900, kRxIndex = 0x8E00;
  Start(kVelnik);
  nic_->registers.log.logging = false;
  ASSERT_EQ(Switch(0, kLinkSecurity).status, HWL_SUCCESS);
  EXPECT_EQ(HwlGetEnabledFeatures(adapter_), kLinkSecurity);
  EXPECT_EQ(Register(kWsfTxCtrl), 0xFFFF22u);
  ASSERT_EQ(Switch(kLinkSecurity, 0).status, HWL_SUCCESS);
  EXPECT_EQ(Register(kWsfTxCtrl) & 0x3, 0u);

  ASSERT_EQ(Switch(0, kIpsec).status, HWL_SUCCESS);
  EXPECT_EQ(HwlGetEnabledFeatures(adapter_), kIpsec);
  EXPECT_EQ(Register(kTxIndex) & 1, 1u);
  EXPECT_EQ(Register(kRxIndex) & 1, 1u);
  EXPECT_EQ(nic_->IpsecWord(sim::lan10g::kIpsecSpiTable, 0, 0), 1u) << "the test SA's SPI";
  ASSERT_EQ(Switch(kIpsec, 0).status, HWL_SUCCESS);
  EXPECT_EQ(Register(kTxIndex) & 1, 0u);
  EXPECT_EQ(Register(kRxIndex) & 1, 0u);

  nic_->registers.Set(kWsfTxCtrl, 0);
  nic_->registers.Set(kMacControl, kMacControlKept);
  nic_->registers.log.logging = true;
  const Switched both = Switch(0, 0x2000 | kLinkSecurity | kIpsec | kFcoe);
  EXPECT_EQ(both.status, status::kInitializationFailed);
  EXPECT_EQ(Register(kWsfTxCtrl), 0xFFFF22u) << "link security went on";
  std::vector<std::uint32_t> mac_control;
  for (const Write& write : Writes()) {
    if (write.offset == kMacControl) mac_control.push_back(write.value);
  }
  EXPECT_EQ(mac_control, (std::vector<std::uint32_t>{kMacControlKept | 0x401, kMacControlKept | 0x401}));
  EXPECT_EQ(HwlGetEnabledFeatures(adapter_), 0u);
}

// Interrupts off, then each register's bits changed in order over what it
// held; switching the feature off writes nothing. Dorran has none of it:
// even offered the feature, it programs nothing and answers that it does
// not support it.
TEST_F(Lan10gFeatures, FeatureBit17RunsItsSequenceOnTheLaterMacsOnly) {
  struct Change {
    std::uint32_t offset;
    std::uint32_t clear;
    std::uint32_t set;
  };
  const Change changes[] = {
      {0x00900, 0, 0x80}, {0x0102C, 0, 0x1}, {0x12000, 0x2, 0x1},         {kMacControl, 0, 0x2},
      {0x02100, 0, 0x2000000}, {0x02F00, 0x80, 0}, {0x05480, 0, 0x110},
  };
  Start(kVelnik);
  nic_->registers.Set(kMacControl, kMacControlKept);
  ASSERT_EQ(Switch(0, kFeatureBit17).status, HWL_SUCCESS);
  EXPECT_EQ(HwlGetEnabledFeatures(adapter_), kFeatureBit17);

  // Each change is a read of the register and a write of what it read,
  // changed; the interrupts go off first.
  const sim::RegisterLog& log = nic_->registers.log;
  std::size_t at = 0;
  bool interrupts_off = false;
  for (const Change& change : changes) {
    SCOPED_TRACE(::testing::Message() << std::hex << change.offset);
    std::uint64_t read = 0;
    bool was_read = false;
    for (; at < log.size() && !(log[at].write && log[at].offset == change.offset); ++at) {
      if (log[at].write && log[at].offset == kInterruptMaskClear) interrupts_off = true;
      if (!log[at].write && log[at].offset == change.offset) {
        read = log[at].value;
        was_read = true;
      }
    }
    ASSERT_LT(at, log.size()) << "not written";
    EXPECT_TRUE(interrupts_off);
    EXPECT_TRUE(was_read);
    EXPECT_EQ(log[at].value, (read & ~change.clear) | change.set);
    ++at;
  }
  EXPECT_EQ(nic_->registers.Value(kMacControl), kMacControlKept | 0x2);

  EXPECT_EQ(Switch(kFeatureBit17, 0).status, HWL_SUCCESS);
  EXPECT_EQ(Writes(), std::vector<Write>{});

  Start(kDorran);
  adapter_->SupportedFeatures |= kFeatureBit17;  // dorran's mask leaves it out; the module must too
  EXPECT_EQ(Switch(0, kFeatureBit17).status, status::kTheAdapterDoesNotSupportThisFeature);
  EXPECT_EQ(Writes(), std::vector<Write>{});
  EXPECT_EQ(HwlGetEnabledFeatures(adapter_), 0u);
}

// The switch hands receive-side scaling to its set-up, on and off, and
// answers and writes what the set-up itself does: on, the redirection
// table spreads over velnik's 16 pools and the hash goes on; off, it goes
// off.
TEST_F(Lan10gFeatures, ReceiveSideScalingGoesToItsSetUpBothWays) {
  Start(kVelnik);
  const Switched on = Switch(0, kRss);
  const std::vector<Write> switched_on = Writes();
  ASSERT_EQ(on.status, HWL_SUCCESS);
  EXPECT_EQ(HwlGetEnabledFeatures(adapter_), kRss);
  EXPECT_EQ(Register(kRedirectionTable), 0x03020100u);
  EXPECT_EQ(Register(kRedirectionTable + 4 * 3), 0x0F0E0D0Cu);
  EXPECT_EQ(Register(kRedirectionTable + 4 * 31), 0x0F0E0D0Cu);
  EXPECT_EQ(Register(kMultipleQueueControl) & kRssHashOn, kRssHashOn);

  nic_->registers.log.clear();
  EXPECT_EQ(_HwlLan10gEnableRss(adapter_, 1), on.status);
  EXPECT_EQ(Writes(), switched_on);

  const Switched off = Switch(kRss, 0);
  const std::vector<Write> switched_off = Writes();
  EXPECT_EQ(HwlGetEnabledFeatures(adapter_), 0u);
  EXPECT_EQ(Register(kMultipleQueueControl), 0u);
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlLan10gEnableRss(adapter_, 0), off.status);
  EXPECT_EQ(Writes(), switched_off);
}

// Time sync (0x10000) goes to its set-up both ways with the record as it
// stands, and answers and writes what the set-up does; dorran has none.
TEST_F(Lan10gFeatures, TimeSyncGoesToItsSetUpBothWays) {
  constexpr std::uint32_t kTimeSync = 0x10000;
  Start(kVelnik);
  const Switched on = Switch(0, kTimeSync);
  EXPECT_EQ(on.status, HWL_SUCCESS);
  EXPECT_EQ(on.ms, 0u);
  EXPECT_EQ(HwlGetEnabledFeatures(adapter_), kTimeSync);
  const std::vector<Write> switched_on = Writes();
  ASSERT_FALSE(switched_on.empty());
  EXPECT_EQ(switched_on.front(), (Write{0x8C00, 0x10}));
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlLan10gSetupTimeSync(adapter_, false, true), HWL_SUCCESS);
  EXPECT_EQ(Writes(), switched_on);

  const Switched off = Switch(kTimeSync, 0);
  EXPECT_EQ(off.status, HWL_SUCCESS);
  EXPECT_EQ(HwlGetEnabledFeatures(adapter_), 0u);
  const std::vector<Write> switched_off = Writes();
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlLan10gSetupTimeSync(adapter_, false, false), HWL_SUCCESS);
  EXPECT_EQ(Writes(), switched_off);

  Start(kDorran);
  adapter_->SupportedFeatures |= kTimeSync;  // the module must refuse it even offered
  EXPECT_EQ(Switch(0, kTimeSync).status, status::kTheAdapterDoesNotSupportThisFeature);
  EXPECT_EQ(Writes(), std::vector<Write>{});
}

}  // namespace
}  // namespace lan10g_test
