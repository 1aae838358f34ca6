// The sample lan10o machine (machines/lan10o.toml) through the generic API,
// as a program would use it: both functions of the two-port board open with
// InitFlags 0x88000000 and start, read their station addresses (the second
// one's last byte one higher), each sends a frame to the echo peer at the
// far end of its cable and takes it back, counts both in its statistics,
// reads its EEPROM words, and is released; the blank-EEPROM board opens
// without hardware work; a 4 KB flash image is written and verified; the
// boards with external PHYs link, name their PHYs and loop frames in PHY
// loopback. Nothing is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "hwl_internal.h"
#include "sim/devices/blocks/phy/firmware_phy45.h"
#include "sim/devices/lan10o/lan10o.h"
#include "sim/devices/lan10o/lan10o_mdio.h"
#include "support/machine_frames.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lan10o_machine_test {
namespace {

constexpr std::uint32_t kOpenFlags = 0x88000000;
constexpr std::uint32_t kPhyFlag = 0x20000000;  // bring the PHY up
constexpr bool kNoEndFlag = false;              // the module's receive leaves the flags alone
// Where the board's image puts section 2, and the totals a frame moves.
constexpr std::uint32_t kSection2 = 89;
constexpr std::uint32_t kTotals = 19;
constexpr std::uint32_t kRxUnicast = 2, kRxOctets = 5, kTxOctets = 13, kTxUnicast = 14;

class Lan10oMachine : public test::SampleMachineSuite {
 protected:
  Lan10oMachine() : SampleMachineSuite("lan10o.toml") {}
  void TearDown() override { HwlResetTraceState(); }

