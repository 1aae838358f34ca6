// The gigabit module's unit switches, receive filters, offload feature
// switch, virtualization pools, queue layout and DCB layout.
#include <algorithm>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_txrx.h"
#include "adapters/module0/gbe1_txrx_filters.h"
#include "hwl_status.h"
#include "support/gbe1_fixture.h"

namespace gbe1_test {
namespace {

constexpr std::uint32_t kDeviceControl = 0x0;
constexpr std::uint32_t kTransmitControl = 0x400;
constexpr std::uint32_t kVlanTable = 0x5600;
constexpr std::uint32_t kValid = 0x80000000;

constexpr std::uint32_t AddressHigh(std::uint32_t i) { return (i < 16 ? 0x5400 + 8 * i : 0x54E0 + 8 * (i - 16)) + 4; }

class Gbe1Filters : public Gbe1Test {
 protected:
  void OpenCode(std::uint32_t code) {
    Fit(code == 1 ? kKelbin : DeviceIdOfCode(code));
    Open();
  }
  void SetUp() override {
    mask_ = HwlGetDebugMask();
    HwlSetDebugMask(0x200 | 0x18);
  }
  void TearDown() override {
    HwlSetDebugMask(mask_);
    Gbe1Test::TearDown();
  }
  bool Traced(const std::string& text) {
    const std::vector<std::string> trace = TakeTrace();
    return std::any_of(trace.begin(), trace.end(),
                       [&text](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  // The writes software made to `offset` since the log was last cleared.
  std::vector<std::uint32_t> WritesTo(std::uint32_t offset) const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write && access.offset == offset) values.push_back(static_cast<std::uint32_t>(access.value));
    }
    return values;
  }
  bool AnyWriteIn(std::uint32_t first, std::uint32_t end) const {
    return std::any_of(nic_->registers.log.begin(), nic_->registers.log.end(),
                       [&](const sim::RegisterAccess& a) { return a.write && a.offset >= first && a.offset < end; });
  }

  HWL_DEBUG_MASK mask_ = 0;
};

// ---- units -------------------------------------------------------------------------------------

TEST_F(Gbe1Filters, UnitsSwitchOff) {
  OpenCode(20);
  nic_->registers.Set(kTransmitControl, 0xFFFFFFFF);
  nic_->registers.Set(kReceiveControl, 0xFFFFFFFF);
  for (std::uint32_t entry = 0; entry < 16; ++entry) nic_->registers.Set(AddressHigh(entry), 0x80001234);
  nic_->registers.log.clear();
  EXPECT_EQ(HwlSetTransmitUnit(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kTransmitControl), 0xFFFFFFFDu);
  EXPECT_EQ(HwlSetReceiveUnit(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kReceiveControl), ~0x801Eu);
  for (std::uint32_t entry = 0; entry < 15; ++entry) EXPECT_EQ(Register(AddressHigh(entry)), 0x1234u) << entry;
  EXPECT_EQ(Register(AddressHigh(15)), 0x80001234u);
  EXPECT_EQ(WritesTo(0x5800), std::vector<std::uint32_t>{0});
  EXPECT_TRUE(WritesTo(0x2814).empty());  // only one part touches it
  EXPECT_EQ(HwlGbe1SetReceiveUnit(nullptr, 0), HwlStatus(kHwlAdapterHandleIsInvalid));
  EXPECT_EQ(HwlGbe1SetTransmitUnit(nullptr, 1), HwlStatus(kHwlAdapterHandleIsInvalid));
}

TEST_F(Gbe1Filters, UnitsSwitchOn) {
  Fit(DeviceIdOfCode(60));
  Open(GBE1_INIT_CLAIMED | GBE1_INIT_TXRX);
  nic_->registers.Set(kReceiveControl, 0);
  nic_->registers.Set(AddressHigh(0), 0x1234);
  EXPECT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(kReceiveControl), 0x801Eu);
  EXPECT_EQ(Register(AddressHigh(0)), 0x80001234u);
  // The transmit unit comes on with its current queue.
  ASSERT_EQ(HwlAllocateTransmitResources(adapter_, 0, 0), HWL_SUCCESS);
  ASSERT_EQ(HwlSetCurrentTxQueue(adapter_, 1), HWL_SUCCESS);
  nic_->registers.Set(kTransmitControl, 0);
  nic_->registers.Set(0x3928, 0);  // queue 1's control
  EXPECT_FALSE(HwlIsQueueEnabled(adapter_, 1, 1));
  EXPECT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(kTransmitControl) & 0x2, 0x2u);
  EXPECT_TRUE(HwlIsQueueEnabled(adapter_, 1, 1));
}

