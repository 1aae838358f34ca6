// The 10-gigabit module's windows on the on-chip memories (the packet
// buffer's receive and transmit FIFOs, the secondary buffer), the
// interrupt throttle and the pool information, on the simulated
// controllers of each generation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_i_buffers.h"
#include "adapters/module3/lan10g_i_polls.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint64_t kTx = sim::Lan10g::kTransmitPart;

class Lan10gBuffers : public Lan10gControllerTest {
 protected:
  void Use(std::uint16_t device_id) {
    Fit(device_id);
    Open();
    nic_->registers.log.clear();
  }
  std::uint32_t Receive() const { return context_->RxFifoSize / 4; }  // dwords
  std::uint32_t Total() const { return HwlGetPacketBufferSize(adapter_) / 4; }
  // The values software wrote to a register, in order.
  std::vector<std::uint32_t> WritesOf(std::uint32_t offset) const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& a : nic_->registers.log) {
      if (a.write && a.offset == offset) values.push_back(static_cast<std::uint32_t>(a.value));
    }
    return values;
  }
  int ReadsOf(std::uint32_t offset) const {
    int reads = 0;
    for (const sim::RegisterAccess& a : nic_->registers.log) reads += !a.write && a.offset == offset;
    return reads;
  }
  void SetVirtualization(std::uint8_t enabled, std::uint32_t mode, std::uint32_t pools) {
    HwlVirtualizationConfiguration record{};
    record.Mode = enabled;
    std::memcpy(&record.Data[3], &mode, 4);
    std::memcpy(&record.Data[7], &pools, 4);
    ASSERT_EQ(HwlSetVirtualizationConfiguration(adapter_, &record), HWL_SUCCESS);
  }
};

// The dwords at the edges of both FIFOs of each generation, read and then
// written through the generic calls, land where the controller keeps them.
TEST_F(Lan10gBuffers, PacketBufferDwordsAtTheFifoEdgesReadAndWriteByLine) {
  for (const std::uint16_t id : {kDorran, kVelnik, kTessal, kOrvik}) {
    SCOPED_TRACE(id);
    Use(id);
    const std::uint32_t rx = Receive();
    // dword -> the controller's key for it
    const struct {
      std::uint32_t dword;
      std::uint64_t key;
    } kEdges[] = {
        {0, 0},
        {5, 20},  // the second half of a 32-byte receive line on the later MACs
        {rx - 1, (rx - 1) * 4ull},
        {rx, kTx | 0},
        {rx + 7, kTx | 28},
        {Total() - 1, kTx | ((Total() - 1 - rx) * 4ull)},
    };
    for (const auto& edge : kEdges) nic_->packet_buffer[edge.key] = 0xC0DE0000 | edge.dword % 0x10000;
    for (const auto& edge : kEdges) {
      std::uint32_t value = 0;
      ASSERT_EQ(HwlReadPacketBuffer32(adapter_, edge.dword, &value), HWL_SUCCESS) << edge.dword;
      EXPECT_EQ(value, 0xC0DE0000 | edge.dword % 0x10000) << edge.dword;
      ASSERT_EQ(HwlWritePacketBuffer32(adapter_, edge.dword, ~edge.dword), HWL_SUCCESS) << edge.dword;
      EXPECT_EQ(nic_->packet_buffer[edge.key], ~edge.dword) << edge.dword;
    }
  }
}

TEST_F(Lan10gBuffers, VelnikTakesItsTransmitLineAddressDoubled) {
  for (const std::uint16_t id : {kVelnik, kTessal}) {
    SCOPED_TRACE(id);
    Use(id);
    std::uint32_t value = 0;
    ASSERT_EQ(HwlReadPacketBuffer32(adapter_, Receive() + 0x1234 / 4, &value), HWL_SUCCESS);
    const std::uint32_t line = id == kVelnik ? 0x2460 : 0x1230;
    EXPECT_EQ(WritesOf(0xC600), std::vector<std::uint32_t>{line | 0x40000000});
    EXPECT_EQ(ReadsOf(0xC614), 1);
  }
}

