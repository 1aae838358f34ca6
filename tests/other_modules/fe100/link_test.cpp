// The 100-megabit module's PHY access, link set-up, link state, loopback
// and LED, against a PHY whose 32 registers the test's CSR plays.
#include <cstdint>
#include <vector>

#include "adapters/module1/fe100_context.h"
#include "adapters/module1/fe100_i_loopback.h"
#include "adapters/module1/fe100_phy.h"
#include "adapters/module1/fe100_polls.h"
#include "support/fe100_played_fixture.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace fe100_test {
namespace {

using PhyWrite = test::Fe100PlayedCsr::PhyWrite;

constexpr test::Fe100Board kFiberBoard = {.subsystem = 0x0F10};

class Fe100Link : public test::Fe100PlayedTest {
 protected:
  HwlLinkSettings AutoNeg(std::uint32_t speeds, std::uint32_t flow, std::uint32_t loopback = 0xFFFF) {
    HwlLinkSettings s{};
    s.Size = sizeof(s);
    s.AutoNegEnabled = 1;
    s.AutoNegAdvertisedSpeedDuplex = speeds;
    s.AutoNegAdvertisedFlowControl = flow;
    s.ForcedSpeedDuplex = 0xFFFF;
    s.LoopbackMode = loopback;
    return s;
  }
  HwlLinkSettings Forced(std::uint32_t speed) {
    HwlLinkSettings s = AutoNeg(15, 0);
    s.AutoNegEnabled = 0;
    s.ForcedSpeedDuplex = speed;
    return s;
  }
  void SetAlternatePhy() {
    device_.phy[2] = 0x02A8;
    device_.phy[3] = 0x01D0;
  }
};

// Auto-negotiation: the advertised speeds into register 4 bits 5-8 with the
// pause bit, register 0 |= 0x9000, the flow-control bits of map byte 19, then
// register 0 with bit 14 cleared and 0x1200 set. Mode 0 in the caller's
// record removes loopback and is handed back as 0xFFFF.
TEST_F(Fe100Link, AutoNegotiationAdvertisesAndSetsFlowControl) {
  StartPlayed();
  const struct {
    std::uint32_t speeds;
    std::uint32_t flow;
    std::uint16_t advertised;  // register 4 bits 5-10
    std::uint8_t byte19;       // bits 2-4
    HWL_STATUS status;
  } kCases[] = {
      {15, 0, 0x1E0, 0x04, HWL_SUCCESS},
      {1, 1, 0x420, 0x0C, HWL_SUCCESS},
      {2, 2, 0x440, 0x00, HWL_SUCCESS},
      {12, 3, 0x580, 0x18, HWL_SUCCESS},
      {8, 5, 0x500, 0x00, status::kAdapterHasNoLink},
  };
  device_.phy[1] = 0x0004;  // link
  device_.phy[16] = 3;      // 100 full
  for (const auto& c : kCases) {
    device_.phy[0] = 0x4100;
    device_.phy[4] = 0x0001;
    context_->map[19] = 0x80;
    device_.phy_writes.clear();
    HwlLinkSettings settings = AutoNeg(c.speeds, c.flow, 0);
    HwlLinkState state{};
    state.Size = sizeof(state);
    const HWL_STATUS status = HwlResetLink(adapter_, &settings, &state);
    if (c.status == HWL_SUCCESS) {
      ASSERT_EQ(status, HWL_SUCCESS) << c.flow;
      EXPECT_EQ(state.LinkSpeedDuplex, 8u);
      EXPECT_EQ(state.LinkEstablished, 1);
    }
    EXPECT_EQ(settings.LoopbackMode, 0xFFFFu);
    EXPECT_EQ(adapter_->LinkSettings.LoopbackMode, 0u);
    EXPECT_EQ(device_.phy[4] & 0x7E0, c.advertised) << c.flow;
    EXPECT_EQ(context_->map[19] & 0x1C, c.byte19) << c.flow;
    EXPECT_EQ(context_->map[19] & 0x80, 0x80);
    const std::vector<PhyWrite> control = [&] {
      std::vector<PhyWrite> writes;
      for (const PhyWrite& w : device_.phy_writes)
        if (w.reg == 0) writes.push_back(w);
      return writes;
    }();
    // Loopback removed (bit 14 cleared), 0x9000 OR-ed in, then 0x1200 with bit 14 clear.
    const std::vector<PhyWrite> expected = c.flow <= 3 ? std::vector<PhyWrite>{{0, 0x0100}, {0, 0x9100}, {0, 0x9300}}
                                                       : std::vector<PhyWrite>{{0, 0x0100}, {0, 0x9100}};
    EXPECT_EQ(control, expected) << c.flow;
  }
}

// Forced speeds set register 0 bits 13 and 8 and map byte 19 bit 6 for full
// duplex, with auto-negotiation off; the link state then answers the forced
// value, which becomes the advertised one too.
TEST_F(Fe100Link, ForcedSpeedsSetRegisterZeroAndDuplex) {
  StartPlayed();
  const struct {
    std::uint32_t forced;
    std::uint16_t control;
    bool full;
  } kCases[] = {{1, 0x0000, false}, {2, 0x0100, true}, {4, 0x2000, false}, {8, 0x2100, true}, {0xFFFF, 0x0000, false}};
  device_.phy[1] = 0x0004;
  for (const auto& c : kCases) {
    device_.phy[0] = 0x5000;
    context_->map[19] = 0x80;
    HwlLinkSettings settings = Forced(c.forced);
    HwlLinkState state{};
    state.Size = sizeof(state);
    ASSERT_EQ(HwlResetLink(adapter_, &settings, &state), HWL_SUCCESS) << c.forced;
    EXPECT_EQ(device_.phy[0], c.control) << c.forced;
    EXPECT_EQ((context_->map[19] & 0x40) != 0, c.full) << c.forced;
    EXPECT_EQ(state.LinkSpeedDuplex, c.forced);
    EXPECT_EQ(adapter_->LinkSettings.AutoNegAdvertisedSpeedDuplex, c.forced);
  }
}

// The fiber board forces 100 full whatever it is asked, at PHY address 0,
// and supports only that.
TEST_F(Fe100Link, FiberBoardForcesHundredFull) {
  StartPlayed(FE100_INIT_RESOURCES, kFiberBoard);
  device_.phy[1] = 0x0004;
  device_.phy[5] = 0x4000;
  HwlLinkSettings settings = AutoNeg(15, 0);
  HwlLinkState state{};
  state.Size = sizeof(state);
  EXPECT_EQ(HwlResetLink(adapter_, &settings, &state), HWL_SUCCESS);
  EXPECT_EQ(settings.AutoNegEnabled, 0);
  EXPECT_EQ(settings.ForcedSpeedDuplex, 8u);
  EXPECT_EQ(state.MediaType, 1u);
  EXPECT_EQ(HwlGetPhyAddress(adapter_), 0);
  std::uint32_t supported = 0;
  ASSERT_EQ(HwlGetSupportedSpeedDuplex(adapter_, &supported), HWL_SUCCESS);
  EXPECT_EQ(supported, 8u);
  EXPECT_EQ(device_.phy[19] & 0xC0, 0x80);
}

// The speed comes from register 16 on the standard PHY and from register 17
// bits 13-14 on the alternate one, whose link is register 17 bit 10.
TEST_F(Fe100Link, SpeedFollowsThePhyKind) {
  StartPlayed();
  adapter_->LinkSettings.AutoNegEnabled = 1;
  HwlLinkState state{};
  state.Size = sizeof(state);
  const std::uint32_t kCodes[] = {1, 2, 4, 8};
  for (std::uint16_t bits = 0; bits < 4; ++bits) {
    device_.phy[1] = 0x0004;
    device_.phy[16] = bits;
    ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
    EXPECT_EQ(state.LinkSpeedDuplex, kCodes[bits]);
    EXPECT_EQ(state.LinkEstablished, 1);
  }
  SetAlternatePhy();
  device_.phy[1] = 0;
  for (std::uint16_t bits = 0; bits < 4; ++bits) {
    device_.phy[17] = static_cast<std::uint16_t>(bits << 13 | 0x0400);
    ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
    EXPECT_EQ(state.LinkSpeedDuplex, kCodes[bits]);
    EXPECT_EQ(state.LinkEstablished, 1);
  }
  device_.phy[17] = 0;
  ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
  EXPECT_EQ(state.LinkEstablished, 0);
}

// Loopback modes: the map's byte 10 and PHY register 0; while one is in
// force the link state has no link and names the mode. Modes 3 and above 4
// are only recorded.
TEST_F(Fe100Link, LoopbackModesSetTheMapAndThePhy) {
  StartPlayed();
  device_.phy[1] = 0x0004;
  const struct {
    std::uint32_t mode;
    std::uint8_t byte10;
    std::uint16_t control;
  } kCases[] = {{2, 0xEB, 0x4000}, {1, 0x6B, 0x4000}, {3, 0x6B, 0x4000}, {5, 0x6B, 0x4000}, {0, 0x2B, 0x0000}};
  for (const auto& c : kCases) {
    device_.phy_writes.clear();
    HwlLinkSettings settings = AutoNeg(15, 0, c.mode);
    HwlLinkState state{};
    state.Size = sizeof(state);
    ASSERT_EQ(HwlResetLink(adapter_, &settings, &state), HWL_SUCCESS) << c.mode;
    const HWL_STATUS status = HwlGetLinkState(adapter_, &state);
    EXPECT_EQ(context_->loopback_mode, c.mode);
    EXPECT_EQ(context_->map[10], c.byte10) << c.mode;
    EXPECT_EQ(device_.phy[0] & 0x4000, c.control) << c.mode;
    if (c.mode == 0) {
      EXPECT_EQ(status, HWL_SUCCESS);
    } else {
      EXPECT_EQ(status, status::kAdapterHasNoLink) << c.mode;
      EXPECT_EQ(state.LoopbackMode, c.mode);
    }
    if (c.mode == 3 || c.mode == 5) EXPECT_TRUE(device_.phy_writes.empty()) << c.mode;
  }
}

// The LED: register 27 on the standard PHY (4 on, else 7 below MAC type
// 0x10008 and 5 from it), register 25 on the alternate one (0x55 or 0).
TEST_F(Fe100Link, LedTakesThePhysRegister) {
  const struct {
    std::uint16_t device_id;
    std::uint8_t revision;
    bool alternate;
    std::uint8_t mode;
    std::uint32_t reg;
    std::uint16_t value;
  } kCases[] = {
      {0x0D00, 7, false, 1, 27, 4}, {0x0D00, 7, false, 2, 27, 7},   {0x0D00, 8, false, 0, 27, 5},
      {0x0D50, 8, false, 2, 27, 5}, {0x0D50, 8, true, 2, 25, 0x55}, {0x0D50, 8, true, 0, 25, 0},
  };
  for (const auto& c : kCases) {
    device_ = {};
    FitPlayed({.device_id = c.device_id, .revision = c.revision});
    Open(0);
    if (c.alternate) SetAlternatePhy();
    device_.phy_writes.clear();
    ASSERT_EQ(HwlSetLed(adapter_, c.mode), HWL_SUCCESS);
    EXPECT_EQ(device_.phy_writes, (std::vector<PhyWrite>{{c.reg, c.value}})) << c.device_id << " " << int{c.mode};
  }
}

// PHY registers above 31 would reach the address and opcode fields: they
// are refused untouched. A PHY that never answers is a time-out, not the
// stale value of the MDI register.
TEST_F(Fe100Link, PhySlotsRefuseWideRegistersAndReportTimeouts) {
  FitPlayed();
  Open(0);
  device_.phy[5] = 0x1234;
  std::uint16_t value = 0;
  ASSERT_EQ(HwlReadPhyRegister16(adapter_, 5, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x1234);
  device_.phy_writes.clear();
  const std::uint32_t mdi_before = device_.Dword(0x10);
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, 32, &value), 1u);
  EXPECT_EQ(HwlWritePhyRegister16(adapter_, 0x40, 0x5555), 1u);
  EXPECT_EQ(device_.Dword(0x10), mdi_before);
  EXPECT_TRUE(device_.phy_writes.empty());

  test::ScopedRestore polls(gFe100Polls);
  gFe100Polls.MdiReady = 3;
  device_.mdi_ready = false;
  value = 0x7777;
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, 5, &value), status::kTimeoutError);
  EXPECT_EQ(value, 0x7777);
  EXPECT_EQ(HwlWritePhyRegister16(adapter_, 5, 1), status::kTimeoutError);
  // The link code reads on: no link.
  HwlLinkState state{};
  state.Size = sizeof(state);
  EXPECT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
  EXPECT_EQ(state.LinkEstablished, 0);
}

// The link-change event answers once and is cleared by writing it back.
TEST_F(Fe100Link, LinkChangeIsClearedWhenReported) {
  FitPlayed();
  Open(0);
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter_));
  device_.SetDword(0x18, 0x80000001);
  EXPECT_TRUE(HwlHasLinkStateChanged(adapter_));
  EXPECT_EQ(device_.Dword(0x18), 0u);
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter_));
}

}  // namespace
}  // namespace fe100_test
