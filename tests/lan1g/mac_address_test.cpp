// The station address as the NVM auto-read leaves it in receive address 0,
// read through the MAC table's slot or, when a chip file left it empty,
// through the generic routine, on the controller model of both layouts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_mac_generic.h"
#include "sim/devices/lan1g/lan1g.h"

namespace lan1g_test {
namespace {

using Address = std::array<std::uint8_t, 6>;
using Lines = std::vector<std::string>;
using sim::Lan1gPersonality;

Address Of(const std::uint8_t (&bytes)[6]) { return {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]}; }

class Lan1gMacAddress : public Lan1gAdapterTest {
 protected:
  // A controller of this layout whose Microwire NVM holds the address in
  // words 0-2; fitting it runs the auto-read into receive address 0.
  void Use(Lan1gPersonality personality, std::vector<std::uint16_t> nvm) {
    nic_ = std::make_unique<sim::Lan1g>(machine_.clock, personality);
    UseRegisters(nic_->registers);
    nvm.resize(64, 0xFFFF);
    nic_->UseMicrowire(std::move(nvm), 6);
    hw_.mac.type = personality == Lan1gPersonality::kKelbin ? lan1g_kelbin : lan1g_lomrey;
    nic_->registers.log.clear();
    ClearTrace();
  }
  std::vector<std::pair<std::uint32_t, bool>> Log() const {
    std::vector<std::pair<std::uint32_t, bool>> accesses;
    for (const sim::RegisterAccess& access : nic_->registers.log) accesses.emplace_back(access.offset, access.write);
    return accesses;
  }

  std::unique_ptr<sim::Lan1g> nic_;
};

TEST_F(Lan1gMacAddress, EmptySlotReadsEntryZeroIntoBothAddresses) {
  struct Case {
    const char* name;
    Lan1gPersonality personality;
    std::uint32_t high;  // 0: as the auto-read left it
    Address expected;
    std::uint32_t low_at;
    std::uint32_t high_at;
  };
  const Case cases[] = {
      {"kelbin auto-read", Lan1gPersonality::kKelbin, 0, {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D}, 0x40, 0x44},
      {"later auto-read", Lan1gPersonality::kGeneric, 0, {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D}, 0x5400, 0x5404},
      // The valid bit and anything else above the two address bytes stay out.
      {"high bits", Lan1gPersonality::kGeneric, 0xFFFFABCD, {0x00, 0x1B, 0x21, 0x3A, 0xCD, 0xAB}, 0x5400, 0x5404},
  };
  HwlSetDebugMask(LAN1G_TRACE_ENTRY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(c.personality, {0x1B00, 0x3A21, 0x5D4C});
    if (c.high != 0) nic_->registers.Set(c.high_at, c.high);
    nic_->registers.log.clear();
    hw_.mac.ops.read_mac_addr = nullptr;
    for (std::uint8_t& byte : hw_.mac.addr) byte = 0xEE;  // a stale address is replaced

    EXPECT_EQ(lan1g_read_mac_addr(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(Of(hw_.mac.perm_addr), c.expected);
    EXPECT_EQ(Of(hw_.mac.addr), c.expected);
    // High before low, reads only, at this layout's offsets.
    EXPECT_EQ(Log(), (std::vector<std::pair<std::uint32_t, bool>>{{c.high_at, false}, {c.low_at, false}}));
    EXPECT_EQ(Trace(), (Lines{"00010000 Entering lan1g_read_mac_addr_generic\n"}));
  }
}

std::int32_t gSlotCalls = 0;

TEST_F(Lan1gMacAddress, FilledSlotRunsInsteadAndItsStatusComesBack) {
  Use(Lan1gPersonality::kGeneric, {0x1B00, 0x3A21, 0x5D4C});
  gSlotCalls = 0;
  hw_.mac.ops.read_mac_addr = [](lan1g_hw*) -> std::int32_t {
    ++gSlotCalls;
    return LAN1G_ERR_NVM;
  };
  EXPECT_EQ(lan1g_read_mac_addr(&hw_), LAN1G_ERR_NVM);
  EXPECT_EQ(gSlotCalls, 1);
  EXPECT_TRUE(nic_->registers.log.empty());
  EXPECT_EQ(Of(hw_.mac.perm_addr), (Address{}));

  // The generic filler puts the generic reader in the slot.
  lan1g_init_mac_ops_generic(&hw_);
  EXPECT_EQ(hw_.mac.ops.read_mac_addr, lan1g_read_mac_addr_generic);
  EXPECT_EQ(lan1g_read_mac_addr(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Of(hw_.mac.addr), (Address{0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D}));
}

}  // namespace
}  // namespace lan1g_test