// A write fetches its line first, so the commit stores the line's other
// dwords as they were, not what the data registers held from another line.
TEST_F(Lan10gBuffers, WriteKeepsTheRestOfItsLine) {
  for (const std::uint16_t id : {kDorran, kOrvik}) {
    SCOPED_TRACE(id);
    Use(id);
    for (std::uint32_t i = 0; i < 8; ++i) {
      nic_->packet_buffer[4 * i] = 0xAAAA0000 + i;          // line A
      nic_->packet_buffer[0x100 + 4 * i] = 0xBBBB0000 + i;  // line B
    }
    std::uint32_t value = 0;
    ASSERT_EQ(HwlReadPacketBuffer32(adapter_, 0, &value), HWL_SUCCESS);
    EXPECT_EQ(HwlWritePacketBuffer32(adapter_, 0x104 / 4, 0x55), HWL_SUCCESS);
    for (std::uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(nic_->packet_buffer[0x100 + 4 * i], i == 1 ? 0x55 : 0xBBBB0000 + i) << i;
    }
  }
}

TEST_F(Lan10gBuffers, RangesInDwordsAndTheKindsNotServed) {
  Use(kTessal);  // 0x60000 receive, 0x28000 transmit; secondary 0x870 and 0x14000
  EXPECT_EQ(HwlGetPacketBufferSize(adapter_), 0x88000u);
  EXPECT_EQ(HwlGetSecondaryBufferSize(adapter_), 0x14870u);
  const struct {
    std::uint32_t kind;
    HWL_STATUS status;
    std::uint32_t start, end;
  } kCases[] = {
      {0, HWL_SUCCESS, 0, 0x18000},
      {1, HWL_SUCCESS, 0x18000, 0x22000},
      {2, HWL_SUCCESS, 0x18000, 0x22000},
      {3, status::kNotImplemented, 100 / 4, 200 / 4},  // what the caller passed, still divided
      {4, status::kNotImplemented, 100 / 4, 200 / 4},
      {0xFFFFFFFF, HWL_SUCCESS, 0x18000, 0x22000},
  };
  for (const auto& c : kCases) {
    std::uint32_t start = 100, end = 200;
    EXPECT_EQ(HwlGetPacketBufferRange(adapter_, c.kind, &start, &end), c.status) << c.kind;
    EXPECT_EQ(start, c.start) << c.kind;
    EXPECT_EQ(end, c.end) << c.kind;
  }
  std::uint32_t start = 1, end = 1;
  ASSERT_EQ(HwlGetSecondaryBufferRange(adapter_, 0, &start, &end), HWL_SUCCESS);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 540u);
  ASSERT_EQ(HwlGetSecondaryBufferRange(adapter_, 1, &start, &end), HWL_SUCCESS);
  EXPECT_EQ(start, 540u);
  EXPECT_EQ(end, 0x14870u / 4);
  EXPECT_TRUE(nic_->registers.log.empty());
}

// The receive part through the internal-buffer window, a line's four words
// each its own; from index 540 the transmit part through 0x82CC/0x82B0.
TEST_F(Lan10gBuffers, LaterSecondaryBufferReadsEachWordAndCrossesIntoTransmitAt540) {
  Use(kTessal);
  for (std::uint32_t i : {0u, 1u, 2u, 3u, 4u, 539u}) nic_->secondary_buffer[4 * i] = 0x5EC00000 | i;
  nic_->secondary_buffer[kTx | 0] = 0x7A000000;
  nic_->secondary_buffer[kTx | 0x14] = 0x7A000005;  // line 1, word 1
  const struct {
    std::uint32_t index;
    std::uint32_t value;
  } kCases[] = {{0, 0x5EC00000}, {1, 0x5EC00001}, {2, 0x5EC00002}, {3, 0x5EC00003},
                {4, 0x5EC00004}, {539, 0x5EC0021B}, {540, 0x7A000000}, {545, 0x7A000005}};
  for (const auto& c : kCases) {
    std::uint32_t value = 0;
    ASSERT_EQ(HwlReadSecondaryBuffer32(adapter_, c.index, &value), HWL_SUCCESS) << c.index;
    EXPECT_EQ(value, c.value) << c.index;
  }
  // Index 540: transmit dword 0, its line asked at 0x82CC and read at 0x82B0.
  nic_->registers.log.clear();
  std::uint32_t value = 0;
  ASSERT_EQ(HwlReadSecondaryBuffer32(adapter_, 540, &value), HWL_SUCCESS);
  EXPECT_EQ(WritesOf(0x82CC), std::vector<std::uint32_t>{0});
  EXPECT_EQ(ReadsOf(0x82B0), 1);
  EXPECT_TRUE(WritesOf(0x2F30).empty());
}