// With the pools on, the later MACs keep promiscuous reception off.
TEST_F(Gbe1Filters, ReceiveUnitLeavesPromiscuousOffUnderPools) {
  const struct {
    std::uint32_t code;
    std::uint32_t mode;
    std::uint32_t control;
  } kCases[] = {
      {62, 0x3, 0x6},
      {64, 0x7, 0x6},
      {62, 0x1, 0x801E},  // pools need both bits
      {60, 0x3, 0x801E},  // before the pool-aware MACs
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " mode " << c.mode);
    OpenCode(c.code);
    nic_->registers.Set(kReceiveControl, 0);
    nic_->registers.Set(kQueueMode, c.mode);
    TakeTrace();
    EXPECT_EQ(HwlGbe1SetReceiveUnit(adapter_, 1), HWL_SUCCESS);
    EXPECT_EQ(Register(kReceiveControl), c.control);
    EXPECT_EQ(Traced("VMDq is set. Disabling promiscuious modes unicast, multicast, and broadcast in RCTL register\n"),
              c.control == 0x6);
  }
}

// One pellam part clears bit 12 of 0x2814 both ways; its siblings do not.
TEST_F(Gbe1Filters, OnePartClearsItsReceiveBit) {
  for (const std::uint16_t id : {LAN1G_DEV_ID_PELLAM_RX_BIT12, DeviceIdOfCode(60)}) {
    for (const std::uint8_t on : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << std::hex << id << " on " << int{on});
      Fit(id);
      Open();
      nic_->registers.Set(0x2814, 0xFFFFFFFF);
      EXPECT_EQ(HwlGbe1SetReceiveUnit(adapter_, on), HWL_SUCCESS);
      EXPECT_EQ(Register(0x2814), id == LAN1G_DEV_ID_PELLAM_RX_BIT12 ? 0xFFFFEFFFu : 0xFFFFFFFFu);
    }
  }
}

// The later generations re-arm receive queue 0's tail; the validation board
// of code 64 first waits and then gives the ring all but one slot.
TEST_F(Gbe1Filters, ReceiveUnitRearmsQueueZero) {
  const struct {
    std::uint16_t device_id;
    std::uint32_t tail_writes;  // to queue 0's tail
    std::uint64_t waited_ms;
  } kCases[] = {
      {DeviceIdOfCode(20), 0, 0},
      {DeviceIdOfCode(60), 1, 0},
      {DeviceIdOfCode(64), 1, 0},
      {0x11BF, 2, 500},  // code 64's validation board
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id);
    Fit(c.device_id);
    Open();
    // Queue 0's ring as set up, without the memory behind it.
    Gbe1RxQueue& queue = context_->rx_queues[0];
    const Gbe1RxQueue saved = queue;
    queue.descriptor_count = 16;
    queue.tail_register = 0x2818;
    nic_->registers.Set(0x2818, 5);
    nic_->registers.log.clear();
    const std::uint64_t before = machine_.clock.Now();
    EXPECT_EQ(HwlGbe1SetReceiveUnit(adapter_, 1), HWL_SUCCESS);
    EXPECT_GE((machine_.clock.Now() - before) / sim::kMillisecond, c.waited_ms);
    const std::vector<std::uint32_t> writes = WritesTo(0x2818);
    EXPECT_EQ(writes.size(), c.tail_writes);
    if (c.tail_writes == 2) {
      EXPECT_EQ(writes[0], 15u);
    }
    queue = saved;

    // Before queue 0's ring is set up its record names no tail: nothing is
    // written in its place (offset 0 is device control).
    nic_->registers.log.clear();
    EXPECT_EQ(HwlGbe1SetReceiveUnit(adapter_, 1), HWL_SUCCESS);
    EXPECT_TRUE(WritesTo(0x0).empty());
    EXPECT_TRUE(WritesTo(0x2818).empty());
  }
}

