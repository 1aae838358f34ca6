// The 10-gigabit module's link operations on a fitted controller: the link
// record a reset keeps, the link state, the supported speeds, the pause
// time of the current transmit queue, link-change detection and the
// permanent MAC address.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_i_link.h"
#include "shared/lan10g/lan10g_api.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

using Lan10gLink = Lan10gControllerTest;

constexpr std::uint16_t kVelnikBackplane = 0x5200;
constexpr std::uint16_t kVelnikMultispeed = 0x5210;
constexpr std::uint32_t kPins = 0x20;
constexpr std::uint32_t kInterruptCause = 0x800;

// Each queue's 16 bits of its register; the other queue's half stays.
TEST_F(Lan10gLink, ThePauseTimeIsTheCurrentQueuesHalfOfItsRegister) {
  const struct {
    std::uint32_t queue;
    std::uint32_t offset;
    std::uint32_t after;  // the register after writing 0xBEEF over 0x11112222
  } kCases[] = {{0, 0x3200, 0x1111BEEF}, {1, 0x3200, 0xBEEF2222}, {2, 0x3204, 0x1111BEEF}, {3, 0x3204, 0xBEEF2222},
                {7, 0x320C, 0xBEEF2222}};
  Fit(kVelnikBackplane);
  Open();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.queue);
    nic_->registers.Set(c.offset, 0x11112222);
    context_->CurrentTxQueue = c.queue;
    std::uint32_t time = 0;
    ASSERT_EQ(HwlGetFlowControlPauseTime(adapter_, &time), HWL_SUCCESS);
    EXPECT_EQ(time, c.queue % 2 == 0 ? 0x2222u : 0x1111u);
    ASSERT_EQ(HwlSetFlowControlPauseTime(adapter_, 0x1BEEF), HWL_SUCCESS) << "bits above 16 dropped";
    EXPECT_EQ(Register(c.offset), c.after);
    ASSERT_EQ(HwlGetFlowControlPauseTime(adapter_, &time), HWL_SUCCESS);
    EXPECT_EQ(time, 0xBEEFu);
  }
}

