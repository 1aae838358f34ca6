// The 10-gigabit module's receive-side scaling and DCB mode: the
// redirection table by the pool count the generic pool query gives (none
// fills queue 0), the multiple-queue control's mode and hash bits, the key
// and the checksum bit, turning it off, entries read back from either
// block; DCB on and off on the later MACs and on dorran.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_i_rss.h"
#include "hwl.h"
#include "sim/core/clock.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kTable = 0x5C00;
constexpr std::uint32_t kUpperTable = 0xEE00;  // orvik: register i from 32 on at + 4 i
constexpr std::uint32_t kKey = 0x5C80;
constexpr std::uint32_t kQueueControl = 0x5818;
constexpr std::uint32_t kChecksum = 0x5000;
constexpr std::uint32_t kChecksumRss = 1u << 13;
constexpr std::uint32_t kTxBuffers = 0xCC00;  // eight size registers a side
constexpr std::uint32_t kRxBuffers = 0x3C00;

constexpr std::uint32_t TableRegister(std::uint32_t i) { return i < 32 ? kTable + 4 * i : kUpperTable + 4 * i; }

// A pool query that answers `Pools` pools (and, for a failing answer,
// leaves a count that must not be believed).
template <std::uint32_t Pools, HWL_STATUS Answer = HWL_SUCCESS>
HWL_STATUS PoolInfo(HwlAdapter*, std::uint32_t* pools, std::uint32_t* queues) {
  if (pools != nullptr) *pools = Pools;
  if (queues != nullptr) *queues = 128;
  return Answer;
}
using PoolQuery = HWL_STATUS (*)(HwlAdapter*, std::uint32_t*, std::uint32_t*);

class Lan10gRss : public Lan10gControllerTest {
 protected:
  void Set(std::uint32_t offset, std::uint32_t value) { nic_->registers.Set(offset, value); }
  // The size fields of the eight packet buffers of one side.
  std::vector<std::uint32_t> BufferSizes(std::uint32_t base) const {
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t i = 0; i < 8; ++i) sizes.push_back(Register(base + 4 * i) & 0xFFC00);
    return sizes;
  }
  std::vector<std::uint32_t> Table(std::uint32_t registers) const {
    std::vector<std::uint32_t> words;
    for (std::uint32_t i = 0; i < registers; ++i) words.push_back(Register(TableRegister(i)));
    return words;
  }
};

// The table (32 registers, orvik's 128) holds (4i + j) mod pools, the pool
// count the generic query gives; bit 0 of the multiple-queue control is set
// unless its low half is queue mode 10 or 11, and the hash bits are ORed
// in; the key's bytes go four a register, the first lowest; the checksum
// control gains bit 13; 100 ms pass after the table. With no pools (dorran's
// answer, or a query that fails) every entry is queue 0.
TEST_F(Lan10gRss, EnableFillsTheTableByThePoolCountAndTurnsTheHashOn) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::optional<PoolQuery> query;  // none: the module's own
    std::uint32_t pools;             // what the table is filled by
    std::uint32_t mode, mode_after;
    std::uint32_t registers;
  } const kCases[] = {
      {"16 pools", kVelnik, PoolInfo<16>, 16, 0x0, 0x338001, 32},
      {"5 pools, queue mode 10", kTessal, PoolInfo<5>, 5, 0x4000000A, 0x4033800A, 32},
      {"queue mode 11", kTessal, PoolInfo<2>, 2, 0xB, 0x33800B, 32},
      {"0x1A is no queue mode 10", kVelnik, PoolInfo<4>, 4, 0x1A, 0x33801B, 32},
      {"orvik's upper table", kOrvik, PoolInfo<3>, 3, 0x0, 0x338001, 128},
      {"velnik's own query", kVelnik, std::nullopt, 16, 0x0, 0x338001, 32},
      {"dorran's own query", kDorran, std::nullopt, 0, 0x0, 0x338001, 32},
      {"no pools", kVelnik, PoolInfo<0>, 0, 0x0, 0x338001, 32},
      {"a failed query", kVelnik, PoolInfo<7, HWL_NOT_IMPLEMENTED>, 0, 0x0, 0x338001, 32},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id);
    Open();
    if (c.query) adapter_->Operations.GetVmdqPoolInfo = *c.query;
    for (std::uint32_t i = 0; i < c.registers; ++i) Set(TableRegister(i), 0xFFFFFFFF);
    Set(kQueueControl, c.mode);
    Set(kChecksum, 0x101);
    const std::uint64_t start = machine_.clock.Now();
    ASSERT_EQ(HwlEnableRss(adapter_, 1), HWL_SUCCESS);
    EXPECT_GE(machine_.clock.Now() - start, 100 * sim::kMillisecond);

    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < c.registers; ++i) {
      std::uint32_t word = 0;
      for (std::uint32_t j = 0; j < 4 && c.pools != 0; ++j) word |= ((4 * i + j) % c.pools) << (8 * j);
      expected.push_back(word);
    }
    EXPECT_EQ(Table(c.registers), expected);
    EXPECT_EQ(Register(kQueueControl), c.mode_after);
    for (std::uint32_t i = 0; i < 10; ++i) {
      const std::uint8_t* bytes = &kLan10gRssKey[4 * i];
      EXPECT_EQ(Register(kKey + 4 * i), bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24)
          << "key register " << i;
    }
    EXPECT_EQ(Register(kChecksum), 0x101 | kChecksumRss);
  }
}