// ---- the feature switch ----------------------------------------------------------------------------

TEST_F(Gbe1Filters, FeatureSwitchSetsAndClearsItsBits) {
  const struct {
    const char* name;
    std::uint32_t current;
    std::uint32_t wanted;
    std::uint32_t offset;
    std::uint32_t before;
    std::uint32_t after;
  } kCases[] = {
      {"transmit bit 3 on", 0, 0x2000, kTransmitControl, 0, 0x8},
      {"transmit bit 3 stays", 0x2000, 0, kTransmitControl, 0x8, 0x8},
      {"0x40 → bit 9", 0, 0x40, kReceiveChecksum, 0, 0x200},
      {"0x80 → bit 9", 0, 0x80, kReceiveChecksum, 0, 0x200},
      {"0x10 → bit 8", 0, 0x10, kReceiveChecksum, 0, 0x100},
      {"0x20 → bit 10", 0, 0x20, kReceiveChecksum, 0, 0x400},
      {"0x400000 → bit 11", 0, 0x400000, kReceiveChecksum, 0, 0x800},
      {"all off", 0x4000F0, 0, kReceiveChecksum, 0xFFFFFFFF, ~0xF00u},
      {"descriptor offloads: nothing", 0, 0xD, kReceiveChecksum, 0x5A, 0x5A},
      {"bit 31 does not hide the others", 0, 0x80000010, kReceiveChecksum, 0, 0x100},
      {"nor when they go", 0x80000010, 0, kReceiveChecksum, 0x100, 0},
  };
  OpenCode(64);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    adapter_->EnabledFeatures = c.current;
    nic_->registers.Set(c.offset, c.before);
    EXPECT_EQ(HwlGbe1SetEnabledFeatures(adapter_, c.wanted), HWL_SUCCESS);
    EXPECT_EQ(Register(c.offset), c.after);
  }
  adapter_->EnabledFeatures = 0;
}

TEST_F(Gbe1Filters, ChecksumOffloadModeTracesBothWays) {
  Fit(DeviceIdOfCode(64));
  Open(GBE1_INIT_CLAIMED | GBE1_INIT_TXRX);  // which gives the adapter its supported features
  TakeTrace();
  EXPECT_EQ(HwlSetEnabledFeatures(adapter_, 0x400000), HWL_SUCCESS);
  EXPECT_EQ(HwlGetEnabledFeatures(adapter_), 0x400000u);
  EXPECT_TRUE(Traced("Checksum offload mode enabled\n"));
  EXPECT_EQ(Register(kReceiveChecksum) & 0x800, 0x800u);
  EXPECT_EQ(HwlSetEnabledFeatures(adapter_, 0), HWL_SUCCESS);
  EXPECT_TRUE(Traced("Checksum offload mode enabled\n"));
  EXPECT_EQ(Register(kReceiveChecksum) & 0x800, 0u);
}

