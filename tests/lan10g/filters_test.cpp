// The 10-gigabit module's receive filters through the generic calls:
// promiscuous modes and bad packets, the VLAN table and tag stripping,
// receive addresses and their pools, the queue layout and the
// virtualization pools of each generation.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kVlanControl = 0x5088;
constexpr std::uint32_t kQueueMode = 0x5818;
constexpr std::uint32_t kDorranVirtualization = 0x581C;
constexpr std::uint32_t kBufferControl = 0x2F00;
constexpr std::uint32_t kVirtualizationControl = 0x51B0;
constexpr std::uint32_t kPoolEnables[] = {0x51E0, 0x51E4};
constexpr std::uint32_t kVlanTable = 0xA000;

constexpr std::uint32_t ReceiveQueueControl(std::uint32_t q) {
  return (q < 64 ? 0x1028 + 0x40 * q : 0xD028 + 0x40 * (q - 64));
}
constexpr std::uint32_t AddressHigh(std::uint32_t i) { return (i <= 15 ? 0x5404 : 0xA204) + 8 * i; }
constexpr std::uint32_t PoolsLow(std::uint32_t i) { return 0xA600 + 8 * i; }
constexpr std::uint32_t PoolsHigh(std::uint32_t i) { return 0xA604 + 8 * i; }
constexpr std::uint32_t PoolRegister(std::uint32_t p) { return p < 16 ? 0x5480 + 4 * p : 0xEA00 + 4 * p; }

std::uint32_t g_address_count = 0;
std::uint32_t AddressCount(HwlAdapter*) { return g_address_count; }

class Lan10gFilters : public Lan10gControllerTest {
 protected:
  void OpenOn(std::uint16_t device_id) {
    Fit(device_id);
    Open();
  }
  void Poke(std::uint32_t offset, std::uint32_t value) { nic_->registers.Set(offset, value); }
  // The adapter's virtualization record: enabled, with `mode`.
  void SetVirtualization(bool enabled, std::uint32_t mode) {
    HwlVirtualizationConfiguration record{};
    record.Mode = enabled ? 1 : 0;
    std::memcpy(record.Data + 3, &mode, sizeof mode);
    ASSERT_EQ(HwlSetVirtualizationConfiguration(adapter_, &record), HWL_SUCCESS);
  }
};

// Bits 8-10 follow the flags alone each time; the filter control's other
// bits, bad packets among them, stay.
TEST_F(Lan10gFilters, PromiscuousModesAndBadPacketsSetTheirOwnBits) {
  OpenOn(kVelnik);
  constexpr std::uint32_t kOthers = 0x00008002;
  Poke(kFilterControl, kOthers | 0x700);
  const struct {
    std::uint32_t flags;
    std::uint32_t bits;
  } kCases[] = {{0, 0}, {1, 0x200}, {2, 0x100}, {4, 0x400}, {7, 0x700}, {0xF8, 0}, {5, 0x600}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(HwlSetPromiscuousModes(adapter_, c.flags), HWL_SUCCESS);
    EXPECT_EQ(Register(kFilterControl), kOthers | c.bits);
  }
  EXPECT_EQ(HwlSetStoreBadPackets(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kFilterControl), 0x8600u);
  EXPECT_EQ(HwlSetStoreBadPackets(adapter_, 9), HWL_SUCCESS);
  EXPECT_EQ(Register(kFilterControl), 0x8602u);
}

