// Statistics totals, interrupt masking, the MAC address and the packet
// buffer split of the gigabit module.
#include <algorithm>
#include <array>
#include <map>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_i_fifo.h"
#include "adapters/module0/gbe1_i_statistics.h"
#include "hwl_status.h"
#include "support/gbe1_fixture.h"

namespace gbe1_test {
namespace {

using Gbe1Statistics = Gbe1Test;

using Totals = std::array<std::uint64_t, 84>;

// The counter register behind each total, and the codes that count it.
struct Counter {
  std::uint32_t index;
  std::uint32_t offset;  // low half for a 64-bit counter
  std::uint32_t first_code = 0;
  std::uint32_t last_code = 255;
  bool integrated_nvm = true;  // also on codes 68 and 69
};
std::vector<Counter> Counters() {
  std::vector<Counter> counters = {
      {0, 0x4000}, {1, 0x4004, 3}, {2, 0x4008}, {3, 0x400C, 3}, {4, 0x4010}, {5, 0x4014}, {6, 0x4018},
      {7, 0x401C}, {8, 0x4020}, {9, 0x4028}, {10, 0x4030}, {11, 0x4034, 3, 255, false}, {12, 0x4038},
      {13, 0x403C, 3, 59}, {14, 0x4040}, {15, 0x4048}, {16, 0x404C}, {17, 0x4050}, {18, 0x4054},
      {29, 0x4080}, {30, 0x4088}, {31, 0x4090}, {40, 0x40C0}, {41, 0x40C8}, {42, 0x40D0}, {43, 0x40D4},
      {52, 0x40F8, 3}, {53, 0x40FC, 3}, {63, 0x402C, 60}, {64, 0x403C, 60}, {65, 0x4044, 60},
      {71, 0x411C, 60}, {72, 0x4118, 60}, {73, 0x4124, 60}, {74, 0x4128, 60}, {75, 0x4130, 60},
      {76, 0x4138, 60},
  };
  for (std::uint32_t i = 0; i < 10; ++i) counters.push_back({19 + i, 0x4058 + 4 * i});
  for (std::uint32_t i = 0; i < 5; ++i) counters.push_back({32 + i, 0x40A0 + 4 * i});
  for (std::uint32_t i = 0; i < 3; ++i) counters.push_back({37 + i, 0x40B4 + 4 * i, 7});
  for (std::uint32_t i = 0; i < 8; ++i) counters.push_back({44 + i, 0x40D8 + 4 * i});
  for (std::uint32_t i = 0; i < 4; ++i) counters.push_back({67 + i, 0x4104 + 4 * i, 60});
  return counters;
}

bool IsHighHalf(std::uint32_t offset) {
  constexpr std::uint32_t kHighHalves[] = {0x408C, 0x4094, 0x40C4, 0x40CC, 0x412C, 0x4134};
  return std::find(std::begin(kHighHalves), std::end(kHighHalves), offset) != std::end(kHighHalves);
}

Totals ReadTotals(HwlAdapter* adapter) {
  Totals totals{};
  EXPECT_EQ(HwlGetStatistics(adapter, totals.data(), sizeof(totals)), HWL_SUCCESS);
  return totals;
}

// Each counter register gets a count of its own (its offset's low bits);
// the totals must show exactly the counters the code has.
TEST_F(Gbe1Statistics, TotalsByCode) {
  for (const std::uint32_t code : {1u, 3u, 6u, 8u, 20u, 60u, 64u, 68u}) {
    Fit(code == 1 ? kKelbin : DeviceIdOfCode(code));
    Open();
    for (std::uint32_t offset = 0x4000; offset <= 0x4138; offset += 4) {
      if (!IsHighHalf(offset)) nic_->AddCount(offset, offset - 0x3F00);
    }
    nic_->AddCount(0x408C, 2);  // a high half: 2 << 32 more
    const Totals totals = ReadTotals(adapter_);
    Totals expected{};
    for (const Counter& counter : Counters()) {
      const bool counted = code >= counter.first_code && code <= counter.last_code &&
                           (counter.integrated_nvm || (code != 68 && code != 69)) &&
                           (code != 1 || counter.offset < 0x4100);
      if (counted) expected[counter.index] = counter.offset - 0x3F00;
    }
    expected[30] += std::uint64_t{2} << 32;
    for (std::uint32_t i = 0; i < 84; ++i) EXPECT_EQ(totals[i], expected[i]) << "code " << code << " index " << i;
    // Index 66 reads 0x40FC again later: only what came in between.
    EXPECT_EQ(totals[66], 0u);
  }
}

TEST_F(Gbe1Statistics, ShortBufferStillGathersTheCounts) {
  Fit(DeviceIdOfCode(20));
  Open();
  nic_->AddCount(0x40D0, 7);
  std::array<std::uint8_t, 671> small{};
  EXPECT_EQ(HwlGetStatistics(adapter_, small.data(), small.size()), HwlStatus(kHwlNotEnoughSpace));
  EXPECT_EQ(context_->statistics.total[42], 7u);
  EXPECT_EQ(Register(0x40D0), 0u);  // read, and so cleared
  nic_->AddCount(0x40D0, 5);
  EXPECT_EQ(ReadTotals(adapter_)[42], 12u);
  EXPECT_EQ(HwlGbe1GetStatistics(adapter_, nullptr, 672), 1u);
}

TEST_F(Gbe1Statistics, NoTrafficNoChangeAndResetClearsBoth) {
  Fit(DeviceIdOfCode(64));
  Open();
  nic_->AddCount(0x4000, 3);
  nic_->AddCount(0x4130, 9);
  const Totals first = ReadTotals(adapter_);
  EXPECT_EQ(first[0], 3u);
  EXPECT_EQ(first[75], 9u);
  EXPECT_EQ(ReadTotals(adapter_), first);

  nic_->AddCount(0x4000, 4);
  EXPECT_EQ(HwlResetStatistics(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Register(0x4000), 0u);
  EXPECT_EQ(ReadTotals(adapter_), Totals{});
}

TEST_F(Gbe1Statistics, PacketAndErrorCounts) {
  Fit(kKelbin);
  Open();
  nic_->AddCount(0x4000, 2);
  nic_->AddCount(0x4004, 5);
  EXPECT_EQ(HwlGbe1GetCrcErrorCount(adapter_), 2u);  // the oldest MAC has one error count
  Fit(DeviceIdOfCode(20));
  Open();
  nic_->AddCount(0x4000, 2);
  nic_->AddCount(0x4004, 5);
  EXPECT_EQ(HwlGbe1GetCrcErrorCount(adapter_), 7u);
  nic_->AddCount(0x4000, 1);
  EXPECT_EQ(HwlGbe1GetCrcErrorCount(adapter_), 8u);

  nic_->AddCount(0x40D0, 4);
  nic_->AddCount(0x40D4, 6);
  EXPECT_EQ(HwlGbe1UpdateTotalPacketCounts(adapter_, 1, 0), HWL_SUCCESS);
  EXPECT_EQ(context_->statistics.total[43], 6u);
  EXPECT_EQ(context_->statistics.total[42], 0u);
  EXPECT_EQ(Register(0x40D0), 4u);  // not read
}

TEST_F(Gbe1Statistics, AdapterMacAddress) {
  for (const std::uint32_t code : {20u, 1u}) {
    Fit(code == 1 ? kKelbin : DeviceIdOfCode(code));
    Open();
    nic_->registers.Set(nic_->At(0x5400), 0x33221100);
    nic_->registers.Set(nic_->At(0x5404), 0x80005544);
    std::array<std::uint8_t, 6> address{};
    EXPECT_EQ(HwlReadAdapterMacAddress(adapter_, address.data()), HWL_SUCCESS);
    const std::array<std::uint8_t, 6> expected = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(address, expected) << "code " << code;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), hw_->mac.addr)) << "code " << code;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), hw_->mac.perm_addr)) << "code " << code;
  }
}

