// The 10-gigabit module's accumulated statistics on one controller per
// case: the counters a test puts in the model's clear-on-read registers
// reach their slots of the 200 once, dorran's own offsets and missed-packet
// correction, the integrated PHY's counters, the reset, and a short buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>

#include "adapters/module3/lan10g_i_statistics.h"
#include "sim/devices/lan10g/lan10g_phy_kinds.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

using Lan10gStatistics = Lan10gControllerTest;
using Totals = std::array<std::uint64_t, LAN10G_STATISTICS_COUNT>;

constexpr std::uint16_t kTessalReduced = 0x54FF;  // no PHY counters on the reduced platform

// A register's value as the fixture leaves it: its own offset, so every
// register tells which one a counter took.
std::uint64_t V(std::uint32_t offset) { return offset; }

Totals Read(HwlAdapter* adapter) {
  Totals totals{};
  EXPECT_EQ(HwlGetStatistics(adapter, totals.data(), LAN10G_STATISTICS_BYTES), HWL_SUCCESS);
  return totals;
}

// The counters that are not 0, by index.
std::map<std::uint32_t, std::uint64_t> NonZero(const Totals& totals) {
  std::map<std::uint32_t, std::uint64_t> counted;
  for (std::uint32_t k = 0; k < totals.size(); ++k) {
    if (totals[k] != 0) counted[k] = totals[k];
  }
  return counted;
}

void SetEveryCounter(sim::Lan10g& nic) {
  for (const std::uint32_t offset : nic.counters()) nic.SetCounter(offset, static_cast<std::uint32_t>(V(offset)));
}

// Every register fitted counts in its counter once; a second read on the
// idle link changes nothing, and no register is read twice in one call.
TEST_F(Lan10gStatistics, EachRegisterReachesItsCounterOnce) {
  constexpr std::uint64_t kMissedSum = 8 * 0x3FA0 + 4 * 28;
  const std::map<std::uint32_t, std::uint64_t> kCommon = {
      {0, V(0x4000)},   {1, V(0x4004)},  {3, V(0x4010)},
      {4, 0},           {5, V(0x3FA0)},  {12, V(0x3FBC)},
      {16, V(0x3F60)},  {17, V(0x41A4)}, {19, V(0x41A8)},
      {27, V(0x3F1C)},  {28, V(0x4140)}, {51, V(0x417C)},
      {52, V(0x405C)},  {58, V(0x4074)}, {61, V(0x4080)},
      {62, V(0x4088) | V(0x408C) << 32}, {63, V(0x4090) | V(0x4094) << 32},
      {64, V(0x3FC0)},  {71, V(0x3FDC)}, {77, V(0x40B8)},
      {78, V(0xCF90)},  {79, V(0x40C0) | V(0x40C4) << 32},
      {80, V(0x40D0)},  {81, V(0x40D4)}, {89, V(0x40F4)},
      {90, V(0x4120)},  {91, V(0x1030)}, {106, V(0x13F0)},
      {122, V(0x63F0)}, {138, V(0x13F4)}, {139, V(0x8700)},
      {154, V(0x8778)}, {155, 0},        {194, 0},
      {195, 0},         {199, 0},
  };
  const std::map<std::uint32_t, std::uint64_t> kDorranCounters = {
      {0, V(0x4000)},   {4, kMissedSum},   {5, V(0x3FA0)},    {12, V(0x3FBC)},
      {16, V(0x3F60)},  {17, V(0xCF60)},   {19, V(0xCF68)},   {28, V(0xCF00)},
      {44, V(0xCF20)},  {51, V(0xCF3C)},   {58, V(0x4074)},   {60, V(0x407C)},
      {62, V(0x408C)},  {63, V(0x4094)},   {64, V(0x3FC0)},   {79, V(0x40C4)},
      {80, V(0x40D0)},  {81, V(0x40D4)},   {90, V(0x4120)},   {139, V(0x6034)},
      {154, V(0x63F4)}, {155, 0},          {199, 0},
  };
  // Revision-0 dorran silicon keeps the later generations' reads: its own
  // offsets stay unread and no missed total is kept.
  const std::map<std::uint32_t, std::uint64_t> kDorranRevision0 = {
      {0, V(0x4000)},   {4, 0},          {5, V(0x3FA0)},  {16, V(0x3F60)}, {17, 0},
      {58, V(0x4074)},  {62, V(0x4088) | V(0x408C) << 32}, {90, V(0x4120)},  {123, V(0x1034)},
      {139, 0},
  };
  const struct {
    const char* name;
    std::uint16_t device_id;
    std::uint8_t revision;
    const std::map<std::uint32_t, std::uint64_t>* expected;
  } kCases[] = {
      {"velnik", kVelnik, 1, &kCommon},
      {"dorran", kDorran, 1, &kDorranCounters},
      {"dorran revision 0", kDorran, 0, &kDorranRevision0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id, c.revision);
    Open();
    SetEveryCounter(*nic_);
    nic_->registers.log.clear();
    const Totals first = Read(adapter_);
    for (const auto& [counter, value] : *c.expected) EXPECT_EQ(first[counter], value) << "counter " << counter;
    std::map<std::uint32_t, int> reads;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (!access.write) ++reads[access.offset];
    }
    for (const auto& [offset, n] : reads) EXPECT_EQ(n, 1) << std::hex << offset;
    EXPECT_EQ(Read(adapter_), first) << "nothing counted twice";
    Close();
  }
}

