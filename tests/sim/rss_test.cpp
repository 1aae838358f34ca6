// Receive-side scaling on a small family whose table runs past 32
// registers into an upper block: the hash bit by bit, what of a frame it
// takes, the key's byte order, which table entry names the queue, and the
// frames and modes it leaves to the default route.
#include "sim/devices/blocks/rss/rss.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <set>
#include <vector>

namespace {

// A key whose bits are easy to follow: 0x01 0x02 ... 0x28.
std::array<std::uint8_t, 40> CountingKey() {
  std::array<std::uint8_t, 40> key{};
  std::iota(key.begin(), key.end(), std::uint8_t{1});
  return key;
}

// Each input bit set takes the 32 key bits from its own position.
TEST(RssHash, EachInputBitTakesTheKeyBitsInLineWithIt) {
  const auto key = CountingKey();
  struct Case {
    std::vector<std::uint8_t> input;
    std::uint32_t hash;
  } const kCases[] = {
      {{0x80}, 0x01020304},        // bit 0: key bits 0-31
      {{0x40}, 0x02040608},        // bit 1: bits 1-32
      {{0x01}, 0x81018202},        // bit 7: bits 7-38, the fifth key byte's top seven coming in
      {{0x00, 0x80}, 0x02030405},  // bit 8: a byte on
      {{0x80, 0x80}, 0x03010701},  // both windows, XORed
      {{}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    EXPECT_EQ(sim::ToeplitzHash(key, c.input), c.hash);
  }
  // Near the key's end zeros come in: bit 288 sees the last four key bytes,
  // bit 316 only the last one's low four bits, at the window's top.
  std::vector<std::uint8_t> long_input(40, 0);
  long_input[36] = 0x80;
  EXPECT_EQ(sim::ToeplitzHash(key, long_input), 0x25262728u);
  long_input[36] = 0;
  long_input[39] = 0x08;
  EXPECT_EQ(sim::ToeplitzHash(key, long_input), 0x80000000u);
}

constexpr std::uint32_t kRssControl = 0x000;
constexpr sim::RssFamily kFamily{.control = kRssControl,
                                 .mode_mask = 0xF,
                                 .mode = 0x1,
                                 .table = 0x100,
                                 .table_registers = 64,
                                 .upper_table = 0x400,
                                 .key = 0x200,
                                 .tcp_ipv4_type = 0x1,
                                 .ipv4_type = 0x2};

std::vector<sim::Register> RssRows() {
  std::vector<sim::Register> rows = {{.name = "MRQC", .offset = kRssControl, .width = 4}};
  sim::ForEachRssRegister(kFamily, [&rows](const char* name, std::uint32_t offset) {
    rows.push_back({.name = name, .offset = offset, .width = 4});
  });
  return rows;
}

// An IPv4 frame of `protocol` with a header of `header_words` dwords, its
// addresses from `host` and its ports (right after the header) from `port`.
std::vector<std::uint8_t> Ipv4Frame(std::uint8_t protocol, std::uint8_t host, std::uint16_t port,
                                    std::uint8_t header_words = 5) {
  std::vector<std::uint8_t> frame(14 + 4 * header_words + 8, 0);
  frame[12] = 0x08;
  frame[13] = 0x00;
  frame[14] = static_cast<std::uint8_t>(0x40 | header_words);
  frame[23] = protocol;
  const std::uint8_t addresses[8] = {10, 1, 2, host, 192, 168, 7, 9};
  std::copy(std::begin(addresses), std::end(addresses), frame.begin() + 26);
  const std::size_t ports = 14 + 4 * header_words;
  frame[ports] = static_cast<std::uint8_t>(port >> 8);
  frame[ports + 1] = static_cast<std::uint8_t>(port);
  frame[ports + 2] = 0x1F;
  frame[ports + 3] = 0x90;
  return frame;
}

class RssSpread : public ::testing::Test {
 protected:
  void SetUp() override {
    registers.Set(kRssControl, 0x1);
    for (std::uint32_t i = 0; i < 10; ++i) {
      const std::uint32_t b = 4 * i;
      registers.Set(kFamily.KeyRegister(i), key[b] | key[b + 1] << 8 | key[b + 2] << 16 | key[b + 3] << 24);
    }
  }
  std::optional<sim::RssChoice> Spread(const std::vector<std::uint8_t>& frame) {
    return sim::RssSpread(registers, kFamily, frame);
  }

  std::array<std::uint8_t, 40> key = CountingKey();
  sim::Clock clock;
  sim::RegisterFile registers{clock, 0x800, RssRows()};
};

// The table's registers sit at the base block and, from 32 on, at the upper
// one at + 4 i; the key's ten after the table.
TEST_F(RssSpread, TheFamilysRegistersAreTheTableAndTheKey) {
  std::vector<std::uint32_t> offsets;
  sim::ForEachRssRegister(kFamily, [&offsets](const char*, std::uint32_t offset) { offsets.push_back(offset); });
  ASSERT_EQ(offsets.size(), 74u);
  EXPECT_EQ(offsets[0], 0x100u);
  EXPECT_EQ(offsets[31], 0x17Cu);
  EXPECT_EQ(offsets[32], 0x480u) << "register 32 at the upper block + 4 x 32";
  EXPECT_EQ(offsets[63], 0x4FCu);
  EXPECT_EQ(offsets[64], 0x200u);
  EXPECT_EQ(offsets[73], 0x224u);
}

// The hash covers both addresses, and the ports of a TCP frame (found past
// the header's options); the key comes from the registers, its first byte
// lowest.
TEST_F(RssSpread, TheHashTakesTheAddressesAndTheTcpPortsUnderTheRegistersKey) {
  const std::vector<std::uint8_t> addresses = {10, 1, 2, 3, 192, 168, 7, 9};
  std::vector<std::uint8_t> with_ports = addresses;
  with_ports.insert(with_ports.end(), {0x04, 0x00, 0x1F, 0x90});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
    const std::vector<std::uint8_t>* input;
    std::uint8_t type;
  } const kCases[] = {
      {"TCP", Ipv4Frame(6, 3, 0x400), &with_ports, 0x1},
      {"TCP with options", Ipv4Frame(6, 3, 0x400, 7), &with_ports, 0x1},
      {"UDP: addresses only", Ipv4Frame(17, 3, 0x400), &addresses, 0x2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::optional<sim::RssChoice> choice = Spread(c.frame);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->hash, sim::ToeplitzHash(key, *c.input));
    EXPECT_EQ(choice->hash_type, c.type);
  }
}

// The hash's low bits (eight of them for 256 entries) pick the entry; an
// entry's four bits name the queue, from the upper block for entries 128 up.
TEST_F(RssSpread, TheHashsLowBitsPickTheEntryThatNamesTheQueue) {
  std::set<bool> upper_seen;
  for (std::uint8_t host = 1; host < 40; ++host) {
    const auto frame = Ipv4Frame(6, host, 1000);
    const std::uint32_t index = sim::ToeplitzHash(key, std::vector<std::uint8_t>{10, 1, 2, host, 192, 168, 7, 9,
                                                                                    0x03, 0xE8, 0x1F, 0x90}) %
                                256;
    SCOPED_TRACE(index);
    // Every register but the entry's zero; its entry 0xD, the bits beside
    // it set so that a wider or shifted read shows.
    for (std::uint32_t i = 0; i < 64; ++i) registers.Set(kFamily.TableRegister(i), 0);
    const std::uint32_t shift = 8 * (index % 4);
    registers.Set(kFamily.TableRegister(index / 4), (0xF0u | 0xD) << shift);
    const std::optional<sim::RssChoice> choice = Spread(frame);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->queue, 0xDu);
    upper_seen.insert(index >= 128);
  }
  EXPECT_EQ(upper_seen, (std::set<bool>{false, true})) << "both blocks were reached";
}