TEST_F(Gbe1Statistics, InterruptMasking) {
  const struct {
    std::uint32_t code;
    std::uint32_t mask_left;
    std::map<std::uint32_t, std::uint32_t> also;  // further writes of the disable
  } cases[] = {
      {1, 0x8, {}},
      {20, 0x0, {}},
      {31, 0x0, {{0x5B68, 0x1F}}},
      {60, 0x0, {{0x1528, 0xFFFFFFFF}, {0x5B68, 0x3FF}}},
      {64, 0x0, {{0x1528, 0xFFFFFFFF}, {0x5B68, 0x1FFFFFF}}},
  };
  for (const auto& c : cases) {
    Fit(c.code == 1 ? kKelbin : DeviceIdOfCode(c.code));
    Open();
    EXPECT_EQ(HwlSetInterrupts(adapter_, 1), HWL_SUCCESS);
    EXPECT_EQ(Register(0xD0), 0xFFFFFFFFu) << c.code;
    const std::size_t before = nic_->log().size();
    EXPECT_EQ(HwlSetInterrupts(adapter_, 0), HWL_SUCCESS);
    EXPECT_EQ(Register(0xD0), c.mask_left) << c.code;
    std::map<std::uint32_t, std::uint32_t> written;
    for (std::size_t i = before; i < nic_->log().size(); ++i) {
      const sim::RegisterAccess& access = nic_->log()[i];
      if (access.write && access.offset != 0xD8) written[access.offset] = static_cast<std::uint32_t>(access.value);
    }
    EXPECT_EQ(written, c.also) << c.code;
    EXPECT_EQ(HwlSetInterrupts(adapter_, 2), HWL_SUCCESS);  // neither: nothing
    EXPECT_EQ(nic_->log().size() - before, 1 + c.also.size());
  }
}

