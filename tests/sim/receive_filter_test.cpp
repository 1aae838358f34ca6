// The receive filters the network models share: the filter control's
// switches, the receive-address entries with their pool bits, and the VLAN
// table and tag.
#include "sim/devices/blocks/receive_filter/receive_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/core/clock.h"

namespace {

using sim::ReceiveModes;

std::vector<std::uint8_t> FrameTo(std::vector<std::uint8_t> destination) {
  destination.resize(60, 0x11);
  return destination;
}

TEST(SimReceiveFilter, SwitchesDecideBroadcastAndPromiscuousFramesAndLeaveTheRestToTheEntries) {
  const std::vector<std::uint8_t> broadcast = FrameTo({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  const std::vector<std::uint8_t> group = FrameTo({0x01, 0x00, 0x5E, 0x00, 0x00, 0x01});
  const std::vector<std::uint8_t> unicast = FrameTo({0x02, 0x11, 0x22, 0x33, 0x44, 0x55});
  const struct Case {
    const char* name;
    const std::vector<std::uint8_t>& frame;
    ReceiveModes modes;
    std::optional<bool> verdict;
  } kCases[] = {
      {"broadcast, switched on", broadcast, {.broadcast = true}, true},
      {"broadcast, only the promiscuous switches", broadcast,
       {.multicast_promiscuous = true, .unicast_promiscuous = true}, false},
      {"group, multicast promiscuous", group, {.multicast_promiscuous = true}, true},
      {"group, only unicast promiscuous", group, {.broadcast = true, .unicast_promiscuous = true}, std::nullopt},
      {"unicast, unicast promiscuous", unicast, {.unicast_promiscuous = true}, true},
      {"unicast, only multicast promiscuous", unicast, {.broadcast = true, .multicast_promiscuous = true},
       std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sim::DestinationByModes(c.frame, c.modes), c.verdict);
  }
}

// Two banks of two entries, the second bank elsewhere in the window.
class SimReceiveFilterEntries : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kBanks[] = {0x100, 0x800};
  static std::uint32_t LowWord(std::uint32_t i) { return kBanks[i / 2] + 8 * (i % 2); }
  void SetEntry(std::uint32_t i, std::uint32_t low, std::uint32_t high) {
    registers_.Set(LowWord(i), low);
    registers_.Set(LowWord(i) + 4, high);
  }
  std::optional<std::uint32_t> Match(const std::vector<std::uint8_t>& frame) const {
    return sim::MatchReceiveAddresses(registers_, {.count = 4, .low_word = LowWord}, frame);
  }

  static std::vector<sim::Register> Rows() {
    std::vector<sim::Register> rows;
    for (std::uint32_t i = 0; i < 4; ++i) {
      rows.push_back({.name = "LOW", .offset = LowWord(i), .width = 4});
      rows.push_back({.name = "HIGH", .offset = LowWord(i) + 4, .width = 4});
    }
    for (std::uint32_t w = 0; w < 128; ++w) rows.push_back({.name = "VLAN", .offset = 0x1000 + 4 * w, .width = 4});
    return rows;
  }

  sim::Clock clock_;
  const std::vector<sim::Register> rows_ = Rows();
  sim::RegisterFile registers_{clock_, 0x2000, rows_};
};

TEST_F(SimReceiveFilterEntries, ValidEntriesOfEitherBankMatchAndTheirPoolBitsJoin) {
  const std::vector<std::uint8_t> frame = FrameTo({0x02, 0x11, 0x22, 0x33, 0x44, 0x55});
  EXPECT_EQ(Match(frame), std::nullopt) << "no entry";
  SetEntry(0, 0x33221102, 0x5544);  // the address, not valid
  SetEntry(1, 0x33221102, 0x80005545);  // valid, byte 5 differs
  SetEntry(2, 0x33221103, 0x80005544);  // valid, byte 0 differs
  EXPECT_EQ(Match(frame), std::nullopt);
  SetEntry(3, 0x33221102, 0x80045544);  // the second bank's last entry, pool bit 18
  EXPECT_EQ(Match(frame), 0x80045544u);
  SetEntry(0, 0x33221102, 0x80085544);  // the first bank's too, pool bit 19
  EXPECT_EQ(Match(frame), 0x800C5544u);
}

// Pool bits kept beside the entries (two 32-bit words per entry) join over
// the valid entries that hold the destination, and only over those.
TEST_F(SimReceiveFilterEntries, PoolsKeptApartJoinOverTheMatchingEntries) {
  const std::vector<std::uint8_t> frame = FrameTo({0x02, 0x11, 0x22, 0x33, 0x44, 0x55});
  const std::uint64_t kPools[] = {0x1, std::uint64_t{1} << 40, 0x4, std::uint64_t{1} << 63};
  const auto pools = [&kPools](std::uint32_t i) { return kPools[i]; };
  const auto match = [&](const std::vector<std::uint8_t>& f) {
    return sim::MatchReceivePools(registers_, {.count = 4, .low_word = LowWord}, f, pools);
  };
  EXPECT_EQ(match(frame), 0u) << "no entry";
  SetEntry(0, 0x33221102, 0x5544);      // not valid
  SetEntry(1, 0x33221102, 0x80005544);  // valid
  SetEntry(2, 0x33221103, 0x80005544);  // another address
  SetEntry(3, 0x33221102, 0x80005544);  // valid, the other bank
  EXPECT_EQ(match(frame), (std::uint64_t{1} << 40) | (std::uint64_t{1} << 63));
  EXPECT_EQ(match(FrameTo({0x03, 0x11, 0x22, 0x33, 0x44, 0x55})), 0x4u);
}

TEST_F(SimReceiveFilterEntries, VlanTagIsFoundByItsTypeCheckedInTheTableAndTakenOff) {
  std::vector<std::uint8_t> tagged = FrameTo({0x02, 0x11, 0x22, 0x33, 0x44, 0x55});
  tagged[12] = 0x81;
  tagged[13] = 0x00;
  tagged[14] = 0xEF;  // priority 7, VLAN 0xFFF
  tagged[15] = 0xFF;
  tagged[16] = 0xAB;
  EXPECT_EQ(sim::VlanTagOf(tagged, 0x8100), 0xEFFF);
  EXPECT_EQ(sim::VlanTagOf(tagged, 0x88A8), std::nullopt) << "another tag type";
  EXPECT_EQ(sim::VlanTagOf(std::vector<std::uint8_t>(tagged.begin(), tagged.begin() + 15), 0x8100), std::nullopt)
      << "too short for a tag";

  const auto word_at = [](std::uint32_t word) { return 0x1000 + 4 * word; };
  EXPECT_FALSE(sim::VlanTablePasses(registers_, word_at, 0xEFFF));
  registers_.Set(0x1000 + 4 * 127, 0x80000000);
  EXPECT_TRUE(sim::VlanTablePasses(registers_, word_at, 0xEFFF)) << "the priority bits are no part of the VLAN";
  EXPECT_FALSE(sim::VlanTablePasses(registers_, word_at, 0x0FFE));

  std::vector<std::uint8_t> kept;
  const std::span<const std::uint8_t> untagged = sim::WithoutVlanTag(tagged, kept);
  ASSERT_EQ(untagged.size(), tagged.size() - 4);
  EXPECT_TRUE(std::equal(untagged.begin(), untagged.begin() + 12, tagged.begin()));
  EXPECT_EQ(untagged[12], 0xAB) << "the payload follows the addresses";
}

}  // namespace