// Dorran counts missed packets inside counters 58 and 60: each read takes
// that read's missed packets out again, unless the counter is below them.
TEST_F(Lan10gStatistics, DorranTakesMissedPacketsOutOfTheReceiveCounts) {
  Fit(kDorran);
  Open();
  const struct {
    std::uint32_t missed_per_class;
    std::uint32_t at_4074, at_407c;
    std::uint64_t counter4, counter58, counter60;  // accumulated after this read
  } kReads[] = {
      {1, 100, 5, 8, 92, 5},  // 60 is below the 8 missed: the plain sum
      {2, 10, 20, 24, 86, 9},  // 58 at 102 and 60 at 25 each give back the 16 missed
      {0, 0, 0, 24, 86, 9},    // idle
  };
  for (const auto& r : kReads) {
    SCOPED_TRACE(r.missed_per_class);
    for (std::uint32_t i = 0; i < 8; ++i) nic_->SetCounter(0x3FA0 + 4 * i, r.missed_per_class);
    nic_->SetCounter(0x4074, r.at_4074);
    nic_->SetCounter(0x407C, r.at_407c);
    const Totals totals = Read(adapter_);
    EXPECT_EQ(totals[4], r.counter4);
    EXPECT_EQ(totals[5], totals[4] / 8);
    EXPECT_EQ(totals[58], r.counter58);
    EXPECT_EQ(totals[60], r.counter60);
  }
}

// Tessal's integrated PHY counts in MDIO device 3: counter 194 a 32-bit
// pair, 195 a 21-bit one; not on the reduced platform, nor on orvik.
TEST_F(Lan10gStatistics, TessalAddsItsPhyCounters) {
  const struct {
    std::uint16_t device_id;
    bool counted;
  } kCases[] = {{kTessal, true}, {kTessalReduced, false}, {kOrvik, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id);
    Fit(c.device_id, [](sim::Lan10g& nic) {
      nic.UsePhy(sim::lan10g_phy::kIntegrated, sim::lan10g_phy::kIntegratedId, 0);
    });
    Open();
    sim::Phy45& phy = *nic_->phy();
    const auto poke = [&phy] {
      phy.Poke(3, 0xE820, 0x1234);
      phy.Poke(3, 0xE821, 0x5678);
      phy.Poke(3, 0xE810, 0x9ABC);
      phy.Poke(3, 0xE811, 0xFFFF);  // bits 5-15 are no count
    };
    poke();
    Totals totals = Read(adapter_);
    EXPECT_EQ(totals[194], c.counted ? 0x56781234u : 0u);
    EXPECT_EQ(totals[195], c.counted ? 0x1F9ABCu : 0u);
    if (c.counted) {
      poke();
      totals = Read(adapter_);
      EXPECT_EQ(totals[194], 2 * 0x56781234ull);
      EXPECT_EQ(totals[195], 2 * 0x1F9ABCull);
      EXPECT_EQ(Read(adapter_), totals) << "the PHY's counters clear when read";
    }
    Close();
  }
}

// A reset clears the hardware's counters, then the totals: what traffic
// left before it never shows, on any register of the table.
TEST_F(Lan10gStatistics, ResetStartsEveryCounterFromZero) {
  for (const std::uint16_t device_id : {kVelnik, kDorran}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Fit(device_id);
    Open();
    SetEveryCounter(*nic_);
    EXPECT_NE(Read(adapter_), Totals{});
    SetEveryCounter(*nic_);
    EXPECT_EQ(HwlResetStatistics(adapter_), HWL_SUCCESS);
    EXPECT_EQ(NonZero(Read(adapter_)), (std::map<std::uint32_t, std::uint64_t>{}));
    nic_->SetCounter(0x40D0, 3);
    EXPECT_EQ(Read(adapter_)[80], 3u);
    Close();
  }
  EXPECT_EQ(_HwlLan10gResetStatistics(nullptr), status::kAdapterHandleIsInvalid);
}

// A buffer short of the 200 counters is refused before any register is
// read, whatever the handle; a large enough one needs a valid handle.
TEST_F(Lan10gStatistics, AShortBufferIsRefusedBeforeAnyRead) {
  Fit(kDorran);
  Open();
  nic_->SetCounter(0x4000, 7);
  std::array<std::uint8_t, LAN10G_STATISTICS_BYTES> buffer{};
  nic_->registers.log.clear();
  EXPECT_EQ(HwlGetStatistics(adapter_, buffer.data(), LAN10G_STATISTICS_BYTES - 1), status::kNotEnoughSpace);
  EXPECT_EQ(_HwlLan10gGetStatistics(adapter_, buffer.data(), LAN10G_STATISTICS_BYTES - 1), status::kNotEnoughSpace);
  EXPECT_EQ(_HwlLan10gDorranGetStatistics(adapter_, buffer.data(), 0), status::kNotEnoughSpace);
  EXPECT_EQ(HwlGetStatistics(adapter_, nullptr, LAN10G_STATISTICS_BYTES), 1u);
  EXPECT_TRUE(nic_->registers.log.empty());
  for (const auto get : {_HwlLan10gGetStatistics, _HwlLan10gDorranGetStatistics}) {
    EXPECT_EQ(get(nullptr, buffer.data(), LAN10G_STATISTICS_BYTES - 1), status::kNotEnoughSpace);
    EXPECT_EQ(get(nullptr, buffer.data(), LAN10G_STATISTICS_BYTES), status::kAdapterHandleIsInvalid);
  }
  EXPECT_EQ(buffer, decltype(buffer){}) << "nothing copied";
  EXPECT_EQ(Read(adapter_)[0], 7u) << "the refused calls took nothing";
}

}  // namespace
}  // namespace lan10g_test