// The offload set-ups that are not part of the module answer "not
// supported", and a failure is not hidden by a later success.
TEST_F(Gbe1Filters, FeatureSwitchRefusals) {
  const struct {
    std::uint32_t code;
    std::uint32_t current;
    std::uint32_t wanted;
    std::uint32_t checksum;  // receive checksum control after
  } kCases[] = {
      {1, 0, 0x10, 0},               // the oldest MAC has none
      {62, 0, 0x4000 | 0x8000, 0},   // link security, then IPsec refused beside it
      {64, 0, 0x8000, 0},            // IPsec is code 62's alone
      {64, 0, 0x10 | 0x8000, 0x100},  // the checksum bit still set
      {64, 0, 0x80000, 0},            // congestion notification is the code-62 MAC's only
      {64, 0x10, 0x8000, 0},          // the disabling that follows succeeds
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " " << std::hex << c.current << " → " << c.wanted);
    OpenCode(c.code);
    adapter_->EnabledFeatures = c.current;
    if (c.code != 1) nic_->registers.Set(kReceiveChecksum, c.current & 0x10 ? 0x100 : 0);
    nic_->registers.log.clear();
    EXPECT_EQ(HwlGbe1SetEnabledFeatures(adapter_, c.wanted), HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature));
    if (c.code == 1) {
      EXPECT_TRUE(nic_->registers.log.empty());
    } else {
      EXPECT_EQ(Register(kReceiveChecksum), c.checksum);
    }
    adapter_->EnabledFeatures = 0;
  }
}

// ---- promiscuous modes, bad frames ----------------------------------------------------------------