// Off: the multiple-queue control is cleared whole and bit 13 of the
// checksum control alone; the table and key stay.
TEST_F(Lan10gRss, DisableClearsTheModeAndTheChecksumBitOnly) {
  Fit(kTessal);
  Open();
  Set(kQueueControl, 0x33800B);
  Set(kChecksum, 0x2101);
  Set(kTable + 8, 0x03020100);
  Set(kKey, 0x12345678);
  ASSERT_EQ(HwlEnableRss(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kQueueControl), 0u);
  EXPECT_EQ(Register(kChecksum), 0x101u);
  EXPECT_EQ(Register(kTable + 8), 0x03020100u);
  EXPECT_EQ(Register(kKey), 0x12345678u);
}

// An entry is bits 8j to 8j+3 of its register; an index past the table
// wraps (128 entries, orvik's 512), and orvik's entries from 128 on are its
// upper block's, not the first block's again.
TEST_F(Lan10gRss, EntriesReadBackFromTheirRegister) {
  struct Case {
    std::uint16_t device_id;
    std::uint32_t index, entry;
  } const kCases[] = {
      {kVelnik, 0, 0x0}, {kVelnik, 5, 0x5}, {kVelnik, 127, 0xF}, {kVelnik, 128 + 5, 0x5},
      {kOrvik, 5, 0x5},  {kOrvik, 200, 0x7}, {kOrvik, 511, 0x0}, {kOrvik, 512 + 5, 0x5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " entry " << std::dec << c.index);
    Fit(c.device_id);
    Open();
    // Entry n holds n mod 16 in the first block and 15 - n mod 16 in the
    // upper one; the high nibble beside each is set, for a read that keeps it.
    const std::uint32_t registers = c.device_id == kOrvik ? 128 : 32;
    for (std::uint32_t i = 0; i < registers; ++i) {
      std::uint32_t word = 0;
      for (std::uint32_t j = 0; j < 4; ++j) {
        const std::uint32_t n = (4 * i + j) % 16;
        word |= (0xF0 | (i < 32 ? n : 15 - n)) << (8 * j);
      }
      Set(TableRegister(i), word);
    }
    EXPECT_EQ(HwlGetRssRedirectionEntry(adapter_, c.index), c.entry);
  }
}