// Enabling fills the table with its pattern: 4095 passes, 4094 and 40 do
// not, the rest do. The tag is stripped by VLAN control on dorran and by
// each receive queue on the later MACs. Disabling clears the table and the
// bits and leaves the tag type.
TEST_F(Lan10gFilters, VlanFilteringFillsTheTableAndStripsTagsByGeneration) {
  for (const std::uint16_t id : {kDorran, kVelnik}) {
    SCOPED_TRACE(id == kDorran ? "dorran" : "velnik");
    OpenOn(id);
    const bool dorran = id == kDorran;
    const std::uint32_t queues = context_->RxQueueCount;
    ASSERT_GT(queues, 1u);
    Poke(kVlanControl, 0x200088A8 | 0x100000);
    Poke(ReceiveQueueControl(1), 0x02000000);

    ASSERT_EQ(HwlSetVlanFiltering(adapter_, 1), HWL_SUCCESS);
    EXPECT_EQ(Register(kVlanControl), (dorran ? 0xC0000000 : 0x40000000) | 0x100000 | 0x8100);
    EXPECT_EQ(Register(ReceiveQueueControl(1)), dorran ? 0x02000000 : 0x42000000);
    EXPECT_EQ(Register(ReceiveQueueControl(queues - 1)), dorran ? 0 : 0x40000000);
    EXPECT_TRUE(HwlGetVlanFilter(adapter_, 4095));
    EXPECT_FALSE(HwlGetVlanFilter(adapter_, 4094));
    EXPECT_FALSE(HwlGetVlanFilter(adapter_, 40));
    EXPECT_TRUE(HwlGetVlanFilter(adapter_, 100));
    EXPECT_TRUE(HwlGetVlanFilter(adapter_, 4096 + 100)) << "the id wraps in the table";
    EXPECT_EQ(Register(kVlanTable + 4), 0u);
    EXPECT_EQ(Register(kVlanTable + 4 * 127), 0xAAAAAAAAu);

    ASSERT_EQ(HwlSetVlanFiltering(adapter_, 0), HWL_SUCCESS);
    EXPECT_EQ(Register(kVlanControl), 0x100000u | 0x8100);
    EXPECT_EQ(Register(ReceiveQueueControl(1)), 0x02000000u);
    EXPECT_FALSE(HwlGetVlanFilter(adapter_, 100));
    EXPECT_FALSE(HwlGetVlanFilter(adapter_, 4095));
    Close();
  }
}

