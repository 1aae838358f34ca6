// Link on ports without an external PHY (type 1): the port status registers
// of each function, what changed per adapter, link reset and loopback.
#include <cstdint>

#include "adapters/module4/lan10o_i_link.h"
#include "support/lan10o_controller.h"
#include "support/statuses.h"

namespace lan10o_test {
namespace {

using Lan10oLink = test::Lan10oControllerTest;

sim::Lan10oPort Port(bool plugged) {
  sim::Lan10oPort port;
  port.plugged = plugged;
  return port;
}

// Up while the cable is plugged: 10 Gb/s full duplex, media 3; function 1
// reads its own port's registers.
TEST_F(Lan10oLink, EachFunctionReportsItsPort) {
  Fit();
  Open(0, test::kLan10oOpenPhy);
  Open(1, test::kLan10oOpenPhy);
  board().SetPort(1, Port(false));
  const struct {
    std::uint32_t f;
    bool up;
  } kCases[] = {{0, true}, {1, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.f);
    EXPECT_EQ(context(c.f)->phy.type, 1u);
    HwlLinkState state{};
    ASSERT_EQ(HwlGetLinkState(adapters_[c.f], &state), HWL_SUCCESS);
    EXPECT_EQ(state.LinkEstablished, c.up ? 1 : 0);
    EXPECT_EQ(state.MediaPresent, c.up ? 1 : 0);
    EXPECT_EQ(state.LinkSpeedDuplex, c.up ? 0x80u : 0u);
    if (c.up) EXPECT_EQ(state.MediaType, 3u);
    std::uint32_t mask = 0;
    ASSERT_EQ(HwlGetSupportedSpeedDuplex(adapters_[c.f], &mask), HWL_SUCCESS);
    EXPECT_EQ(mask, 0x80u);
  }
  // What changed is each adapter's own: function 0's link does not hide function 1's.
  EXPECT_TRUE(HwlHasLinkStateChanged(adapters_[0]));
  EXPECT_FALSE(HwlHasLinkStateChanged(adapters_[1]));
  EXPECT_FALSE(HwlHasLinkStateChanged(adapters_[0]));
  board().SetPort(1, Port(true));
  EXPECT_TRUE(HwlHasLinkStateChanged(adapters_[1]));
  EXPECT_FALSE(HwlHasLinkStateChanged(adapters_[0]));
}

// ResetLink: loopback 4 is kept and reported on PHY type 1; another mode is
// cleared in the caller's record; a forced speed the port lacks answers 1.
TEST_F(Lan10oLink, ResetLinkTakesLoopbackFourAndRefusesTheRest) {
  Fit({.functions = 1});
  Open(0, test::kLan10oOpenPhy);
  const struct {
    std::uint8_t autoneg;
    std::uint32_t forced, loopback;
    HWL_STATUS result;
    std::uint32_t kept_loopback;
  } kCases[] = {
      {1, 0xFFFF, 4, HWL_SUCCESS, 4},
      {1, 0xFFFF, 7, HWL_SUCCESS, 0},
      {1, 0xFFFF, 0, HWL_SUCCESS, 0},
      {0, 0x80, 0, HWL_SUCCESS, 0},
      {0, 0x20, 0, 1, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.loopback);
    HwlLinkSettings settings{.Size = 28,
                             .AutoNegEnabled = c.autoneg,
                             .AutoNegAdvertisedSpeedDuplex = 0x80,
                             .AutoNegAdvertisedFlowControl = 0,
                             .ForcedSpeedDuplex = c.forced,
                             .LoopbackMode = c.loopback,
                             .Last = 0};
    HwlLinkState state{};
    EXPECT_EQ(HwlResetLink(adapter_, &settings, &state), c.result);
    EXPECT_EQ(settings.LoopbackMode, c.kept_loopback);
    EXPECT_EQ(state.LoopbackMode, c.kept_loopback);
    EXPECT_EQ(context()->loopback_mode, c.kept_loopback);
  }
  // Without PHY type 1 mode 4 is refused too.
  context()->phy.type = 2;
  HwlLinkSettings settings{};
  settings.Size = 28;
  settings.AutoNegEnabled = 1;
  settings.LoopbackMode = 4;
  EXPECT_EQ(HwlResetLink(adapter_, &settings, nullptr), HWL_SUCCESS);
  EXPECT_EQ(settings.LoopbackMode, 0u);
}

}  // namespace
}  // namespace lan10o_test
