// The gigabit module's receive classification: congestion notification,
// RSS (its table, and frames spread over the queues in MAC loopback),
// five-tuple filters, receive-address slots, the stored transmit offload
// record and the wake-up filters.
#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_i_rx_filters.h"
#include "adapters/module0/gbe1_txrx_filters.h"
#include "adapters/module0/gbe1_txrx_queues.h"
#include "hwl_status.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

constexpr std::uint32_t kBcnControl = 0x35A4;
constexpr std::uint32_t kBcnEtherType = 0xB200;
constexpr std::uint32_t kEtherTypeFilter = 0x5CB0;
constexpr std::uint32_t kRedirection = 0x5C00;
constexpr std::uint32_t kRssKey = 0x5C80;
constexpr std::uint32_t kTupleControl = 0x59E0;
constexpr std::uint32_t kTuplePort = 0x5A80;
constexpr std::uint32_t kTupleMask = 0x5AA0;
constexpr std::uint32_t kWakeUpControl = 0x5808;
constexpr std::uint32_t kWakeUpStatus = 0x5810;

constexpr std::uint32_t kBcn = 0x80000;
constexpr std::uint32_t kRss = 0x1000000;
constexpr std::uint32_t kTuples = 0x4000000;

constexpr std::uint32_t RxHead(std::uint32_t n) { return n < 4 ? 0x2810 + 0x100 * n : 0xC010 + 0x40 * n; }

class Gbe1Rss : public Gbe1Test {
 protected:
  void OpenCode(std::uint32_t code, std::uint32_t flags = GBE1_INIT_CLAIMED) {
    Fit(DeviceIdOfCode(code));
    Open(flags);
  }
  void Set(std::uint32_t offset, std::uint32_t value) { nic_->registers.Set(offset, value); }
  std::vector<std::uint32_t> Table() {
    std::vector<std::uint32_t> words;
    for (std::uint32_t i = 0; i < 32; ++i) words.push_back(Register(kRedirection + 4 * i));
    return words;
  }
};

