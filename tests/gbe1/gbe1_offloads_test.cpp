// Link security and IPsec set-up on the gigabit module: the registers the
// records program, the feature switch, the SA walk against the model's SA
// engine, and the engine's faults.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_i_offloads.h"
#include "hwl_status.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

constexpr std::uint32_t kLinkSecurity = 0x4000;
constexpr std::uint32_t kIpsec = 0x8000;
constexpr std::uint32_t kTxControl = 0xB004;
constexpr std::uint32_t kRxControl = 0xB304;
constexpr std::uint32_t kIpsecControl = 0xB430;
constexpr std::uint32_t kTxSaIndex = 0xB450;

class Gbe1Offloads : public Gbe1Test {
 protected:
  void OpenCode(std::uint32_t code) {
    Fit(DeviceIdOfCode(code));
    Open(GBE1_INIT_CLAIMED | GBE1_INIT_TXRX);  // the feature defaults come with transmit/receive use
    HwlSetDebugMask(0x18 | 0x100000);
    (void)TakeTrace();
  }
  void TearDown() override {
    HwlSetDebugMask(0);
    Gbe1Test::TearDown();
  }
  Gbe1WiresafeRecord Wiresafe() const {
    Gbe1WiresafeRecord r{};
    std::memcpy(&r, adapter_->WiresafeConfiguration.Data, sizeof(r));
    return r;
  }
  // Replaces the library's SA table with `entries` (the rest empty) and the
  // header's settings.
  void SetIpsec(const std::vector<Gbe1IpsecSaEntry>& entries, std::array<std::uint8_t, 4> settings = {1, 1, 0, 0}) {
    std::vector<HwlIpsecSa> table(256);
    std::memcpy(table.data(), entries.data(), entries.size() * sizeof(HwlIpsecSa));
    HwlIpsecConfiguration config{};
    config.SaTable = table.data();
    std::memcpy(config.Settings, settings.data(), settings.size());
    ASSERT_EQ(HwlSetIpsecConfiguration(adapter_, &config), HWL_SUCCESS);
  }
  static Gbe1IpsecSaEntry Sa(std::uint32_t n, bool remove = false) {
    Gbe1IpsecSaEntry e{};
    for (std::uint32_t i = 0; i < 4; ++i) e.selector[i] = n * 16 + i + 1;
    e.selector_tag = 0x7A000000 | n;
    for (std::uint32_t i = 0; i < 4; ++i) e.rx_key[i] = 0x11223344 + i;
    e.rx_sa_word = 0xA1B2C3D4;
    e.mode = 2;
    e.remove = remove ? 1 : 0;
    return e;
  }
  std::vector<std::uint32_t> Writes(std::uint32_t offset) const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& a : nic_->registers.log) {
      if (a.write && a.offset == offset) values.push_back(static_cast<std::uint32_t>(a.value));
    }
    return values;
  }
  std::size_t AllWrites() const {
    return std::count_if(nic_->registers.log.begin(), nic_->registers.log.end(),
                         [](const sim::RegisterAccess& a) { return a.write; });
  }
  bool Traced(const std::vector<std::string>& trace, const std::string& text) const {
    return std::any_of(trace.begin(), trace.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
};

// Link security programmed from the default record through the feature
// switch; the stored threshold shrinks at each enabling; disabling clears
// the mode bits only.
TEST_F(Gbe1Offloads, LinkSecurityFromTheDefaultRecord) {
  OpenCode(62);
  std::array<std::uint8_t, 6> mac{};
  ASSERT_EQ(HwlReadAdapterMacAddress(adapter_, mac.data()), HWL_SUCCESS);
  ASSERT_EQ(Wiresafe().threshold, 0x00FFFFFFu);  // the open stored the defaults

  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, kLinkSecurity), HWL_SUCCESS);
  EXPECT_EQ(Register(kTxControl), 0x00FFFF00u | 0x20 | 2);
  EXPECT_EQ(Wiresafe().threshold, 0xFFFFu);
  EXPECT_EQ(Register(0xB008), std::uint32_t{mac[0]} | mac[1] << 8 | mac[2] << 16 | std::uint32_t{mac[3]} << 24);
  EXPECT_EQ(Register(0xB00C), std::uint32_t{mac[4]} | mac[5] << 8);
  EXPECT_EQ(Register(0xB3D0), Register(0xB008));
  EXPECT_EQ(Register(0xB3E0), Register(0xB00C));
  EXPECT_EQ(Register(0xB010), 0x08u);                  // SA select 1: bit 4 clear
  EXPECT_EQ(Register(0xB018), 0x01000000u);            // packet number 1, byte-swapped
  EXPECT_EQ(Register(0xB01C), 0x01000000u);
  EXPECT_EQ(Register(kRxControl), 0x30u | 2 << 2 | 0x80);  // validate mode 2, bit 7
  EXPECT_EQ(Register(0xB310), 0x4u);
  EXPECT_EQ(Register(0xB314), 1u);
  EXPECT_EQ(Register(0xB330), 0x01000000u);
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_NE(Register(0xB020 + 4 * i), 0u);
    EXPECT_EQ(Register(0xB020 + 4 * i), Register(0xB350 + 4 * i));
    EXPECT_EQ(Register(0xB020 + 4 * i), Register(0xB020));  // one word, four times
  }
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(Traced(trace, "Initializing Wiresafe configuration settings:"));
  EXPECT_TRUE(Traced(trace, "Wiresafe initialization complete."));

  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kTxControl), 0x00FFFF20u);
  EXPECT_EQ(Register(kRxControl), 0xB0u);

  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, kLinkSecurity), HWL_SUCCESS);
  EXPECT_EQ(Register(kTxControl), 0x0000FF22u);
  EXPECT_EQ(Wiresafe().threshold, 0xFFu);
}