// The capabilities keep 100 Mb/s, 1 Gb/s and 10 Gb/s full only.
TEST_F(Lan10gLink, SupportedSpeedsAreTheCapabilitiesFullDuplexBits) {
  Fit(kTessal);
  Open();
  std::uint32_t mask = 0xFFFFFFFF;
  ASSERT_EQ(HwlGetSupportedSpeedDuplex(adapter_, &mask), HWL_SUCCESS);
  std::uint32_t speeds = 0;
  bool autoneg = false;
  ASSERT_EQ(lan10g_get_link_capabilities(hw_, &speeds, &autoneg), 0);
  EXPECT_NE(mask, 0u);
  EXPECT_EQ(mask, speeds & 0xA8);
  EXPECT_EQ(_HwlLan10gGetSupportedSpeedDuplex(adapter_, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan10gGetSupportedSpeedDuplex(nullptr, &mask), HWL_INVALID_PARAMETER);
}

// A first-generation fibre port up at 10 Gb/s runs that speed, fixed; a
// link mode whose speeds the MAC cannot tell is a failure with no speed.
TEST_F(Lan10gLink, AFibrePortReportsTheSpeedItRunsOrTheFailure) {
  constexpr std::uint16_t kDorranFiber = 0x5102;
  Fit(kDorranFiber, [](sim::Lan10g& nic) {
    nic.media = sim::Lan10gMedia::kFiber;
    nic.BootLink({});  // up at 10 Gb/s, as a machine description brings it
  });
  Open();
  std::uint32_t mask = 0xFFFFFFFF;
  EXPECT_EQ(HwlGetSupportedSpeedDuplex(adapter_, &mask), HWL_SUCCESS);
  EXPECT_EQ(mask, HWL_SPEED_10G_FULL);
  HwlLinkSettings settings{};
  ASSERT_EQ(HwlGetLinkSettings(adapter_, &settings), HWL_SUCCESS);
  EXPECT_EQ(settings.AutoNegEnabled, 0);
  EXPECT_EQ(settings.ForcedSpeedDuplex, HWL_SPEED_10G_FULL);

  const lan10g_mac_ops kept = hw_->mac.ops;
  hw_->mac.ops.get_link_capabilities = [](lan10g_hw*, std::uint32_t*, bool*) { return LAN10G_ERR_LINK_SETUP; };
  mask = 0xFFFFFFFF;
  EXPECT_EQ(HwlGetSupportedSpeedDuplex(adapter_, &mask), HWL_CURRENT_PHY_MODE_IS_NOT_SUPPORTED);
  EXPECT_EQ(mask, 0u);
  hw_->mac.ops.get_link_capabilities = nullptr;
  EXPECT_EQ(HwlGetSupportedSpeedDuplex(adapter_, &mask), status::kNotImplemented);
  EXPECT_EQ(mask, 0u);
  hw_->mac.ops = kept;
}

TEST_F(Lan10gLink, LinkSettingsAndMacAddressAnswerBadHandlesAndNullOuts) {
  HwlLinkSettings settings{};
  std::array<std::uint8_t, 6> address{};
  EXPECT_EQ(_HwlLan10gGetLinkSettings(nullptr, &settings), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlLan10gReadAdapterMacAddress(nullptr, address.data()), status::kAdapterHandleIsInvalid);
  EXPECT_FALSE(_HwlLan10gHasLinkStateChanged(nullptr));
  Fit(kVelnikBackplane, [](sim::Lan10g& nic) { nic.station_address = {{0x02, 0x7A, 0x1C, 0x01, 0x02, 0x03}}; });
  Open();
  EXPECT_EQ(_HwlLan10gGetLinkSettings(adapter_, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan10gReadAdapterMacAddress(adapter_, nullptr), HWL_INVALID_PARAMETER);
  ASSERT_EQ(HwlReadAdapterMacAddress(adapter_, address.data()), HWL_SUCCESS);
  EXPECT_EQ(address, (std::array<std::uint8_t, 6>{0x02, 0x7A, 0x1C, 0x01, 0x02, 0x03}));
}

// An advertised speed outside the capabilities refuses the reset with 1;
// the given settings stay the adapter's either way.
TEST_F(Lan10gLink, AResetChecksTheSpeedsAndKeepsTheGivenSettings) {
  Fit(kTessal);
  Open();
  HwlSetDebugMask(LAN10G_TRACE_LINK);
  std::uint32_t capabilities = 0;
  ASSERT_EQ(HwlGetSupportedSpeedDuplex(adapter_, &capabilities), HWL_SUCCESS);
  ASSERT_EQ(capabilities & 0xA0, 0xA0u);
  const struct {
    std::uint8_t autoneg;
    std::uint32_t advertised;
    std::uint32_t forced;
    HWL_STATUS status;
    const char* trace;
  } kCases[] = {
      {1, 0xA0, 0xFFFF, HWL_SUCCESS, "Calling lan10g_setup_link"},
      {1, 0x08 | ~capabilities, 0xFFFF, HWL_INVALID_PARAMETER, "Unsupported autoneg speed settings"},
      {0, 0xFFFF, 0x20, HWL_SUCCESS, "Calling lan10g_setup_link"},
      {0, 0xFFFF, 0x02, HWL_INVALID_PARAMETER, "Forcing an unsupported speed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.advertised << " " << c.forced);
    HwlLinkSettings wanted{.Size = 28,
                           .AutoNegEnabled = c.autoneg,
                           .AutoNegAdvertisedSpeedDuplex = c.advertised,
                           .AutoNegAdvertisedFlowControl = 3,
                           .ForcedSpeedDuplex = c.forced,
                           .LoopbackMode = 0,
                           .Last = 0};
    (void)TakeTrace();
    EXPECT_EQ(HwlResetLink(adapter_, &wanted, nullptr), c.status);
    EXPECT_TRUE(Traced(TakeTrace(), c.trace));
    HwlLinkSettings kept{};
    ASSERT_EQ(HwlGetLinkSettings(adapter_, &kept), HWL_SUCCESS);
    EXPECT_EQ(kept.AutoNegAdvertisedSpeedDuplex, c.advertised);
    EXPECT_EQ(kept.ForcedSpeedDuplex, c.forced);
    EXPECT_EQ(kept.AutoNegAdvertisedFlowControl, 3u);
  }
}

// With no settings the reset takes the adapter's own from a record on the
// stack: it needs no heap, so a heap that refuses cannot stop it.
TEST_F(Lan10gLink, AResetWithoutSettingsNeedsNoHeap) {
  Fit(kVelnikBackplane);
  Open();
  const std::size_t before = machine_.allocations.requests.size();
  machine_.allocations.fail_all = true;
  HwlLinkState state{};
  EXPECT_EQ(HwlResetLink(adapter_, nullptr, &state), HWL_SUCCESS);
  machine_.allocations.fail_all = false;
  EXPECT_EQ(machine_.allocations.requests.size(), before);
  EXPECT_EQ(state.Size, 28u);
}

// The link and its speed as LINKS shows them; without a link, no speed.
TEST_F(Lan10gLink, TheLinkStateShowsTheLinkAndItsSpeed) {
  Fit(kVelnikBackplane);
  Open();
  HwlSetDebugMask(LAN10G_TRACE_LINK);
  const struct {
    bool up;
    std::uint16_t speed;
    std::uint32_t expected;
  } kCases[] = {{true, 10000, 0x80}, {true, 1000, 0x20}, {false, 10000, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expected);
    nic_->partner.link = c.up;
    nic_->partner.speed = c.speed;
    HwlLinkState state{};
    state.LinkSpeedDuplex = 0x1234;
    state.MediaPresent = 7;
    (void)TakeTrace();
    ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_EQ(state.Size, 28u);
    EXPECT_EQ(state.LinkEstablished, c.up ? 1 : 0);
    EXPECT_EQ(state.MediaPresent, state.LinkEstablished);
    EXPECT_EQ(state.LinkSpeedDuplex, c.expected);
    EXPECT_EQ(state.LinkFlowControl, adapter_->LinkSettings.AutoNegAdvertisedFlowControl);
    EXPECT_EQ(state.LoopbackMode, 0u);
    EXPECT_TRUE(Traced(trace, c.up ? "Links up bit Bit 30" : "No Link according to bit 30"));
    EXPECT_TRUE(Traced(trace, " LinkEstablished = "));
  }
}

// The shared code's speeds the record has no bit for (2.5 Gb/s) leave
// LinkSpeedDuplex as the caller had it; the link is still up.
TEST_F(Lan10gLink, ASpeedWithoutARecordBitLeavesTheSpeedField) {
  Fit(kVelnikBackplane);
  Open();
  hw_->mac.ops.check_link = [](lan10g_hw*, std::uint32_t* speed, bool* link_up, bool) -> std::int32_t {
    *speed = 0x400;  // 2.5 Gb/s
    *link_up = true;
    return 0;
  };
  HwlLinkState state{};
  state.LinkSpeedDuplex = 0x1234;
  ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
  EXPECT_EQ(state.LinkEstablished, 1);
  EXPECT_EQ(state.LinkSpeedDuplex, 0x1234u);
}

// A multispeed port without link resets it with its own settings and
// checks again; a port of one speed only reports it down.
TEST_F(Lan10gLink, AMultispeedPortDownResetsItsLinkAndChecksAgain) {
  for (const std::uint16_t device_id : {kVelnikMultispeed, kVelnikBackplane}) {
    SCOPED_TRACE(device_id);
    Fit(device_id);
    Open();
    HwlSetDebugMask(LAN10G_TRACE_LINK);
    nic_->partner.link = false;
    (void)TakeTrace();
    HwlLinkState state{};
    ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_EQ(Traced(trace, "Entering HwlLan10gResetLink"), device_id == kVelnikMultispeed);
    EXPECT_EQ(state.LinkEstablished, 0);
    EXPECT_EQ(state.LinkSpeedDuplex, 0u);
    Close();
  }
}

// Bit 20 of the interrupt cause tells a change on every port; once it is
// read, a multispeed port still reports one while pin 0 and LINKS' link
// bit are both low.
TEST_F(Lan10gLink, ALinkChangeIsTheCauseBitOrAMultispeedPortsLowPins) {
  const struct {
    std::uint16_t device_id;
    bool link_up;
    bool cause_read;  // the change was seen before the question
    std::uint32_t pins;
    bool changed;
  } kCases[] = {
      {kVelnikBackplane, false, false, 0, true},  {kVelnikBackplane, false, true, 0, false},
      {kVelnikBackplane, true, true, 0, false},   {kVelnikMultispeed, false, true, 0, true},
      {kVelnikMultispeed, false, true, 1, false}, {kVelnikMultispeed, true, true, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " up " << c.link_up << " read " << c.cause_read
                                      << " pins " << c.pins);
    Fit(c.device_id);
    Open();
    (void)nic_->registers.Read(kInterruptCause, 4);  // the open's own link changes
    nic_->partner.link = c.link_up;
    nic_->registers.Set(kPins, (Register(kPins) & ~1u) | c.pins);
    if (c.cause_read) (void)nic_->registers.Read(kInterruptCause, 4);
    EXPECT_EQ(HwlHasLinkStateChanged(adapter_), c.changed);
    Close();
  }
}

}  // namespace
}  // namespace lan10g_test