TEST_F(Gbe1Filters, PromiscuousModes) {
  OpenCode(20);
  for (std::uint32_t modes = 0; modes < 8; ++modes) {
    for (const std::uint32_t before : {0u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(::testing::Message() << "modes " << modes << " from " << std::hex << before);
      nic_->registers.Set(kReceiveControl, before);
      EXPECT_EQ(HwlSetPromiscuousModes(adapter_, modes), HWL_SUCCESS);
      const std::uint32_t bits = (modes & 1 ? 0x8 : 0) | (modes & 2 ? 0x10 : 0) | (modes & 4 ? 0x8000 : 0);
      EXPECT_EQ(Register(kReceiveControl), (before & ~0x8018u) | bits);
    }
  }
}

TEST_F(Gbe1Filters, StoreBadPackets) {
  OpenCode(60);
  nic_->registers.Set(kReceiveControl, 0x8002);
  EXPECT_EQ(HwlSetStoreBadPackets(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(kReceiveControl), 0x8006u);
  EXPECT_EQ(HwlSetStoreBadPackets(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kReceiveControl), 0x8002u);
}

// ---- VLAN ------------------------------------------------------------------------------------------

TEST_F(Gbe1Filters, VlanFilteringFillsAndClearsTheTable) {
  for (const std::uint32_t code : {1u, 20u, 60u, 64u}) {
    SCOPED_TRACE(::testing::Message() << "code " << code);
    OpenCode(code);
    // The oldest MAC keeps its table lower down.
    const std::uint32_t table = code == 1 ? 0x600 : kVlanTable;
    nic_->registers.Set(kReceiveControl, 0x80000);
    EXPECT_EQ(HwlSetVlanFiltering(adapter_, 1), HWL_SUCCESS);
    EXPECT_EQ(Register(kDeviceControl) & 0x40000000, 0x40000000u);
    EXPECT_EQ(Register(kReceiveControl), 0x40000u);
    for (std::uint32_t word = 0; word < 128; ++word) {
      const std::uint32_t expected = word == 1 ? 0 : word == 127 ? 0xAAAAAAAA : 0xFFFFFFFF;
      ASSERT_EQ(Register(table + 4 * word), expected) << "word " << word;
    }
    const struct {
      std::uint32_t id;
      bool passes;
    } kIds[] = {{0, true}, {31, true}, {32, false}, {63, false}, {64, true}, {4064, false}, {4065, true},
                {4095, true}, {4096 + 32, false}};  // ids wrap at the table's end
    for (const auto& id : kIds) EXPECT_EQ(HwlGetVlanFilter(adapter_, id.id), id.passes) << "id " << id.id;

    EXPECT_EQ(HwlSetVlanFiltering(adapter_, 0), HWL_SUCCESS);
    EXPECT_EQ(Register(kDeviceControl) & 0x40000000, 0u);
    EXPECT_EQ(Register(kReceiveControl), 0u);
    for (std::uint32_t word = 0; word < 128; ++word) ASSERT_EQ(Register(table + 4 * word), 0u) << "word " << word;
    EXPECT_FALSE(HwlGetVlanFilter(adapter_, 0));
  }
}

// The chipset MACs filter by device control alone and pass every id.
TEST_F(Gbe1Filters, ChipsetVlanFilteringIsDeviceControlOnly) {
  for (std::uint32_t code = 50; code <= 55; ++code) {
    SCOPED_TRACE(::testing::Message() << "code " << code);
    OpenCode(code);
    nic_->registers.Set(kReceiveControl, 0x80000);
    nic_->registers.log.clear();
    EXPECT_EQ(HwlSetVlanFiltering(adapter_, 1), HWL_SUCCESS);
    EXPECT_EQ(Register(kDeviceControl) & 0x40000000, 0x40000000u);
    EXPECT_EQ(Register(kReceiveControl), 0x80000u);
    EXPECT_FALSE(AnyWriteIn(kVlanTable, kVlanTable + 512));
    for (const std::uint32_t id : {0u, 1u, 32u, 33u, 4064u, 4095u}) EXPECT_TRUE(HwlGetVlanFilter(adapter_, id)) << id;
    EXPECT_EQ(HwlSetVlanFiltering(adapter_, 0), HWL_SUCCESS);
    EXPECT_EQ(Register(kDeviceControl) & 0x40000000, 0u);
  }
}

// ---- receive addresses -----------------------------------------------------------------------------

TEST_F(Gbe1Filters, ReceiveAddressesWithinTheCount) {
  constexpr std::uint8_t kAddress[6] = {0x02, 0x1B, 0x21, 0x3A, 0x4C, 0x5D};
  for (const std::uint32_t code : {20u, 52u, 60u, 64u, 65u}) {
    SCOPED_TRACE(::testing::Message() << "code " << code);
    OpenCode(code);
    const std::uint32_t count = HwlGetReceiveAddressCount(adapter_);
    ASSERT_GT(count, 1u);
    const std::uint32_t last = count - 1;
    EXPECT_EQ(HwlSetReceiveAddress(adapter_, kAddress, last), HWL_SUCCESS);
    EXPECT_EQ(Register(AddressHigh(last) - 4), 0x3A211B02u);
    EXPECT_EQ(Register(AddressHigh(last)), kValid | 0x5D4Cu);
    std::uint8_t address[6] = {};
    std::uint64_t pool = 0x0000000700000007;
    std::uint8_t valid = 0;
    EXPECT_EQ(HwlGetReceiveAddress(adapter_, last, address, &pool, &valid), HWL_SUCCESS);
    EXPECT_TRUE(std::equal(address, address + 6, kAddress));
    EXPECT_EQ(pool, 0u);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(HwlGetReceiveAddress(adapter_, last, address, nullptr, nullptr), HWL_SUCCESS);

    // At the count: refused, and nothing is written.
    nic_->registers.log.clear();
    EXPECT_EQ(HwlSetReceiveAddress(adapter_, kAddress, count), 1);
    EXPECT_EQ(HwlSetReceiveAddress(adapter_, kAddress, 0xFFFFFFFF), 1);
    EXPECT_FALSE(AnyWriteIn(0x5400, 0x5600));
    EXPECT_EQ(HwlGetReceiveAddress(adapter_, count, address, &pool, &valid), 1);
    EXPECT_EQ(HwlSetReceiveAddress(adapter_, nullptr, 0), 1);
    EXPECT_EQ(HwlGbe1GetReceiveAddress(adapter_, 0, nullptr, nullptr, nullptr), 1);
  }
}

TEST_F(Gbe1Filters, ReceiveAddressPoolOut) {
  const struct {
    std::uint32_t code;
    std::uint32_t field;  // high word bits 18-25
    std::uint32_t pool;
  } kCases[] = {
      {52, 1, 1}, {60, 3, 3}, {60, 0xA5, 0xA5},  // a pool number
      {62, 0x24, 5}, {64, 0x01, 0}, {64, 0x80, 7}, {65, 0, 0},  // one bit per pool: the highest
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " field " << std::hex << c.field);
    OpenCode(c.code);
    nic_->registers.Set(AddressHigh(1), c.field << 18);
    std::uint8_t address[6];
    std::uint64_t pool = 0x0000006300000063;
    std::uint8_t valid = 9;
    EXPECT_EQ(HwlGetReceiveAddress(adapter_, 1, address, &pool, &valid), HWL_SUCCESS);
    EXPECT_EQ(pool, c.pool);
    EXPECT_EQ(valid, 0);
  }
}

// ---- virtualization --------------------------------------------------------------------------------

TEST_F(Gbe1Filters, VirtualizationNumbersThePools) {
  const struct {
    std::uint32_t code;
    std::uint32_t mode;     // 0x5818 after, from all ones
    std::uint32_t pools;
    bool one_hot;
  } kCases[] = {
      {52, 0xFFFFFFFE, 2, false},
      {60, 0xFFFFFFFB, 4, false},
      {62, 0xFFFFFFFB, 8, true},
      {64, 0xFFFFFFFB, 8, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code);
    OpenCode(c.code);
    const std::uint32_t count = HwlGetReceiveAddressCount(adapter_);
    nic_->registers.Set(kQueueMode, 0xFFFFFFFF);
    nic_->registers.Set(0x581C, 0xFFFFFFFF);
    for (std::uint32_t i = 0; i < count; ++i) nic_->registers.Set(AddressHigh(i), 0x03FC0000 | i);
    EXPECT_EQ(HwlSetVirtualizationMode(adapter_, 1), HWL_SUCCESS);
    EXPECT_EQ(Register(kQueueMode), c.mode);
    EXPECT_EQ(Register(0x581C), c.code == 52 ? 0xFFFFFFFFu : 0u);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t pool = i % c.pools;
      const std::uint32_t field = c.one_hot ? 1u << pool : pool;
      EXPECT_EQ(Register(AddressHigh(i)), kValid | field << 18 | i) << "entry " << i;
    }
    // Off: the mode bits go, the addresses stay as they are.
    EXPECT_EQ(HwlSetVirtualizationMode(adapter_, 0), HWL_SUCCESS);
    EXPECT_EQ(Register(kQueueMode), c.code == 52 ? 0xFFFFFFFCu : 0xFFFFFFF8u);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t pool = i % c.pools;
      EXPECT_EQ(Register(AddressHigh(i)), kValid | (c.one_hot ? 1u << pool : pool) << 18 | i) << "entry " << i;
    }
  }
}

