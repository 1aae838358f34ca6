// The sample 100-megabit machine (machines/fe100.toml) through the generic
// API, as a program would use it: each board opens with InitFlags
// 0xE8000000, starts, gets its link from its partner, reads its station
// address from EEPROM words 0-2 and is released; the first board also
// sends a frame to the echo peer at the far end of its cable and one in MAC
// loopback, counts them in its statistics and names its flash; the later
// generation's EEPROM names its version. Nothing is left behind.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "hwl_internal.h"
#include "sim/devices/fe100/fe100.h"
#include "support/machine_frames.h"
#include "winnt_wdm/library/hwl_os.h"

namespace fe100_test {
namespace {

constexpr std::uint32_t kOpenFlags = 0xE8000000;

class Fe100Machine : public test::SampleMachineSuite {
 protected:
  Fe100Machine() : SampleMachineSuite("fe100.toml") {}
  void TearDown() override { HwlResetTraceState(); }

  static HwlAdapter* OpenBus(std::uint32_t bus) { return test::OpenAdapterAt(bus << 8, kOpenFlags); }
};

// The revision-8 board: MAC type 0x10008, started and linked at 100 full,
// a frame to the echo peer and one in MAC loopback, both counted, and its
// 128 KB flash mapped 64 KB wide.
TEST_F(Fe100Machine, FirstBoardSendsToThePeerAndInLoopback) {
  auto* nic = machine_.adapter<sim::Fe100>(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(nic, nullptr);
  HwlAdapter* adapter = OpenBus(3);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(HwlGetMacType(adapter), 0x10008u);
  ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
  HwlLinkState state{};
  ASSERT_EQ(test::ResetLinkInto(adapter, 0xFFFF, &state, 1), HWL_SUCCESS);
  EXPECT_EQ(state.LinkEstablished, 1);
  EXPECT_EQ(state.LinkSpeedDuplex, 8u);
  std::array<std::uint8_t, 6> mac{};
  ASSERT_EQ(HwlReadAdapterMacAddress(adapter, mac.data()), HWL_SUCCESS);
  EXPECT_EQ(mac, (std::array<std::uint8_t, 6>{0x02, 0x7A, 0x1C, 0x00, 0x0D, 0x08}));
  EXPECT_EQ(nic->station_address(), mac);

  ASSERT_EQ(HwlSetReceiveUnit(adapter, 1), HWL_SUCCESS);
  test::ExpectEchoFromThePeer(adapter, nic->wire);
  test::ExpectMacLoopback(adapter, nic->wire, &state, 1);
  EXPECT_EQ(HwlGetLinkState(adapter, &state), HWL_ADAPTER_HAS_NO_LINK);
  EXPECT_EQ(state.LoopbackMode, 1u);
  std::uint64_t totals[23] = {};
  ASSERT_EQ(HwlGetStatistics(adapter, totals, sizeof(totals)), HWL_SUCCESS);
  EXPECT_EQ(totals[0], 2u) << "frames sent";
  EXPECT_EQ(totals[9], 2u) << "frames received";
  EXPECT_EQ(totals[22], 60u + 1514u) << "bytes received";

  test::ExpectFlash(adapter, 0xBFD5, 0x10000);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// Every board of the machine opens, starts, links and reads its own station
// address; the later generation names its EEPROM version.
TEST_F(Fe100Machine, EveryBoardOpensStartsAndLinks) {
  const struct {
    std::uint32_t bus;
    std::uint32_t mac_type;
    std::uint8_t last_octets[2];
  } kBoards[] = {{3, 0x10008, {0x0D, 0x08}}, {4, 0x10007, {0x0D, 0x07}}, {5, 0x10011, {0x0D, 0x50}},
                 {6, 0x10008, {0x0F, 0x10}}, {7, 0x10008, {0x0D, 0x04}}, {8, 0x10008, {0x0D, 0x01}}};
  for (const auto& board : kBoards) {
    SCOPED_TRACE(::testing::Message() << "bus " << board.bus);
    HwlAdapter* adapter = OpenBus(board.bus);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(HwlGetMacType(adapter), board.mac_type);
    EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
    HwlLinkState state{};
    EXPECT_EQ(test::ResetLinkInto(adapter, 0xFFFF, &state, 1), HWL_SUCCESS);
    EXPECT_EQ(state.LinkEstablished, 1);
    std::array<std::uint8_t, 6> mac{};
    ASSERT_EQ(HwlReadAdapterMacAddress(adapter, mac.data()), HWL_SUCCESS);
    EXPECT_EQ(mac, (std::array<std::uint8_t, 6>{0x02, 0x7A, 0x1C, 0x00, board.last_octets[0], board.last_octets[1]}));
    char text[HWL_EEPROM_VERSION_TEXT_SIZE] = {};
    const HWL_STATUS version = HwlGetEepromVersionString(adapter, text);
    if (board.bus == 5) {
      EXPECT_EQ(version, HWL_SUCCESS);
      EXPECT_EQ(std::string(text), "1.35.4");
    } else {
      EXPECT_EQ(version, HWL_NOT_IMPLEMENTED);
    }
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  }
}

}  // namespace
}  // namespace fe100_test