// DCB on an owned, started controller: eight classes counted; the packet
// buffers of both sides split in eight at once; the transmit descriptors legacy and the receive
// ones advanced; each class's transmit and receive queue selected in turn
// (each given its ring), the last left current; the MAC's own bits and, on
// the later MACs, the priority map. Off: one buffer, the MAC's bits back,
// every receive ring given up and queue 0 selected both ways with its ring
// again, and each side's packet buffer whole again.
TEST_F(Lan10gRss, DcbSelectsEachClassesQueuesAndSetsTheMacsBits) {
  struct Bits {
    std::uint32_t offset, before, on, off;
  };
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::vector<std::uint32_t> tx, rx;  // by class
    std::vector<Bits> bits;
  } const kCases[] = {
      {"tessal", kTessal, {0, 32, 64, 80, 96, 104, 112, 120}, {0, 16, 32, 48, 64, 80, 96, 112},
       {{0x2430, 0x41, 0x01, 0x41},
        {kQueueControl, 0x1, 0x3, 0x3},
        {0x8120, 0x10, 0x1D, 0x1D},
        {0x3020, 0x0, 0xFAC688, 0x0},
        {0xC800, 0x0, 0xFAC688, 0x0}}},
      {"dorran", kDorran, {0, 4, 8, 12, 16, 20, 24, 28}, {0, 8, 16, 24, 32, 40, 48, 56},
       {{0x3D00, 0x41, 0x01, 0x41}, {0x50A0, 0x1, 0x80000001, 0x1}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id);
    Open(kOwned);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    for (const Bits& b : c.bits) Set(b.offset, b.before);
    ASSERT_EQ(HwlSetTxDescriptorType(adapter_, 1), HWL_SUCCESS);
    ASSERT_EQ(HwlSetRxDescriptorType(adapter_, 0), HWL_SUCCESS);
    std::uint32_t classes = 0;
    const auto word = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&classes));

    EXPECT_EQ(_HwlLan10gSetDcbMode(adapter_, 1, 0), HWL_INVALID_PARAMETER) << "no count to write";
    EXPECT_EQ(context_->TxFifoMode, 0u) << "and nothing done";

    const std::uint32_t tx_total = context_->TxFifoSize & 0xFFC00;
    const std::uint32_t rx_total = context_->RxFifoSize & 0xFFC00;
    ASSERT_NE(tx_total, 0u);
    ASSERT_NE(rx_total, 0u);
    const auto whole = [](std::uint32_t total) {
      std::vector<std::uint32_t> sizes(8, 0);
      sizes[0] = total;
      return sizes;
    };
    ASSERT_EQ(BufferSizes(kTxBuffers), whole(tx_total)) << "as the start left them";

    ASSERT_EQ(HwlSetDcbMode(adapter_, 1, word), HWL_SUCCESS);
    EXPECT_EQ(classes, 8u);
    EXPECT_EQ(context_->TxFifoMode, 1u);
    EXPECT_EQ(context_->RxFifoMode, 1u);
    EXPECT_EQ(BufferSizes(kTxBuffers), std::vector<std::uint32_t>(8, (context_->TxFifoSize / 8) & 0xFFC00));
    EXPECT_EQ(BufferSizes(kRxBuffers), std::vector<std::uint32_t>(8, (context_->RxFifoSize / 8) & 0xFFC00));
    EXPECT_EQ(HwlGetCurrentTxQueue(adapter_), c.tx.back());
    EXPECT_EQ(HwlGetCurrentRxQueue(adapter_), c.rx.back());
    EXPECT_EQ(HwlGetTxDescriptorType(adapter_), 0u);
    EXPECT_EQ(HwlGetRxDescriptorType(adapter_), 1u);
    for (const std::uint32_t q : c.tx) EXPECT_NE(context_->TxQueues[q].Ring, nullptr) << "transmit queue " << q;
    for (const std::uint32_t q : c.rx) EXPECT_NE(context_->RxQueues[q].Ring, nullptr) << "receive queue " << q;
    for (const Bits& b : c.bits) EXPECT_EQ(Register(b.offset), b.on) << std::hex << b.offset;

    classes = 0;
    ASSERT_EQ(HwlSetDcbMode(adapter_, 0, word), HWL_SUCCESS);
    EXPECT_EQ(classes, 8u);
    EXPECT_EQ(context_->TxFifoMode, 0u);
    EXPECT_EQ(context_->RxFifoMode, 0u);
    EXPECT_EQ(BufferSizes(kTxBuffers), whole(tx_total));
    EXPECT_EQ(BufferSizes(kRxBuffers), whole(rx_total));
    EXPECT_EQ(HwlGetCurrentTxQueue(adapter_), 0u);
    EXPECT_EQ(HwlGetCurrentRxQueue(adapter_), 0u);
    EXPECT_NE(context_->RxQueues[0].Ring, nullptr) << "queue 0's ring again";
    for (const std::uint32_t q : c.rx) {
      if (q != 0) EXPECT_EQ(context_->RxQueues[q].Ring, nullptr) << "receive queue " << q << " given up";
    }
    for (const Bits& b : c.bits) EXPECT_EQ(Register(b.offset), b.off) << std::hex << b.offset;
  }
}

}  // namespace
}  // namespace lan10g_test