TEST_F(Gbe1Statistics, PacketBufferSplitByCode) {
  HwlSetDebugMask(GBE1_TRACE_INIT);
  const struct {
    std::uint32_t code;
    bool io_base;
    std::uint32_t total_kb;
    std::uint32_t split;  // 0x1000 afterwards
    const char* trace;
  } cases[] = {
      {3, true, 64, 0x00180028, "Setting PBA to 40k Rx, 24k TX.\n"},
      {8, true, 64, 0x00180028, "Setting PBA to 40k Rx, 24k TX.\n"},
      {8, false, 64, 0x00100030, nullptr},
      {13, true, 40, 0x00100018, "Setting PBA to 24k Rx, 16k TX.\n"},
      {20, true, 48, 0x00100020, "Setting PBA to 32k Rx, 16k TX.\n"},
      {30, true, 32, 0x00100010, "Setting PBA to 16k Rx, 16k TX.\n"},
      {31, true, 40, 0x00140014, "Setting PBA to 20k Rx, 20k TX.\n"},
      {50, true, 20, 0x000A000A, "Setting PBA to 10k Rx, 10k TX - enabling ERT @ 2k segments\n"},
      {51, true, 24, 0x00120006, "Setting PBA to 6k Rx, 18k TX - enabling ERT @ 2k segments\n"},
      {53, true, 64, 0x00100030, "PBA no match for mactype, leaving at default.\n"},
      {55, true, 32, 0x000E0012, "Setting PBA to 18k Rx, 14k TX.\n"},
  };
  for (const auto& c : cases) {
    Fit(c.code == 1 ? kKelbin : DeviceIdOfCode(c.code));
    nic_->packet_buffer_kb = c.total_kb;
    Open();
    nic_->registers.Set(0x1000, 0x00100030);
    nic_->registers.Set(0x2008, 0);
    const std::uint32_t io_base = adapter_->IoBase;
    if (!c.io_base) adapter_->IoBase = 0;
    TakeTrace();
    EXPECT_EQ(HwlGbe1GetFifoSize(adapter_, 0), HWL_SUCCESS);
    adapter_->IoBase = io_base;
    EXPECT_EQ(Register(0x1000), c.split) << "code " << c.code;
    EXPECT_EQ(Register(0x2008), c.code == 51 ? 0x100u : 0u) << "code " << c.code;
    const std::vector<std::string> trace = TakeTrace();
    const bool traced = std::any_of(trace.begin(), trace.end(), [&c](const std::string& line) {
      return c.trace != nullptr && line.find(c.trace) != std::string::npos;
    });
    EXPECT_EQ(traced, c.trace != nullptr) << "code " << c.code;
  }
}