// Called through the header on a MAC without pools, the entries are only
// written back.
TEST_F(Gbe1Filters, VirtualizationLeavesOtherMacsAddressesAlone) {
  OpenCode(20);
  EXPECT_EQ(HwlSetVirtualizationMode(adapter_, 1), HwlStatus(kHwlNotImplemented));
  nic_->registers.Set(AddressHigh(2), 0x1234);
  EXPECT_EQ(HwlGbe1SetVirtualizationMode(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(AddressHigh(2)), 0x1234u);
}

// ---- queue layout, DCB -------------------------------------------------------------------------------

TEST_F(Gbe1Filters, QueueLayoutByCode) {
  const struct {
    std::uint32_t code;
    std::uint32_t pools;
    std::uint32_t second;
    std::uint8_t flag;
  } kCases[] = {
      {20, 1, 1, 1},  // the slot is empty: the generic answer
      {52, 2, 2, 0}, {53, 1, 1, 1}, {60, 4, 1, 1}, {62, 8, 2, 0}, {64, 8, 1, 1}, {65, 8, 1, 1}, {67, 8, 1, 1},
      {68, 1, 1, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code);
    OpenCode(c.code);
    std::uint32_t pools = 0;
    std::uint32_t second = 0;
    std::uint8_t flag = 9;
    EXPECT_EQ(HwlGetQueueLayout(adapter_, &pools, &second, &flag), 0u);
    EXPECT_EQ(pools, c.pools);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(HwlGetQueueLayout(adapter_, nullptr, nullptr, nullptr), 0u);
  }
}

std::uint32_t AddressWord(std::uint32_t* count) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(count));
}