TEST_F(Lan10gBuffers, DorranSecondaryBufferWaitsOutTheBusyBit) {
  Fit(kDorran, [](sim::Lan10g& nic) { nic.buffer_window_reads = 3; });
  Open();
  const std::uint32_t receive = context_->RxSecondaryBufferSize / 4;
  nic_->secondary_buffer[0x14] = 0x0D0D0005;               // receive line 1, word 1
  nic_->secondary_buffer[kTx | (0x7FF * 16 + 8)] = 0x7D7D;  // the transmit part's last line, word 2
  nic_->registers.Set(0x2F08, 0x01000001);  // bits outside the line field stay
  nic_->registers.log.clear();
  std::uint32_t value = 0;
  ASSERT_EQ(HwlReadSecondaryBuffer32(adapter_, 5, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x0D0D0005u);
  EXPECT_EQ(WritesOf(0x2F08), std::vector<std::uint32_t>{0x01800801});
  EXPECT_EQ(ReadsOf(0x2F08), 1 + 4);  // the field's read, three busy polls and the clear one
  const std::uint32_t last = context_->TxSecondaryBufferSize / 4 - 2;
  ASSERT_EQ(last / 4, 0x7FFu);
  ASSERT_EQ(HwlReadSecondaryBuffer32(adapter_, receive + last, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x7D7Du);
}

// A window whose busy bit never clears: the full wait, then the data
// registers as they are; the read still answers.
TEST_F(Lan10gBuffers, DorranSecondaryWindowStuckBusyWaitsItsPollsThenReads) {
  Fit(kDorran, [](sim::Lan10g& nic) { nic.buffer_window_reads.reset(); });
  Open();
  nic_->secondary_buffer[0] = 0x1111;
  nic_->registers.log.clear();
  const std::uint64_t start = machine_.clock.Now();
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadSecondaryBuffer32(adapter_, 0, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x1111u);
  EXPECT_EQ(ReadsOf(0x2F08), 1 + static_cast<int>(gLan10gModulePolls.SecondaryBufferBusy));
  EXPECT_GE(machine_.clock.Now() - start, std::uint64_t{gLan10gModulePolls.SecondaryBufferBusy} * 10 * 1000);
}

TEST_F(Lan10gBuffers, TransmitWindowNeverReadyStillReads) {
  const test::ScopedRestore<Lan10gModulePollCounts> polls(gLan10gModulePolls);
  gLan10gModulePolls.SecondaryBufferReady = 3;
  Fit(kOrvik, [](sim::Lan10g& nic) { nic.buffer_window_reads.reset(); });
  Open();
  nic_->registers.log.clear();
  std::uint32_t value = 0xFFFF;
  EXPECT_EQ(HwlReadSecondaryBuffer32(adapter_, 540, &value), HWL_SUCCESS);
  EXPECT_EQ(ReadsOf(0x82CC), 3);
  EXPECT_EQ(ReadsOf(0x82B0), 1);
}

// Indexes at and past each window's end, and those whose byte offset
// would wrap into it, answer 1 before any access.
TEST_F(Lan10gBuffers, IndexesOutsideTheWindowsTouchNothing) {
  for (const std::uint16_t id : {kDorran, kVelnik}) {
    SCOPED_TRACE(id);
    Use(id);
    const std::uint32_t packet = Total();
    const std::uint32_t secondary = HwlGetSecondaryBufferSize(adapter_) / 4;
    for (const std::uint32_t index : {packet, packet + 1, 0x40000000u, 0x40000001u, 0xFFFFFFFFu}) {
      std::uint32_t value = 0xABCD;
      EXPECT_EQ(HwlReadPacketBuffer32(adapter_, index, &value), 1u) << index;
      EXPECT_EQ(HwlWritePacketBuffer32(adapter_, index, 7), 1u) << index;
      EXPECT_EQ(value, 0xABCDu);
    }
    for (const std::uint32_t index : {secondary, 0x40000000u, 0xFFFFFFFFu}) {
      std::uint32_t value = 0xABCD;
      EXPECT_EQ(HwlReadSecondaryBuffer32(adapter_, index, &value), 1u) << index;
      EXPECT_EQ(value, 0xABCDu);
    }
    // The slots themselves refuse a missing out or handle as well.
    EXPECT_EQ(adapter_->Operations.ReadSecondaryBuffer32(adapter_, 0, nullptr), 1u);
    EXPECT_EQ(adapter_->Operations.ReadSecondaryBuffer32(nullptr, 0, nullptr), 1u);
    EXPECT_EQ(adapter_->Operations.ReadPacketBuffer32(adapter_, 0, nullptr), 1u);
    EXPECT_EQ(adapter_->Operations.SetInterruptThrottle(adapter_, 128, 10), 1u);
    EXPECT_EQ(adapter_->Operations.SetInterruptThrottle(adapter_, 0xFFFFFFFF, 10), 1u);
    EXPECT_TRUE(nic_->registers.log.empty());
    EXPECT_TRUE(nic_->packet_buffer.empty());
  }
}

TEST_F(Lan10gBuffers, ThrottleHoldsTheIntervalInItsVectorsRegister) {
  const struct {
    const char* name;
    std::uint16_t id;
    bool reduced;
    std::uint32_t vector, interval;
    std::uint32_t offset, value;
  } kCases[] = {
      {"vector 0", kVelnik, false, 0, 0x1234, 0x820, 0x01A0},
      {"the last low vector", kVelnik, false, 23, 0x12345678, 0x87C, 0x91A203C0},
      {"the first high vector", kDorran, false, 24, 8, 0x12300, 0x40},
      {"the last vector", kOrvik, false, 127, 1, 0x1249C, 0x8},
      {"a reduced tessal triples it", kTessal, true, 2, 100, 0x828, 0x960},
      {"up to 511", kTessal, true, 2, 200, 0x828, 0xFF8},
      {"three times a large one does not wrap below the cap", kTessal, true, 2, 0x55555556, 0x828, 0xFF8},
      {"a full tessal does not", kTessal, false, 2, 200, 0x828, 0x640},
      {"nor a reduced orvik", kOrvik, true, 2, 200, 0x828, 0x640},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Use(c.id);
    hw_->mac.reduced_platform = c.reduced ? 1 : 0;
    EXPECT_EQ(HwlSetInterruptThrottle(adapter_, c.vector, c.interval), HWL_SUCCESS);
    EXPECT_EQ(WritesOf(c.offset), std::vector<std::uint32_t>{c.value});
    EXPECT_EQ(nic_->registers.log.size(), 1u);
  }
}

TEST_F(Lan10gBuffers, PoolInformationByGenerationAndVirtualizationRecord) {
  const struct {
    const char* name;
    std::uint16_t id;
    std::uint8_t enabled;
    std::uint32_t mode, count;
    HWL_STATUS status;
    std::uint32_t pools, queues;
  } kCases[] = {
      {"dorran: none, at once", kDorran, 1, 1, 4, HWL_SUCCESS, 0, 0xEEEE},
      {"no virtualization", kVelnik, 0, 0, 0, HWL_SUCCESS, 16, 128},
      {"two pools", kTessal, 1, 1, 2, HWL_SUCCESS, 2, 128},
      {"four pools", kOrvik, 1, 1, 4, HWL_SUCCESS, 4, 128},
      {"another count", kVelnik, 1, 1, 8, 1, 0, 128},
      {"mode 1 without a count", kVelnik, 1, 1, 0, HWL_SUCCESS, 16, 128},
      {"another mode", kVelnik, 1, 2, 4, HWL_SUCCESS, 16, 128},
      {"not enabled", kVelnik, 0, 1, 4, HWL_SUCCESS, 16, 128},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Use(c.id);
    SetVirtualization(c.enabled, c.mode, c.count);
    std::uint32_t pools = 0xEEEE, queues = 0xEEEE;
    EXPECT_EQ(HwlGetVmdqPoolInfo(adapter_, &pools, &queues), c.status);
    EXPECT_EQ(pools, c.pools);
    EXPECT_EQ(queues, c.queues);
  }
  EXPECT_EQ(HwlGetVmdqPoolInfo(adapter_, nullptr, nullptr), HWL_SUCCESS);  // either out may be left out
}

}  // namespace
}  // namespace lan10g_test
