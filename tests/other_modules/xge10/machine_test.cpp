// The sample early 10-gigabit machine (machines/xge10.toml) through the
// generic API, as a program would use it, opened with InitFlags 0xE8000000:
// the optics-A board starts, gets its link, sends a frame to the echo peer
// at the far end of its cable and one in MAC loopback, counts them in its
// statistics, reads its station address from EEPROM words 0-2 and names its
// flash; the board whose EEPROM fails its checksum opens with the smallest
// flash window. Each is released and nothing is left behind. Starting reads
// the whole EEPROM twice by bit-bang, so one board is started.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "hwl.h"
#include "sim/devices/xge10/xge10.h"
#include "support/machine_frames.h"

namespace xge10_test {
namespace {

constexpr std::uint32_t kOpenFlags = 0xE8000000;
constexpr std::uint32_t kMacType = 0x20001;
constexpr std::uint32_t kLinkSpeed10G = 0x80;
constexpr std::uint32_t kNoLoopbackChange = 255;
// Combined statistics counters: received and sent packets, CRC errors.
constexpr std::size_t kReceived = 0, kSent = 17, kCrcErrors = 13;

class Xge10Machine : public test::SampleMachineSuite {
 protected:
  Xge10Machine() : SampleMachineSuite("xge10.toml") {}

  static HwlAdapter* OpenBus(std::uint32_t bus) { return test::OpenAdapterAt(bus << 8, kOpenFlags); }
};

TEST_F(Xge10Machine, OpticsABoardLinksSendsToThePeerAndInLoopback) {
  auto* nic = machine_.adapter<sim::Xge10>(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(nic, nullptr);
  HwlAdapter* adapter = OpenBus(3);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(HwlGetMacType(adapter), kMacType);
  ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);

  HwlLinkState state{};
  ASSERT_EQ(test::ResetLinkInto(adapter, kNoLoopbackChange, &state), HWL_SUCCESS);
  EXPECT_EQ(state.LinkEstablished, 1);
  EXPECT_EQ(state.LinkSpeedDuplex, kLinkSpeed10G);
  EXPECT_EQ(state.MediaType, 1u);
  std::array<std::uint8_t, 6> mac{};
  ASSERT_EQ(HwlReadAdapterMacAddress(adapter, mac.data()), HWL_SUCCESS);
  EXPECT_EQ(mac, (std::array<std::uint8_t, 6>{0x02, 0x7A, 0x1C, 0x10, 0x00, 0x0A}));

  test::ExpectEchoFromThePeer(adapter, nic->wire);
  test::ExpectMacLoopback(adapter, nic->wire, &state);
  ASSERT_EQ(HwlGetLinkState(adapter, &state), HWL_SUCCESS);
  EXPECT_EQ(state.LoopbackMode, 1u);
  std::uint64_t counters[42] = {};
  ASSERT_EQ(HwlGetStatistics(adapter, counters, sizeof(counters)), HWL_SUCCESS);
  EXPECT_EQ(counters[kReceived], 2u);
  EXPECT_EQ(counters[kSent], 2u);
  EXPECT_EQ(counters[kCrcErrors], 0u);

  {
    SCOPED_TRACE("word 15 asks for 128 KB, the part's size");
    test::ExpectFlash(adapter, 0xBFD5, 0x20000);
  }
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// Word 15 of the fourth board asks for a 512 KB window, but its checksum
// fails: the window is 64 KB.
TEST_F(Xge10Machine, BadChecksumBoardMapsTheSmallestFlashWindow) {
  HwlAdapter* adapter = OpenBus(7);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(HwlGetMacType(adapter), kMacType);
  test::ExpectFlash(adapter, 0xBFD5, 0x10000);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

}  // namespace
}  // namespace xge10_test