// Frames it cannot hash, and modes other than the family's, are left to
// the default route.
TEST_F(RssSpread, OtherModesAndFramesWithoutAnIpv4HeaderAreLeftAlone) {
  auto arp = Ipv4Frame(6, 3, 80);
  arp[13] = 0x06;
  auto short_header = Ipv4Frame(6, 3, 80);
  short_header[14] = 0x44;
  auto options_cut = Ipv4Frame(6, 3, 80, 15);
  options_cut.resize(14 + 40);
  auto truncated = Ipv4Frame(6, 3, 80);
  truncated.resize(33);
  for (const auto& frame : {arp, short_header, options_cut, truncated}) EXPECT_FALSE(Spread(frame).has_value());
  EXPECT_TRUE(Spread(Ipv4Frame(6, 3, 80)).has_value());

  for (const std::uint32_t mode : {0x0u, 0xAu, 0x3u}) {
    registers.Set(kRssControl, 0x338000 | mode);
    EXPECT_EQ(Spread(Ipv4Frame(6, 3, 80)).has_value(), false) << mode;
  }
  registers.Set(kRssControl, 0x338001);
  EXPECT_TRUE(Spread(Ipv4Frame(6, 3, 80)).has_value()) << "bits outside the mode are the family's business";
}

}  // namespace