  HwlAdapter* Open(std::uint32_t bus, std::uint32_t function) {
    HwlAdapter* adapter = test::OpenAdapterAt(bus << 8 | function, kOpenFlags);
    EXPECT_NE(adapter, nullptr);
    return adapter;
  }
  // The link up at 10 Gb/s, full duplex.
  static void ExpectLinkAt10G(HwlAdapter* adapter) {
    HwlLinkState state{};
    state.Size = sizeof(state);
    ASSERT_EQ(HwlGetLinkState(adapter, &state), HWL_SUCCESS);
    EXPECT_EQ(state.LinkEstablished, 1);
    EXPECT_EQ(state.LinkSpeedDuplex, HWL_SPEED_10G_FULL);
  }
};

TEST_F(Lan10oMachine, BothFunctionsStartAndPassFrames) {
  auto* board = machine_.adapter<sim::Lan10o>(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(board, nullptr);
  HwlAdapter* adapters[2] = {Open(3, 0), Open(3, 1)};
  ASSERT_NE(adapters[0], nullptr);
  ASSERT_NE(adapters[1], nullptr);
  const std::uint32_t lengths[2] = {60, 1514};
  for (std::uint32_t f = 0; f < 2; ++f) {
    SCOPED_TRACE(testing::Message() << "function " << f);
    HwlAdapter* adapter = adapters[f];
    EXPECT_EQ(HwlGetMacType(adapter), 0x40001u);
    ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
    std::array<std::uint8_t, 6> mac{};
    ASSERT_EQ(HwlReadAdapterMacAddress(adapter, mac.data()), HWL_SUCCESS);
    EXPECT_EQ(mac, (std::array<std::uint8_t, 6>{0x02, 0x3E, 0x5D, 0x00, 0x1E, static_cast<std::uint8_t>(0x10 + f)}));
    EXPECT_EQ(board->board().StationAddress(), mac);
    HwlLinkState state{};
    state.Size = sizeof(state);
    ASSERT_EQ(HwlGetLinkState(adapter, &state), HWL_SUCCESS);
    EXPECT_EQ(state.LinkEstablished, 1);

    std::uint64_t totals[kTotals] = {};
    ASSERT_EQ(HwlResetStatistics(adapter), HWL_SUCCESS);
    test::ExpectFrameBack(adapter, lengths[f], static_cast<std::uint8_t>(2 * f + 2),
                          kNoEndFlag);  // unicast: an even first byte
    EXPECT_EQ(board->board().frames_sent(f), 1u);
    ASSERT_EQ(HwlGetStatistics(adapter, totals, sizeof(totals)), HWL_SUCCESS);
    EXPECT_EQ(totals[kTxUnicast], 1u);
    EXPECT_EQ(totals[kRxUnicast], 1u);
    EXPECT_EQ(totals[kTxOctets], lengths[f]);
    EXPECT_EQ(totals[kRxOctets], lengths[f]);
    EXPECT_EQ(HwlGetStatistics(adapter, totals, sizeof(totals) - 1), status::kNotEnoughSpace);

    // The board's words, its size and section 2's checksum as the image holds it.
    std::uint32_t size = 0;
    ASSERT_EQ(HwlGetEepromSize(adapter, &size), HWL_SUCCESS);
    EXPECT_EQ(size, 1024u);
    std::uint16_t word = 0;
    ASSERT_EQ(HwlReadEeprom16(adapter, 0, &word), HWL_SUCCESS);
    EXPECT_EQ(word, 0x0083);
    ASSERT_EQ(HwlReadEeprom16(adapter, kSection2 + 2, &word), HWL_SUCCESS);
    EXPECT_EQ(word, 0x5753);
    std::uint16_t sum = 0;
    ASSERT_EQ(HwlCalculateEepromChecksum(adapter, &sum), HWL_SUCCESS);
    ASSERT_EQ(HwlReadEeprom16(adapter, kSection2 + 63, &word), HWL_SUCCESS);
    EXPECT_EQ(sum, word);
    EXPECT_EQ(HwlReadEeprom16(adapter, 1024, &word), status::kEepromIndexIsBadOrOutOfRange);
  }
  for (HwlAdapter* adapter : adapters) EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  EXPECT_FALSE(board->board().Queues(0).control_qp);
  EXPECT_FALSE(board->board().Queues(1).control_qp);
}

// The one-port board's EEPROM was never written: it opens, but its start
// does nothing to the hardware, and it has no station address.
TEST_F(Lan10oMachine, BlankEepromBoardLeavesTheHardwareAlone) {
  auto* board = machine_.adapter<sim::Lan10o>(sim::Pci::Key(4, 0, 0));
  ASSERT_NE(board, nullptr);
  HwlAdapter* adapter = Open(4, 0);
  ASSERT_NE(adapter, nullptr);
  board->SetLogging(true);
  const std::size_t before = board->log().size();
  EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(board->log().size(), before);
  EXPECT_FALSE(board->board().Queues(0).control_qp);
  std::array<std::uint8_t, 6> mac{};
  EXPECT_EQ(HwlReadAdapterMacAddress(adapter, mac.data()), status::kEepromImageIsBad);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The two-port board's flash, described at an open with InitFlags bit 30: a
// 4 KB image written over the board's own, verified byte by byte, the old one
// no longer matching; an image read into a 4 KB buffer learns the part's size.
TEST_F(Lan10oMachine, FourKilobyteFlashImageIsWrittenAndVerified) {
  HwlAdapter* adapter = test::OpenAdapterAt(3 << 8, kOpenFlags | 0x40000000);
  ASSERT_NE(adapter, nullptr);
  char name[32] = {};
  std::uint32_t length = sizeof(name);
  EXPECT_EQ(HwlGetFlashName(adapter, name, &length), HWL_SUCCESS);
  EXPECT_STREQ(name, "Numonyx M25P080");
  std::vector<std::uint8_t> old_image(4096);
  std::vector<std::uint8_t> image(4096);
  for (std::uint32_t i = 0; i < 4096; ++i) {
    old_image[i] = static_cast<std::uint8_t>(i * 7 + 3);  // machines/lan10o/make_flash.py
    image[i] = static_cast<std::uint8_t>(~i);
  }
  std::uint32_t mismatch = 0;
  EXPECT_EQ(HwlVerifyFlash(adapter, 0, old_image.data(), 4096, &mismatch, nullptr), HWL_SUCCESS);
  EXPECT_EQ(HwlWriteFlashImage(adapter, image.data(), 4096, nullptr), HWL_SUCCESS);
  EXPECT_EQ(HwlVerifyFlash(adapter, 0, image.data(), 4096, &mismatch, nullptr), HWL_SUCCESS);
  EXPECT_EQ(HwlVerifyFlash(adapter, 0, old_image.data(), 4096, &mismatch, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(mismatch, 0u);
  std::vector<std::uint8_t> buffer(4096);
  length = 4096;
  EXPECT_EQ(HwlReadFlashImage(adapter, buffer.data(), &length, nullptr), status::kNotEnoughSpace);
  EXPECT_EQ(length, 0x100000u);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// The boards with external PHYs, opened with the PHY bit: bus 5's firmware
// PHYs (type 4 on function 0, type 9 on function 1) run their firmware after
// the first reset, link at 10 Gb/s, give their identifier, and loop frames
// back in PHY loopback whatever the cable, type 9 resetting its PHY once to
// enter it; bus 6's gigabit PHY (type 2) links at 10 Gb/s and has no
// identifier to give.
TEST_F(Lan10oMachine, ExternalPhyBoardsLinkNameTheirPhysAndLoopFrames) {
  auto* board = machine_.adapter<sim::Lan10o>(sim::Pci::Key(5, 0, 0));
  ASSERT_NE(board, nullptr);
  for (std::uint32_t f = 0; f < 2; ++f) {
    SCOPED_TRACE(testing::Message() << "function " << f);
    HwlAdapter* adapter = test::OpenAdapterAt(5 << 8 | f, kOpenFlags | kPhyFlag);
    ASSERT_NE(adapter, nullptr);
    ASSERT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);  // the PHY firmware starts
    ExpectLinkAt10G(adapter);
    std::uint32_t id = 0;
    ASSERT_EQ(HwlGetPhyId(adapter, &id), HWL_SUCCESS);
    EXPECT_EQ(id, 0x03625D10u);

    ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
    sim::FirmwarePhy45& phy = *board->board().mdio().firmware(f);
    const auto phy_resets = [&phy] {
      return std::count_if(phy.log().begin(), phy.log().end(), [](const auto& access) {
        return access.op == sim::Mdio45Op::kWrite && access.device == 1 && access.reg == 0 && access.value == 0x8000;
      });
    };
    const auto resets = phy_resets();
    HwlLinkSettings settings{};
    ASSERT_EQ(HwlGetLinkSettings(adapter, &settings), HWL_SUCCESS);
    settings.LoopbackMode = 2;
    ASSERT_EQ(HwlResetLink(adapter, &settings, nullptr), HWL_SUCCESS);
    EXPECT_EQ(phy_resets() - resets, f == 1 ? 1 : 0);
    test::ExpectFrameBack(adapter, 64, static_cast<std::uint8_t>(0x40 + f), kNoEndFlag);
    const sim::Wire& wire = machine_.adapter<sim::Lan10o>(sim::Pci::Key(5, 0, f))->wire();
    ASSERT_FALSE(wire.sent.empty());
    EXPECT_EQ(wire.sent[wire.sent.size() - 1].route, sim::WireRoute::kPhyLoopback);
    settings.LoopbackMode = 0;
    ASSERT_EQ(HwlResetLink(adapter, &settings, nullptr), HWL_SUCCESS);
    EXPECT_FALSE(phy.InLoopback());
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  }

  HwlAdapter* gigabit = test::OpenAdapterAt(6 << 8, kOpenFlags | kPhyFlag);
  ASSERT_NE(gigabit, nullptr);
  ExpectLinkAt10G(gigabit);
  std::uint32_t id = 1;
  ASSERT_EQ(HwlGetPhyId(gigabit, &id), HWL_SUCCESS);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(HwlReleaseAdapter(gigabit), HWL_SUCCESS);
}

}  // namespace
}  // namespace lan10o_machine_test