// An address set at an index reads back valid in pool 0; the pool out is
// one 64-bit word, a bit per pool (dorran: its pool number), and nothing is
// written past it. An index at or past the count is refused and fills
// nothing.
TEST_F(Lan10gFilters, ReceiveAddressesReadBackWithTheirPools) {
  constexpr std::uint8_t kAddress[6] = {0x02, 0x1B, 0x21, 0x3A, 0x4C, 0x5D};
  for (const std::uint16_t id : {kDorran, kVelnik}) {
    SCOPED_TRACE(id == kDorran ? "dorran" : "velnik");
    OpenOn(id);
    const std::uint32_t count = HwlGetReceiveAddressCount(adapter_);
    ASSERT_EQ(count, id == kDorran ? 16u : 128u);
    const std::uint32_t last = count - 1;
    ASSERT_EQ(HwlSetReceiveAddress(adapter_, kAddress, last), HWL_SUCCESS);
    std::uint8_t address[6] = {};
    // On the heap at its exact size, so that a wider write is caught.
    const auto pools = std::make_unique<std::uint64_t>(0xEEEE);
    std::uint8_t valid = 0;
    ASSERT_EQ(HwlGetReceiveAddress(adapter_, last, address, pools.get(), &valid), HWL_SUCCESS);
    EXPECT_EQ(std::memcmp(address, kAddress, 6), 0);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(*pools, id == kDorran ? 0u : 1u);

    if (id == kDorran) {
      Poke(AddressHigh(last), Register(AddressHigh(last)) | 0x9u << 18);
    } else {
      Poke(PoolsHigh(last), 0x80000000);
    }
    ASSERT_EQ(HwlGetReceiveAddress(adapter_, last, address, pools.get(), nullptr), HWL_SUCCESS);
    EXPECT_EQ(*pools, id == kDorran ? 9u : 0x8000000000000001u);
    Poke(AddressHigh(last), 0);
    ASSERT_EQ(HwlGetReceiveAddress(adapter_, last, address, nullptr, &valid), HWL_SUCCESS);
    EXPECT_EQ(valid, 0);

    const std::uint32_t before = static_cast<std::uint32_t>(nic_->registers.log.size());
    EXPECT_EQ(HwlSetReceiveAddress(adapter_, kAddress, count), HWL_INVALID_PARAMETER);
    std::uint8_t untouched[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(HwlGetReceiveAddress(adapter_, count, untouched, pools.get(), &valid), 1u);
    EXPECT_EQ(HwlGetReceiveAddress(adapter_, 0xFFFFFFFF, untouched, pools.get(), &valid), 1u);
    EXPECT_EQ(untouched[0], 0xAA);
    for (std::uint32_t i = before; i < nic_->registers.log.size(); ++i) {
      EXPECT_FALSE(nic_->registers.log[i].write) << "a refused index writes nothing";
    }
    Close();
  }
}

TEST_F(Lan10gFilters, QueueLayoutFollowsTheMacType) {
  const struct {
    std::uint16_t id;
    bool virtual_word;
    std::uint32_t pools;
    std::uint32_t queues;
    std::uint8_t flag;
  } kCases[] = {{kDorran, false, 16, 8, 0},
                {kVelnik, false, 64, 2, 1},
                {kTessal, false, 64, 2, 1},
                {kOrvik, false, 64, 2, 1},
                {kTessal, true, 1, 1, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.id << (c.virtual_word ? " as a virtual function" : ""));
    OpenOn(c.id);
    if (c.virtual_word) adapter_->MacType = LAN10G_CODE_VF;
    std::uint32_t pools = 0;
    std::uint32_t queues = 0;
    std::uint8_t flag = 9;
    EXPECT_EQ(HwlGetQueueLayout(adapter_, &pools, &queues, &flag), 0u);
    EXPECT_EQ(pools, c.pools);
    EXPECT_EQ(queues, c.queues);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(HwlGetQueueLayout(adapter_, nullptr, nullptr, nullptr), 0u) << "every out may be left out";
    Close();
  }
}

// With 20 addresses over 64 pools, entry i joins pool i by a single bit in
// its half of the select words; entries past the count keep theirs. The
// record's mode picks the queue mode's bits and each pool's mode; disable
// takes the pools' bit and enables away.
TEST_F(Lan10gFilters, VirtualizationPutsEachAddressInOnePoolOnLaterMacs) {
  OpenOn(kVelnik);
  adapter_->Operations.GetReceiveAddressCount = AddressCount;
  g_address_count = 20;
  const struct {
    const char* name;
    bool enabled;
    std::uint32_t mode;
    std::uint32_t queue_mode;
    std::uint32_t pool_mode;  // 0: the per-pool registers untouched
  } kCases[] = {
      {"no record", false, 4, 0x8, 0},
      {"mode 4", true, 4, 0xA, 0x80000000},
      {"mode 2", true, 2, 0xB, 0x40000000},
      {"another mode", true, 3, 0x0, 0x60000000},
      {"enabled without a mode", true, 0, 0x8, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetVirtualization(c.enabled, c.mode);
    Poke(kQueueMode, 0x30000);
    for (std::uint32_t p = 0; p < 64; ++p) Poke(PoolRegister(p), 0x5);
    Poke(PoolsLow(17), 0x1234);
    Poke(PoolsHigh(17), 0x5678);
    Poke(PoolsLow(20), 0x77);

    ASSERT_EQ(HwlSetVirtualizationMode(adapter_, 1), HWL_SUCCESS);
    EXPECT_EQ(Register(kQueueMode), 0x30000 | c.queue_mode);
    EXPECT_EQ(Register(kVirtualizationControl), 1u);
    for (const std::uint32_t offset : kPoolEnables) EXPECT_EQ(Register(offset), 0xFFFFFFFFu);
    EXPECT_EQ(Register(PoolsLow(17)), 0x00020000u);
    EXPECT_EQ(Register(PoolsHigh(17)), 0u);
    EXPECT_EQ(Register(PoolsLow(0)), 1u);
    EXPECT_EQ(Register(PoolsLow(19)), 1u << 19);
    EXPECT_EQ(Register(PoolsLow(20)), 0x77u) << "past the count";
    for (const std::uint32_t p : {0u, 15u, 16u, 63u}) {
      EXPECT_EQ(Register(PoolRegister(p)), c.pool_mode != 0 ? c.pool_mode : 0x5u) << "pool " << p;
    }
  }

  g_address_count = 64;
  SetVirtualization(false, 0);
  ASSERT_EQ(HwlSetVirtualizationMode(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(PoolsLow(40)), 0u);
  EXPECT_EQ(Register(PoolsHigh(40)), 1u << 8) << "pool 40 in the upper word";

  Poke(kQueueMode, 0x3000A);
  ASSERT_EQ(HwlSetVirtualizationMode(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kQueueMode), 0x30002u);
  EXPECT_EQ(Register(kVirtualizationControl), 0u);
  for (const std::uint32_t offset : kPoolEnables) EXPECT_EQ(Register(offset), 0u);
  EXPECT_EQ(Register(PoolsHigh(40)), 1u << 8) << "the addresses keep their pools";
}

// Dorran: its virtualization control and 0x2F00's bit, and entry i's pool
// field set to i, replacing what the field held before.
TEST_F(Lan10gFilters, VirtualizationOnDorranPutsThePoolInEachAddress) {
  OpenOn(kDorran);
  Poke(kDorranVirtualization, 0x6);
  Poke(kBufferControl, 0x100);
  Poke(AddressHigh(5), 0x80000000 | 0xAu << 18 | 0x1234);
  Poke(AddressHigh(1), 0x1u << 22);  // a bit outside the field

  ASSERT_EQ(HwlSetVirtualizationMode(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(kDorranVirtualization), 0x5u);
  EXPECT_EQ(Register(kBufferControl), 0x120u);
  EXPECT_EQ(Register(AddressHigh(5)), 0x80000000 | 0x5u << 18 | 0x1234) << "pool 5, not 5 ORed into 10";
  EXPECT_EQ(Register(AddressHigh(1)), (0x1u << 22) | 0x1u << 18);
  EXPECT_EQ(Register(AddressHigh(15)) >> 18 & 0xF, 15u);

  ASSERT_EQ(HwlSetVirtualizationMode(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kDorranVirtualization), 0x4u);
  EXPECT_EQ(Register(kBufferControl), 0x100u);
  EXPECT_EQ(Register(AddressHigh(5)) >> 18 & 0xF, 5u) << "the addresses keep their pools";
}

// A tagged broadcast frame from the wire, VLAN `vlan`, `payload` bytes after the tag.
std::vector<std::uint8_t> Tagged(std::uint16_t vlan, std::uint32_t payload = 46) {
  std::vector<std::uint8_t> frame(16 + payload, 0x3C);
  std::fill_n(frame.begin(), 6, 0xFF);
  frame[12] = 0x81;
  frame[13] = 0x00;
  frame[14] = static_cast<std::uint8_t>(vlan >> 8);
  frame[15] = static_cast<std::uint8_t>(vlan);
  return frame;
}

// On the wire, the promiscuous modes off: a filtered VLAN is dropped, a
// passing one arrives without its tag (dorran by VLAN control, later MACs
// by the queue's bit: without it the tag stays); with filtering off every
// VLAN arrives.
TEST_F(Lan10gFilters, FramesMeetTheVlanTableAndLoseTheirTags) {
  for (const std::uint16_t id : {kDorran, kVelnik}) {
    SCOPED_TRACE(id == kDorran ? "dorran" : "velnik");
    Fit(id);
    Open(0x80000000);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
    ASSERT_EQ(HwlSetPromiscuousModes(adapter_, 4), HWL_SUCCESS);  // broadcast only
    ASSERT_EQ(HwlSetVlanFiltering(adapter_, 1), HWL_SUCCESS);
    const auto receive = [this]() {
      std::vector<std::uint8_t> bytes(256);
      auto length = static_cast<std::uint32_t>(bytes.size());
      std::uint32_t flags = 0;
      if (HwlReceiveData(adapter_, bytes.data(), &length, &flags) != HWL_SUCCESS) return std::vector<std::uint8_t>{};
      bytes.resize(length);
      return bytes;
    };
    const std::vector<std::uint8_t> passing = Tagged(4095);
    std::vector<std::uint8_t> untagged(passing.begin(), passing.begin() + 12);
    untagged.insert(untagged.end(), passing.begin() + 16, passing.end());

    nic_->wire.Inject({.bytes = Tagged(40)});
    nic_->wire.Inject({.bytes = Tagged(4094)});
    EXPECT_TRUE(receive().empty()) << "filtered VLANs are dropped";
    nic_->wire.Inject({.bytes = passing});
    EXPECT_EQ(receive(), untagged);
    if (id == kVelnik) {
      Poke(ReceiveQueueControl(0), Register(ReceiveQueueControl(0)) & ~0x40000000u);
      nic_->wire.Inject({.bytes = passing});
      EXPECT_EQ(receive(), passing) << "the queue keeps the tag";
    }
    ASSERT_EQ(HwlSetVlanFiltering(adapter_, 0), HWL_SUCCESS);
    nic_->wire.Inject({.bytes = Tagged(40)});
    EXPECT_EQ(receive(), Tagged(40)) << "no filter, no stripping";
    Close();
  }
}

// A layout answering 0 pools puts every address in pool 0 rather than
// dividing by it.
std::uint32_t NoPools(HwlAdapter*, std::uint32_t* pools, std::uint32_t*, std::uint8_t*) {
  if (pools != nullptr) *pools = 0;
  return 0;
}
TEST_F(Lan10gFilters, VirtualizationWithALayoutOfNoPoolsUsesPoolZero) {
  OpenOn(kVelnik);
  adapter_->Operations.GetQueueLayout = NoPools;
  adapter_->Operations.GetReceiveAddressCount = AddressCount;
  g_address_count = 3;
  ASSERT_EQ(HwlSetVirtualizationMode(adapter_, 1), HWL_SUCCESS);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Register(PoolsLow(i)), 1u) << "entry " << i;
}

}  // namespace
}  // namespace lan10g_test
