// The 40-gigabit module's port counters (read at the port's offset, kept as
// their distance from the last reset, wrapping at their width) and the
// main VSI's filters: promiscuous modes and VLAN filtering through the
// firmware's commands.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "adapters/module5/lan40g_txrx_statistics.h"
#include "support/lan40g_controller.h"

namespace lan40g_test {
namespace {

constexpr std::uint32_t kPort = 0x1C0480;
constexpr std::uint32_t kCrc = 0x300080;      // counter 15, 32 bits
constexpr std::uint32_t kRxBytes = 0x3005A0;  // counter 1, 48 bits
constexpr std::uint32_t kTxBytes = 0x300680;  // counter 8, 48 bits

class Lan40gStatistics : public Lan40gControllerTest {
 protected:
  void SetUp() override {
    Fit();
    Open();
  }
  // The counter registers are the model's: a model without them reads 0.
  bool HasCounters() const { return nic_->registers.Holds(kCrc) && nic_->registers.Holds(kPort); }
  void SetCounter(std::uint32_t reg, std::uint64_t value, bool wide = false) {
    nic_->registers.Set(reg, static_cast<std::uint32_t>(value));
    if (wide) nic_->registers.Set(reg + 4, static_cast<std::uint32_t>(value >> 32));
  }
  std::array<std::uint64_t, 83> Statistics() {
    std::array<std::uint64_t, 83> counters{};
    EXPECT_EQ(HwlGetStatistics(adapter_, counters.data(), sizeof(counters)), HWL_SUCCESS);
    return counters;
  }
};

// The buffer is checked before anything is read.
TEST_F(Lan40gStatistics, BufferChecks) {
  std::vector<std::uint64_t> counters(83, 7);
  EXPECT_EQ(_HwlLan40gGetStatistics(adapter_, counters.data(), 663), 0xC86A0002);
  EXPECT_EQ(_HwlLan40gGetStatistics(adapter_, nullptr, 664), HWL_INVALID_PARAMETER);
  EXPECT_EQ(counters[1], 7u);
  EXPECT_EQ(_HwlLan40gGetStatistics(adapter_, counters.data(), 664), HWL_SUCCESS);
}

// A counter below its snapshot has wrapped: its distance is taken modulo
// the counter's width, never the two added.
TEST_F(Lan40gStatistics, WrappedCounterKeepsItsDistance) {
  struct Case {
    std::uint64_t value;
    std::uint64_t snapshot;
    bool wide;
    std::uint64_t expected;
  };
  const Case kCases[] = {
      {10, 4, false, 6},
      {3, 0xFFFFFFF0, false, 0x13},
      {3, 0xFFFFFFFFFFF0, true, 0x13},
      {0x100000000, 0xFFFFFFFF, true, 1},
      {0, 5, false, 0xFFFFFFFB},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.snapshot);
    if (c.value != 0 && !HasCounters()) continue;
    if (HasCounters()) SetCounter(kRxBytes, c.value, c.wide);
    std::uint64_t counter = 0;
    _HwlLan40gUpdateCounter(adapter_, kRxBytes, c.wide ? kRxBytes + 4 : 0, &counter, &c.snapshot);
    EXPECT_EQ(counter, c.expected);
  }
}

// After a reset every counter starts from 0 and grows with its register,
// read at the port's offset (another port's is never read); the CRC count
// is not added up again on every call.
TEST_F(Lan40gStatistics, ResetAndCrcCount) {
  if (!HasCounters()) GTEST_SKIP() << "the model has no counter registers";
  const std::uint32_t port = HwlReadRegister32(adapter_, kPort) & 3;
  const std::uint32_t other = (port + 1) % 4;
  SetCounter(kCrc + 8 * port, 40);
  SetCounter(kTxBytes + 8 * port, 0xFFFFFFFFFFF0, true);
  ASSERT_EQ(HwlResetStatistics(adapter_), HWL_SUCCESS);
  for (const std::uint64_t counter : Statistics()) EXPECT_EQ(counter, 0u);
  EXPECT_EQ(HwlGetCrcErrorCount(adapter_), 0u);

  SetCounter(kCrc + 8 * port, 45);
  SetCounter(kCrc + 8 * other, 1000);
  SetCounter(kTxBytes + 8 * port, 0x20, true);
  EXPECT_EQ(HwlGetCrcErrorCount(adapter_), 5u);
  EXPECT_EQ(HwlGetCrcErrorCount(adapter_), 5u);
  const std::array<std::uint64_t, 83> counters = Statistics();
  EXPECT_EQ(counters[15], 5u);
  EXPECT_EQ(counters[8], 0x30u);
}

class Lan40gFilters : public Lan40gControllerTest {
 protected:
  void SetUp() override {
    Fit();
    Open();
    queue_ = &AlternateQueue();
    for (const std::uint16_t opcode : {0x0252, 0x0253, 0x0254}) {
      queue_->Handle(opcode, [](sim::AdminCommand&) -> std::uint16_t { return 0; });
    }
    queue_->log.clear();
  }
  static std::uint16_t U16(const sim::AdminQueueEntry& entry, std::size_t at) {
    return static_cast<std::uint16_t>(entry.params[at] | entry.params[at + 1] << 8);
  }
  sim::AdminQueue* queue_ = nullptr;
};

// Broadcast (code 4, bit 2 of the modes) and then promiscuous (code 3, the
// modes' bits 1 and 0 as its bits 0 and 1), both on element 0.
TEST_F(Lan40gFilters, PromiscuousModes) {
  struct Case {
    std::uint32_t modes;
    std::uint16_t broadcast;
    std::uint16_t promiscuous;
  };
  const Case kCases[] = {{0, 0, 0}, {0x4, 0x4, 0}, {0x2, 0, 0x1}, {0x1, 0, 0x2}, {0x7, 0x4, 0x3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.modes);
    ASSERT_EQ(HwlSetPromiscuousModes(adapter_, c.modes), HWL_SUCCESS);
    ASSERT_EQ(queue_->log.size(), 2u);
    const sim::AdminQueueEntry& first = queue_->log[0];
    const sim::AdminQueueEntry& second = queue_->log[1];
    EXPECT_EQ(first.opcode, 0x0254);
    EXPECT_EQ((std::array{U16(first, 0), U16(first, 2), U16(first, 4)}),
              (std::array<std::uint16_t, 3>{c.broadcast, 4, 0}));
    EXPECT_EQ(second.opcode, 0x0254);
    EXPECT_EQ((std::array{U16(second, 0), U16(second, 2), U16(second, 4)}),
              (std::array<std::uint16_t, 3>{c.promiscuous, 3, 0}));
    queue_->log.clear();
  }
  queue_->faults.retval[0x0254] = 1;
  EXPECT_EQ(HwlSetPromiscuousModes(adapter_, 0x7), 0xC86A0007);
  EXPECT_EQ(queue_->log.size(), 1u);
}

// Filtering removes VLAN 0 from the main VSI, then adds 1-127 in one
// command; the filter then holds for ids below 128 only. Disabling removes
// VLAN 0 alone.
TEST_F(Lan40gFilters, VlanFiltering) {
  const auto seid = static_cast<std::uint16_t>(context_->MainVsiSeid | 0x8000);
  ASSERT_EQ(HwlSetVlanFiltering(adapter_, 1), HWL_SUCCESS);
  ASSERT_EQ(queue_->log.size(), 2u);
  const sim::AdminQueueEntry& remove = queue_->log[0];
  EXPECT_EQ(remove.opcode, 0x0253);
  EXPECT_EQ(U16(remove, 0), 1u);
  EXPECT_EQ(U16(remove, 2), seid);
  EXPECT_EQ(remove.buffer, (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0, 0, 0}));
  const sim::AdminQueueEntry& add = queue_->log[1];
  EXPECT_EQ(add.opcode, 0x0252);
  EXPECT_EQ(U16(add, 0), 127u);
  EXPECT_EQ(U16(add, 2), seid);
  ASSERT_EQ(add.buffer.size(), 127u * 8);
  for (std::uint32_t i = 0; i < 127; ++i) {
    EXPECT_EQ(add.buffer[8 * i] | add.buffer[8 * i + 1] << 8, static_cast<int>(i + 1));
    EXPECT_EQ(add.buffer[8 * i + 2], 1u);
  }
  for (const std::uint32_t id : {0u, 1u, 127u}) EXPECT_TRUE(HwlGetVlanFilter(adapter_, id)) << id;
  EXPECT_FALSE(HwlGetVlanFilter(adapter_, 128));