TEST_F(Gbe1Statistics, ReceiveMinimumAndMaximum) {
  Fit(DeviceIdOfCode(20));
  nic_->packet_buffer_kb = 48;
  Open();
  EXPECT_EQ(HwlGbe1GetFifoSize(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(0x1000), 0x00280008u);
  std::uint32_t size = 0;
  EXPECT_EQ(HwlGetMaxPacketSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 8192u - 17u);
  // The maximum asks the size through the table; its slot is filled with
  // the packet-buffer operations.
  adapter_->Operations.GetPacketBufferSize = nullptr;
  EXPECT_EQ(HwlGbe1GetFifoSize(adapter_, 2), HWL_SUCCESS);  // no size: nothing changes
  EXPECT_EQ(Register(0x1000), 0x00280008u);
  adapter_->Operations.GetPacketBufferSize = _HwlGbe1GetPacketBufferSize;
  EXPECT_EQ(HwlGbe1GetFifoSize(adapter_, 2), HWL_SUCCESS);  // all but 8 KB to receive
  EXPECT_EQ(Register(0x1000), 0x00080028u);
}

TEST_F(Gbe1Statistics, MaximumPacketSize) {
  const struct {
    std::uint32_t code;
    std::uint32_t split;
    std::uint32_t early_receive;
    bool vexa;
    std::uint32_t size;
  } cases[] = {
      {20, 0x00100020, 0, false, 16367},       // 16 KB is not below the limit
      {20, 0x00280008, 0, false, 8192 - 17},   // the smaller share
      {20, 0x00000000, 0, false, 0},           // no share at all: no packet, not a wrap
      {20, 0x00000030, 0, false, 0},
      {51, 0x00080006, 0, false, 6144 - 17},
      {51, 0x00080006, 0x100, false, 8192 - 17},  // early receive: the transmit share
      {50, 0x00200020, 0, false, 9216},
      {50, 0x00200020, 0, true, 1500},
      {64, 0x00000000, 0, false, 9216},         // no split register to read
  };
  for (const auto& c : cases) {
    Fit(c.code == 1 ? kKelbin : DeviceIdOfCode(c.code));
    Open();
    nic_->registers.Set(0x1000, c.split);
    nic_->registers.Set(0x2008, c.early_receive);
    if (c.vexa) hw_->phy.type = lan1g_phy_vexa;
    std::uint32_t size = 0;
    EXPECT_EQ(HwlGetMaxPacketSize(adapter_, &size), HWL_SUCCESS);
    EXPECT_EQ(size, c.size) << "code " << c.code << " split " << std::hex << c.split;
  }
}

TEST_F(Gbe1Statistics, PacketBufferSize) {
  const struct {
    std::uint32_t code;
    std::uint32_t split;
    std::uint32_t size;
  } cases[] = {
      {20, 0x00100020, 48 * 1024},
      {51, 0x00200020, 0x5800},  // capped on this MAC
      {51, 0x000A000A, 20 * 1024},
  };
  for (const auto& c : cases) {
    Fit(c.code == 1 ? kKelbin : DeviceIdOfCode(c.code));
    Open();
    nic_->registers.Set(0x1000, c.split);
    EXPECT_EQ(_HwlGbe1GetPacketBufferSize(adapter_), c.size) << "code " << c.code;
  }
}

}  // namespace
}  // namespace gbe1_test