TEST_F(Gbe1Rss, BcnFeatureAndEtherTypeFilters) {
  OpenCode(62, kOpenWithTxRx);
  Set(kBcnControl, 0x80000004);  // bit 31 and bits 0-1 belong to the feature; bit 2 stays
  Set(kBcnEtherType, 0x00000010);
  EXPECT_EQ(HwlSetEnabledFeatures(adapter_, adapter_->EnabledFeatures | kBcn), HWL_SUCCESS);
  EXPECT_EQ(Register(kExtendedControl) & 0x20000000, 0x20000000u);
  EXPECT_EQ(Register(kBcnControl), 0x00000007u);
  EXPECT_EQ(Register(kBcnEtherType), 0x88860010u);
  EXPECT_EQ(HwlSetEnabledFeatures(adapter_, adapter_->EnabledFeatures & ~kBcn), HWL_SUCCESS);
  EXPECT_EQ(Register(kExtendedControl) & 0x20000000, 0u);
  EXPECT_EQ(Register(kBcnControl), 0x00000004u);

  // Queue and filter indexes fold onto the adapter's counts.
  const std::uint32_t queues = HwlGetRxQueueCount(adapter_);
  ASSERT_EQ(queues, 16u);
  ASSERT_EQ(HwlGetFilterCount(adapter_, 0), 8u);
  (void)TakeTrace();
  EXPECT_EQ(HwlSetupBcn(adapter_, 17, 10, 0x8886, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(kEtherTypeFilter + 8), (1u + 0xB400) << 16 | 0x8886);
  EXPECT_EQ(Register(kBcnEtherType), 0x88860001u);
  EXPECT_EQ(Register(kBcnControl), 3u);
  EXPECT_EQ(HwlSetupBcn(adapter_, 3, 4, 0x88F7, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(kEtherTypeFilter + 16), (3u + 0xA400) << 16 | 0x88F7);
  EXPECT_EQ(HwlSetupBcn(adapter_, 3, 12, 0x8886, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kEtherTypeFilter + 16), 0u);
  EXPECT_EQ(Register(kBcnEtherType), 0u);
  EXPECT_EQ(Register(kBcnControl), 0u);

  OpenCode(64);
  EXPECT_EQ(HwlSetupBcn(adapter_, 1, 1, 0x8886, 1), status::kNotImplemented);
  EXPECT_EQ(HwlGbe1SetEnabledFeatures(adapter_, kBcn), HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature));
  EXPECT_EQ(Register(kBcnEtherType), 0u);
}

TEST_F(Gbe1Rss, RedirectionTableByQueueCount) {
  const struct {
    std::uint32_t code;
    bool pools;  // virtualization on: no RSS queues
    std::array<std::uint32_t, 3> first;
  } kCases[] = {
      {64, false, {0x03020100, 0x07060504, 0x03020100}},
      {68, false, {0x03020100, 0x03020100, 0x03020100}},
      {69, false, {0x01000100, 0x01000100, 0x01000100}},
      {64, true, {0, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << (c.pools ? " with pools" : ""));
    OpenCode(c.code, kOpenWithTxRx);
    adapter_->VirtualizationConfiguration.Mode = c.pools ? 1 : 0;
    for (std::uint32_t i = 0; i < 32; ++i) Set(kRedirection + 4 * i, 0xFFFFFFFF);
    Set(kQueueMode, 0x80000000);
    EXPECT_EQ(HwlSetEnabledFeatures(adapter_, adapter_->EnabledFeatures | kRss), HWL_SUCCESS);
    const std::vector<std::uint32_t> table = Table();
    for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(table[i], c.first[i % 2 == 0 ? 0 : 1]) << i;
    EXPECT_EQ(Register(kQueueMode), 0x80330002u);
    EXPECT_EQ(Register(kReceiveChecksum) & 0x2000, 0x2000u);
    std::set<std::uint32_t> key;
    for (std::uint32_t i = 0; i < 10; ++i) key.insert(Register(kRssKey + 4 * i));
    EXPECT_GT(key.size(), 5u);
    EXPECT_EQ(HwlSetEnabledFeatures(adapter_, adapter_->EnabledFeatures & ~kRss), HWL_SUCCESS);
    EXPECT_EQ(Register(kQueueMode), 0x80330000u);
    EXPECT_EQ(Register(kReceiveChecksum) & 0x2000, 0u);
  }
}

TEST_F(Gbe1Rss, PoolInfoAndRedirectionEntries) {
  OpenCode(64);
  std::uint32_t queues = 99;
  std::uint32_t size = 77;
  EXPECT_EQ(HwlGetVmdqPoolInfo(adapter_, &queues, &size), HWL_SUCCESS);
  EXPECT_EQ(queues, 8u);
  EXPECT_EQ(size, 128u);
  adapter_->VirtualizationConfiguration.Mode = 1;
  size = 77;
  EXPECT_EQ(HwlGetVmdqPoolInfo(adapter_, &queues, &size), HWL_SUCCESS);
  EXPECT_EQ(queues, 0u);
  EXPECT_EQ(size, 77u);  // untouched

  Set(kRedirection + 4, 0x0F0E0D0C);
  Set(kRedirection + 0x7C, 0x00000A00);
  EXPECT_EQ(HwlGetRssRedirectionEntry(adapter_, 5), 0xDu);
  EXPECT_EQ(HwlGetRssRedirectionEntry(adapter_, 7), 0xFu);
  EXPECT_EQ(HwlGetRssRedirectionEntry(adapter_, 128 + 5), 0xDu);  // the index wraps at 128
  EXPECT_EQ(HwlGetRssRedirectionEntry(adapter_, 125), 0xAu);

  OpenCode(62);  // these slots are the later MACs'
  EXPECT_EQ(HwlGetVmdqPoolInfo(adapter_, &queues, &size), status::kNotImplemented);
  EXPECT_EQ(HwlGetFilterCount(adapter_, 1), 0u);
  OpenCode(64);
  EXPECT_EQ(HwlGetFilterCount(adapter_, 1), 8u);
  EXPECT_EQ(HwlGetFilterCount(adapter_, 2), 0u);
}

// A TCP/IPv4 frame from 10.0.0.`host`, port `port`, to the broadcast address.
std::vector<std::uint8_t> TcpFrame(std::uint8_t host, std::uint16_t port) {
  std::vector<std::uint8_t> f(64, 0);
  std::fill(f.begin(), f.begin() + 6, 0xFF);
  const std::uint8_t source[6] = {0x02, 0, 0, 0, 0, 1};
  std::memcpy(&f[6], source, 6);
  f[12] = 0x08;
  f[14] = 0x45;
  f[23] = 6;
  const std::uint8_t addresses[8] = {10, 0, 0, host, 10, 0, 0, 1};
  std::memcpy(&f[26], addresses, 8);
  f[34] = static_cast<std::uint8_t>(port >> 8);
  f[35] = static_cast<std::uint8_t>(port);
  f[36] = 0x00;
  f[37] = 80;
  return f;
}

TEST_F(Gbe1Rss, FramesSpreadOverTheQueuesInMacLoopback) {
  OpenCode(64, kOpenWithTxRx);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  ASSERT_GE(context_->rx_queue_count, 8u);
  // Every queue's ring set up and switched on, not only the first.
  for (std::uint32_t q = 0; q < 8; ++q) {
    ASSERT_EQ(HwlGbe1AllocateReceiveResources(adapter_, 16, 0, q), HWL_SUCCESS);
    _HwlGbe1SetupReceiveStructuresPerQueue(adapter_, &context_->rx_queues[q], q);
    nic_->registers.SetBits(RxHead(q) + 0x18, 0x02000000);
  }
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  std::uint32_t enabled = 0;
  for (std::uint32_t q = 0; q < 8; ++q) enabled += nic_->rings().Enabled(false, q) ? 1 : 0;
  ASSERT_EQ(enabled, 8u);
  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, adapter_->EnabledFeatures | kRss), HWL_SUCCESS);
  nic_->registers.SetBits(kReceiveControl, 0x40);  // MAC loopback
  std::array<std::uint32_t, 8> before{};
  for (std::uint32_t q = 0; q < 8; ++q) before[q] = Register(RxHead(q));
  constexpr std::uint32_t kFrames = 64;
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    nic_->wire.Send(TcpFrame(static_cast<std::uint8_t>(i + 2), static_cast<std::uint16_t>(1024 + 7 * i)));
  }
  std::uint32_t total = 0;
  std::uint32_t used = 0;
  for (std::uint32_t q = 0; q < 8; ++q) {
    const std::uint32_t got = Register(RxHead(q)) - before[q];
    total += got;
    used += got != 0 ? 1 : 0;
  }
  EXPECT_EQ(total, kFrames);
  EXPECT_EQ(nic_->rings().counters.frames_missed, 0u);
  EXPECT_GE(used, 6u);

  // RSS off: everything lands on the first queue again.
  ASSERT_EQ(HwlSetEnabledFeatures(adapter_, adapter_->EnabledFeatures & ~kRss), HWL_SUCCESS);
  const std::uint32_t first = Register(RxHead(0));
  const std::uint32_t second = Register(RxHead(1));
  nic_->wire.Send(TcpFrame(9, 999));
  nic_->wire.Send(TcpFrame(10, 1000));
  EXPECT_EQ(Register(RxHead(0)), first + 2);
  EXPECT_EQ(Register(RxHead(1)), second);
}