  queue_->log.clear();
  ASSERT_EQ(HwlSetVlanFiltering(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(TakeOpcodes(*queue_), (std::vector<std::uint16_t>{0x0253}));
  EXPECT_FALSE(HwlGetVlanFilter(adapter_, 5));
}

// A refused command answers 0xC86A0007 with its message; a refused add
// leaves filtering off, the removal done.
TEST_F(Lan40gFilters, VlanFilteringRefused) {
  WatchTrace();
  queue_->faults.retval[0x0253] = 1;
  EXPECT_EQ(HwlSetVlanFiltering(adapter_, 1), 0xC86A0007);
  EXPECT_TRUE(Traced(TakeTrace(), "Unable to disable VLAN tagging"));
  EXPECT_EQ(TakeOpcodes(*queue_), (std::vector<std::uint16_t>{0x0253}));

  queue_->faults.retval.clear();
  ASSERT_EQ(HwlSetVlanFiltering(adapter_, 1), HWL_SUCCESS);
  queue_->faults.retval[0x0252] = 1;
  EXPECT_EQ(HwlSetVlanFiltering(adapter_, 1), 0xC86A0007);
  EXPECT_TRUE(Traced(TakeTrace(), "Unable to enable VLAN tagging"));
  EXPECT_FALSE(HwlGetVlanFilter(adapter_, 5));
}

}  // namespace
}  // namespace lan40g_test