TEST_F(Gbe1Offloads, LinkSecuritySkipSetupWritesNothing) {
  OpenCode(52);
  Gbe1WiresafeRecord r = Wiresafe();
  r.skip_setup = 1;
  std::memcpy(adapter_->WiresafeConfiguration.Data, &r, sizeof(r));
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlGbe1SetupWiresafe(adapter_, 0, 1), HWL_SUCCESS);
  EXPECT_EQ(AllWrites(), 0u);
  // Code 52 also sets transmit control bit 7 once the set-up runs.
  r.skip_setup = 0;
  std::memcpy(adapter_->WiresafeConfiguration.Data, &r, sizeof(r));
  EXPECT_EQ(_HwlGbe1SetupWiresafe(adapter_, 0, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(kTxControl), 0x00FFFF00u | 0x80 | 0x20 | 2);
}

// Both engines asked for: link security is set up, IPsec refused and left
// untouched.
TEST_F(Gbe1Offloads, BothEnginesRefuseIpsec) {
  OpenCode(62);
  EXPECT_EQ(HwlSetEnabledFeatures(adapter_, kLinkSecurity | kIpsec), status::kTheAdapterDoesNotSupportThisFeature);
  EXPECT_EQ(Register(kTxControl), 0x00FFFF22u);
  EXPECT_TRUE(Writes(kIpsecControl).empty());
  EXPECT_TRUE(nic_->ipsec.rx.empty());
}

// The default configuration's test association reaches both tables; the
// free-SA slot follows the receive count; disabling clears the enables.
TEST_F(Gbe1Offloads, IpsecDefaultTable) {
  OpenCode(62);
  EXPECT_TRUE(adapter_->Operations.IsIpsecOffloadCapable(adapter_));
  EXPECT_EQ(HwlGetIpsecSaCount(adapter_), 256u);
  EXPECT_EQ(HwlFindFreeIpsecSa(adapter_), 0u);
  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, kIpsec), HWL_SUCCESS);
  EXPECT_EQ(Register(kIpsecControl), 0x3u);
  ASSERT_EQ(nic_->ipsec.rx.size(), 1u);
  Gbe1IpsecSaEntry first{};
  std::memcpy(&first, &adapter_->IpsecConfiguration.SaTable[0], sizeof(first));
  EXPECT_EQ(nic_->ipsec.rx[0].selector[0], first.selector[0]);
  EXPECT_EQ(nic_->ipsec.rx[0].key[3], __builtin_bswap32(first.rx_key[3]));
  EXPECT_EQ(nic_->ipsec.tx[0].tag, first.selector_tag);
  EXPECT_EQ(HwlFindFreeIpsecSa(adapter_), 1u);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(Traced(trace, "IPSec initialization complete."));
  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kIpsecControl), 0u);
}

TEST_F(Gbe1Offloads, IpsecSlotsByCode) {
  const struct {
    std::uint32_t code;
    bool capable;
    std::uint32_t entries;
  } kCases[] = {{52, true, 0}, {60, false, 0}, {62, true, 256}, {64, true, 256}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    OpenCode(c.code);
    EXPECT_EQ(adapter_->Operations.IsIpsecOffloadCapable(adapter_), c.capable);
    EXPECT_EQ(HwlGetIpsecSaCount(adapter_), c.entries);
    if (c.code == 62) continue;
    // Only code 62 sets IPsec up; disabling elsewhere is quietly done.
    nic_->registers.log.clear();
    EXPECT_EQ(_HwlGbe1SetupIpsec(adapter_, 0, 1), status::kTheAdapterDoesNotSupportThisFeature);
    EXPECT_EQ(_HwlGbe1SetupIpsec(adapter_, 0, 0), HWL_SUCCESS);
    EXPECT_EQ(AllWrites(), 0u);
  }
}