TEST_F(Gbe1Rss, DefaultTupleConfigurationClearsEveryFilter) {
  OpenCode(64, kOpenWithTxRx);  // the transmit/receive open stores the defaults
  ASSERT_NE(adapter_->TupleFilterConfiguration.FilterTable, nullptr);
  for (std::uint32_t n = 0; n < 8; ++n) {
    Set(kTupleControl + 4 * n, 0xFFFFFFFF);
    Set(kTuplePort + 4 * n, 0xFFFFFFFF);
    Set(kTupleMask + 4 * n, 0xFFFFFFFF);
  }
  EXPECT_EQ(HwlSetEnabledFeatures(adapter_, adapter_->EnabledFeatures | kTuples), HWL_SUCCESS);
  for (std::uint32_t n = 0; n < 8; ++n) {
    EXPECT_EQ(Register(kTupleControl + 4 * n), 0u) << n;
    EXPECT_EQ(Register(kTuplePort + 4 * n), 0x0FFE0000u) << n;
    EXPECT_EQ(Register(kTupleMask + 4 * n), 0xFFF80000u) << n;
  }
}

TEST_F(Gbe1Rss, TupleFiltersProgramTheCallersTable) {
  OpenCode(64);
  // Without a table (no defaults stored) there is nothing to program.
  EXPECT_EQ(_HwlGbe1SetupTupleFilters(adapter_, 1), status::kInitializationFailed);
  OpenCode(64, kOpenWithTxRx);

  // Entries: 0 programmed (UDP, both flags), 1 without a port (left), 2 cleared.
  std::array<HwlTupleFilter, 8> table{};
  const std::uint8_t programmed[20] = {1, 0, 0, 0, 2, 0, 0, 0, 0x10, 0, 0x12, 0x34, 1, 0x55, 0x18, 5, 1, 0, 0, 0};
  std::memcpy(&table[0], programmed, sizeof(programmed));
  table[2].SecondPort = 0x0100;
  table[2].Reserved[4] = 1;  // clear
  HwlTupleFilterConfiguration configuration{};
  configuration.FilterTable = table.data();
  ASSERT_EQ(HwlSetTupleFilterConfiguration(adapter_, &configuration, 1), HWL_SUCCESS);
  for (std::uint32_t n = 0; n < 3; ++n) {
    Set(kTupleControl + 4 * n, 0x10000001);
    Set(kTuplePort + 4 * n, 0xFFFFFFFF);
    Set(kTupleMask + 4 * n, 0x00100000);
  }
  EXPECT_EQ(HwlSetEnabledFeatures(adapter_, adapter_->EnabledFeatures | kTuples), HWL_SUCCESS);
  EXPECT_EQ(Register(kTupleControl), 0x00550111u | 0x10000000u);
  EXPECT_EQ(Register(kTuplePort), 0x0FFC0000u | 0x1234 | 5u << 29 | 0x20000);
  EXPECT_EQ(Register(kTupleMask), 0x00181FFFu);
  EXPECT_EQ(Register(kTupleControl + 4), 0x10000001u);  // no port: left alone
  EXPECT_EQ(Register(kTupleControl + 8), 0u);
  EXPECT_EQ(Register(kTuplePort + 8), 0x0FFE0000u);
  EXPECT_EQ(Register(kTupleMask + 8), 0x00100000u);

  EXPECT_EQ(HwlSetEnabledFeatures(adapter_, adapter_->EnabledFeatures & ~kTuples), HWL_SUCCESS);  // off clears them all
  EXPECT_EQ(Register(kTupleControl), 0u);
  EXPECT_EQ(Register(kTupleControl + 4), 0u);
}