TEST_F(Gbe1Filters, DcbModeOnCalbrin) {
  Fit(DeviceIdOfCode(62));
  Open(GBE1_INIT_CLAIMED | GBE1_INIT_TXRX);
  nic_->registers.Set(kExtendedControl, 0);
  nic_->registers.Set(kQueueMode, 0);
  TakeTrace();
  std::uint32_t count = 0;
  EXPECT_EQ(HwlGbe1SetDcbMode(adapter_, 1, AddressWord(&count)), HWL_SUCCESS);
  EXPECT_EQ(count, 2u);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "00000018 Setting TX FIFO size to 2 buffers of 20K\n"), trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "00000018 Setting RX FIFO size to 2 buffers of 32K\n"), trace.end());
  EXPECT_EQ(Register(0x3404), 0x00140014u);
  EXPECT_EQ(Register(0x2404), 0x00200020u);
  EXPECT_EQ(Register(kExtendedControl) & 0x20000000, 0x20000000u);
  EXPECT_EQ(Register(kQueueMode) & 1, 1u);
  // Both sides take the extended descriptors and end on the second pair of queues.
  EXPECT_EQ(HwlGetTxDescriptorType(adapter_), 1u);
  EXPECT_EQ(HwlGetRxDescriptorType(adapter_), 1u);
  EXPECT_EQ(HwlGetCurrentTxQueue(adapter_), 8u);
  EXPECT_EQ(HwlGetCurrentRxQueue(adapter_), 8u);
  EXPECT_EQ(HwlGbe1SetDcbMode(adapter_, 1, 0), 1);  // no count out
  EXPECT_EQ(HwlSetDcbMode(adapter_, 1, 0), 1);
}

// Off, and on any other MAC, DCB frees the receive side and selects queue 0.
TEST_F(Gbe1Filters, DcbModeOffSelectsQueueZero) {
  for (const auto& [code, enable] : {std::pair{62u, 0}, std::pair{60u, 1}}) {
    SCOPED_TRACE(::testing::Message() << "code " << code << " enable " << enable);
    Fit(DeviceIdOfCode(code));
    Open(GBE1_INIT_CLAIMED | GBE1_INIT_TXRX);
    ASSERT_EQ(HwlAllocateReceiveResources(adapter_, 0, 0), HWL_SUCCESS);
    ASSERT_EQ(HwlSetCurrentRxQueue(adapter_, 1), HWL_SUCCESS);
    ASSERT_EQ(HwlSetCurrentTxQueue(adapter_, 1), HWL_SUCCESS);
    Gbe1RxQueue queue{};
    ASSERT_EQ(HwlGetRxQueueInfo(adapter_, &queue), HWL_SUCCESS);
    ASSERT_NE(queue.ring, nullptr);
    nic_->registers.log.clear();
    std::uint32_t count = 0;
    EXPECT_EQ(HwlGbe1SetDcbMode(adapter_, static_cast<std::uint8_t>(enable), AddressWord(&count)), HWL_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(WritesTo(0x3404).empty());
    EXPECT_TRUE(WritesTo(0x2404).empty());
    EXPECT_EQ(HwlGetCurrentTxQueue(adapter_), 0u);
    EXPECT_EQ(HwlGetCurrentRxQueue(adapter_), 0u);
    // Queue 1's ring is gone; selecting queue 0 gave it a new one.
    EXPECT_EQ(HwlGetRxQueueInfoOnQueue(adapter_, 1, &queue), HWL_SUCCESS);
    EXPECT_EQ(queue.ring, nullptr);
  }
  std::uint32_t count = 0;
  EXPECT_EQ(HwlSetDcbMode(adapter_, 1, AddressWord(&count)), HwlStatus(kHwlNotImplemented));  // the slot is 62's
}

}  // namespace
}  // namespace gbe1_test