// An empty first entry programs the control bits only; a full table stops
// after index 255; a table the library does not hold is refused unwritten.
TEST_F(Gbe1Offloads, IpsecTableWalkBounds) {
  OpenCode(62);
  SetIpsec({}, {1, 0, 1, 0});
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlGbe1SetupIpsec(adapter_, 0, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(kIpsecControl), 0x5u);
  for (const sim::RegisterAccess& a : nic_->registers.log) {
    if (a.write) {
      EXPECT_EQ(a.offset, kIpsecControl);
    }
  }

  std::vector<Gbe1IpsecSaEntry> full;
  for (std::uint32_t n = 0; n < 256; ++n) full.push_back(Sa(n));
  SetIpsec(full);
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlGbe1SetupIpsec(adapter_, 0, 1), HWL_SUCCESS);
  const std::vector<std::uint32_t> indexes = Writes(kTxSaIndex);
  ASSERT_EQ(indexes.size(), 256u);
  EXPECT_EQ(indexes.back() & 0xFF, 255u);
  EXPECT_EQ(nic_->ipsec.rx.size(), 256u);
  EXPECT_EQ(nic_->ipsec.tx[255].selector[0], Sa(255).selector[0]);

  _HwlFreeConfigurationRecords(adapter_);
  ASSERT_EQ(adapter_->IpsecConfiguration.SaTable, nullptr);
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlGbe1SetupIpsec(adapter_, 0, 1), HWL_INITIALIZATION_FAILED);
  EXPECT_EQ(AllWrites(), 0u);
}

// A removal finds its receive SA by the transmit entry's old words, at any
// index (each read names its own index); without a counterpart the walk
// stops with 1.
TEST_F(Gbe1Offloads, IpsecRemoval) {
  OpenCode(62);
  SetIpsec({Sa(0), Sa(1), Sa(2)});
  ASSERT_EQ(_HwlGbe1SetupIpsec(adapter_, 0, 1), HWL_SUCCESS);
  ASSERT_EQ(nic_->ipsec.rx.size(), 3u);
  (void)TakeTrace();

  // Entry 2 removed: its receive SA is the third, read after index 1.
  SetIpsec({Sa(0), Sa(1), Sa(2, true)});
  // Entries 0 and 1 are added again first.
  ASSERT_EQ(_HwlGbe1SetupIpsec(adapter_, 0, 1), HWL_SUCCESS);
  ASSERT_EQ(nic_->ipsec.deletes, 1u);
  ASSERT_EQ(nic_->ipsec.rx.size(), 4u);
  EXPECT_EQ(std::count(nic_->ipsec.rx.begin(), nic_->ipsec.rx.end(), nic_->ipsec.rx[0]), 2);
  for (const sim::Lan1gIpsecRxSa& sa : nic_->ipsec.rx) EXPECT_NE(sa.tag, Sa(2).selector_tag);
  EXPECT_TRUE(Traced(TakeTrace(), "Found a match to delete from Rx SA entry"));
  Gbe1IpsecSaEntry kept{};
  std::memcpy(&kept, &adapter_->IpsecConfiguration.SaTable[2], sizeof(kept));
  EXPECT_EQ(kept.selector[0] | kept.selector[3] | kept.selector_tag, 0u);  // stays as an end marker
  EXPECT_EQ(nic_->ipsec.tx[2].tag, 0u);

  // A removal with no receive SA at all.
  nic_->ipsec.rx.clear();
  SetIpsec({Sa(0, true)});
  EXPECT_EQ(_HwlGbe1SetupIpsec(adapter_, 0, 1), 1u);
  EXPECT_TRUE(Traced(TakeTrace(), "Error Found no match in Rx table"));
}

// An engine that never leaves busy: the walk gives up after its bounded
// polls with "Timeout Error".
TEST_F(Gbe1Offloads, IpsecEngineBusyForEver) {
  OpenCode(62);
  nic_->ipsec_busy_reads = std::nullopt;
  SetIpsec({Sa(0), Sa(1)});
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(_HwlGbe1SetupIpsec(adapter_, 0, 1), HwlStatus(kHwlTimeoutError));
  const std::uint64_t elapsed_ms = (machine_.clock.Now() - before) / sim::kMillisecond;
  EXPECT_GE(elapsed_ms, 100u);
  EXPECT_LT(elapsed_ms, 200u);
  EXPECT_TRUE(nic_->ipsec.rx.empty());
  EXPECT_EQ(Writes(kTxSaIndex).size(), 1u);  // the walk ends at the first entry
}

}  // namespace
}  // namespace gbe1_test