TEST_F(Gbe1Rss, ReceiveAddressSlots) {
  const std::uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  OpenCode(60);
  EXPECT_EQ(HwlSetReceiveAddressAtIndex(adapter_, 8, address), 1u);
  OpenCode(64);
  EXPECT_EQ(HwlSetReceiveAddressAtIndex(adapter_, 24, address), 1u);
  EXPECT_EQ(HwlSetReceiveAddressAtIndex(adapter_, 3, nullptr), 1u);
  EXPECT_FALSE(HwlFindReceiveAddress(adapter_, address, 0));
  ASSERT_EQ(HwlSetReceiveAddressAtIndex(adapter_, 3, address), HWL_SUCCESS);
  EXPECT_EQ(Register(0x5418), 0x33221102u);
  EXPECT_TRUE(HwlFindReceiveAddress(adapter_, address, 0));
  EXPECT_TRUE(HwlFindReceiveAddress(adapter_, address, 8));  // the pool folds onto the pool count
  EXPECT_FALSE(HwlFindReceiveAddress(adapter_, address, 1));
  const std::uint8_t other[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x56};
  EXPECT_FALSE(HwlFindReceiveAddress(adapter_, other, 0));
  EXPECT_FALSE(HwlFindReceiveAddress(adapter_, nullptr, 0));
}

TEST_F(Gbe1Rss, OffloadRecordChangeFlag) {
  const struct {
    std::uint32_t code;
    std::size_t offset;  // the byte changed
    std::uint8_t changed_given;
    std::uint8_t changed_after;
  } kCases[] = {
      {64, 0, 0, 0},   // the flag word alone
      {64, 24, 0, 0},  // the payload length on the later MACs
      {52, 24, 0, 1},  // but not on the earlier ones
      {64, 20, 0, 1},  // the segment size
      {64, 0, 1, 1},   // the caller's flag stands
      {64, 31, 0, 1},  // reserved bytes count too
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " byte " << c.offset);
    OpenCode(c.code);
    HwlTxOffloadConfiguration record{};
    record.Data[2] = 14;
    record.Data[4] = 20;
    ASSERT_EQ(HwlSetTxOffloadConfiguration(adapter_, &record), HWL_SUCCESS);
    adapter_->TxOffloadConfiguration.Changed = 0;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
    bytes[c.offset] ^= 0x5A;
    record.Changed = c.changed_given;
    ASSERT_EQ(HwlSetTxOffloadConfiguration(adapter_, &record), HWL_SUCCESS);
    EXPECT_EQ(adapter_->TxOffloadConfiguration.Changed, c.changed_after);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&adapter_->TxOffloadConfiguration)[c.offset], bytes[c.offset]);
  }
  EXPECT_EQ(HwlSetTxOffloadConfiguration(adapter_, nullptr), 1u);
}

TEST_F(Gbe1Rss, WakeUpFilters) {
  OpenCode(64);
  EXPECT_EQ(HwlSetWakeUpFilters(adapter_, 0x0000000F), HWL_SUCCESS);
  EXPECT_EQ(Register(kWakeUpControl), 0x0000000Fu);
  Set(kWakeUpStatus, 0x00010005);
  std::uint32_t status = 0;
  EXPECT_EQ(HwlGetWakeUpStatus(adapter_, &status), HWL_SUCCESS);
  EXPECT_EQ(status, 0x00010005u);
  EXPECT_EQ(HwlClearWakeUpStatus(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Register(kWakeUpStatus), 0u);
  EXPECT_EQ(HwlGetWakeUpStatus(adapter_, nullptr), 1u);
  OpenCode(62);
  EXPECT_EQ(HwlSetWakeUpFilters(adapter_, 1), status::kNotImplemented);
}

}  // namespace
}  // namespace gbe1_test
