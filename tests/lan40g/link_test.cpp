// The link through the generic API: a reset sends the PHY configuration the
// settings give and restarts the link, a refused command fails the reset
// with the state still filled, the link state and media type come from the
// firmware's link status, a link change is seen once, the speeds and PHY
// abilities come from the abilities reply (a short one is a failure with
// what came read), and the fixed-link device is answered with fixed values
// without touching the controller.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module5/lan40g_i_link.h"
#include "support/lan40g_controller.h"
#include "support/lan40g_names.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

constexpr std::uint16_t kPhyAbilities = 0x0600;
constexpr std::uint16_t kPhyConfig = 0x0601;
constexpr std::uint16_t kRestartLink = 0x0605;
constexpr std::uint16_t kFixedLinkDevice = 0x5909;
constexpr std::uint32_t kMacConfig = 0x1E2000;
constexpr std::uint32_t kLoopbackOn = 1u << 15;
constexpr std::uint32_t kLoopbackBlock = 1u << 19;

class Lan40gLink : public Lan40gControllerTest {
 protected:
  // The default controller opened for the tools; its queue's log emptied.
  sim::AdminQueue& OpenWatchingQueue() {
    Fit();
    Open();
    AlternateQueue().log.clear();
    return AlternateQueue();
  }

  HwlLinkSettings Settings(std::uint8_t autoneg, std::uint32_t advertised, std::uint32_t forced,
                           std::uint32_t loopback = 0) {
    HwlLinkSettings settings{};
    settings.Size = sizeof(settings);
    settings.AutoNegEnabled = autoneg;
    settings.AutoNegAdvertisedSpeedDuplex = advertised;
    settings.ForcedSpeedDuplex = forced;
    settings.LoopbackMode = loopback;
    return settings;
  }

  // Bytes 4 and 5 of the last PHY configuration the queue took, the other
  // fourteen checked zero.
  static std::vector<std::uint8_t> ConfigBytes(const sim::AdminQueue& queue) {
    for (auto entry = queue.log.rbegin(); entry != queue.log.rend(); ++entry) {
      if (entry->opcode != kPhyConfig) continue;
      for (std::size_t i = 0; i < entry->params.size(); ++i) {
        if (i != 4 && i != 5) EXPECT_EQ(entry->params[i], 0) << "byte " << i;
      }
      return {entry->params[4], entry->params[5]};
    }
    return {};
  }
};

// The first row of the speed table the wanted speeds match gives byte 4
// (0x0004/0x0008 before 0x0020); byte 5 bit 1 says auto-negotiation; the
// forced speeds count only without it. Then the link restarts and the state
// is read; a reset without settings sends the adapter's own again.
TEST_F(Lan40gLink, ResetSendsTheFirstMatchingSpeedRowThenRestartsTheLink) {
  sim::AdminQueue& queue = OpenWatchingQueue();
  const struct {
    std::uint8_t autoneg;
    std::uint32_t advertised;
    std::uint32_t forced;
    std::uint8_t speed;
    std::uint8_t abilities;
  } kCases[] = {
      {1, 0x0028, 0x0800, 0x02, 0x02}, {1, 0x0004, 0, 0x02, 0x02},      {1, 0x0020, 0, 0x04, 0x02},
      {1, 0x00A0, 0, 0x04, 0x02},      {1, 0x0080, 0, 0x08, 0x02},      {1, 0x0A00, 0, 0x10, 0x02},
      {1, 0x0013, 0, 0x00, 0x02},      {0, 0x0008, 0x0800, 0x10, 0x00}, {0, 0x0020, 0x0080, 0x08, 0x00},
      {0, 0, 0, 0x00, 0x00},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "autoneg " << int{c.autoneg} << ", advertised 0x" << std::hex << c.advertised
                                    << ", forced 0x" << c.forced);
    HwlLinkSettings settings = Settings(c.autoneg, c.advertised, c.forced);
    HwlLinkState state{};
    EXPECT_EQ(HwlResetLink(adapter_, &settings, &state), HWL_SUCCESS);
    EXPECT_EQ(ConfigBytes(queue), (std::vector<std::uint8_t>{c.speed, c.abilities}));
    EXPECT_EQ(TakeOpcodes(queue), (std::vector<std::uint16_t>{kLinkStatus, kPhyConfig, kRestartLink, kLinkStatus}));
    EXPECT_EQ(state.Size, sizeof(HwlLinkState));
    EXPECT_EQ(state.LinkEstablished, 1);
    HwlLinkSettings kept{};
    EXPECT_EQ(HwlGetLinkSettings(adapter_, &kept), HWL_SUCCESS);
    EXPECT_EQ(kept.AutoNegAdvertisedSpeedDuplex, c.advertised);
    EXPECT_EQ(kept.ForcedSpeedDuplex, c.forced);
  }
  HwlLinkSettings first = Settings(1, 0x0028, 0);
  ASSERT_EQ(HwlResetLink(adapter_, &first, nullptr), HWL_SUCCESS);
  queue.log.clear();
  EXPECT_EQ(HwlResetLink(adapter_, nullptr, nullptr), HWL_SUCCESS);
  EXPECT_EQ(ConfigBytes(queue), (std::vector<std::uint8_t>{0x02, 0x02}));
  EXPECT_EQ(TakeOpcodes(queue), (std::vector<std::uint16_t>{kLinkStatus, kPhyConfig, kRestartLink}));
}

// A refused configuration or restart fails the reset with its trace, the
// loopback mode not applied and the state still filled; the traces carry
// their categories.
TEST_F(Lan40gLink, RefusedCommandsFailTheResetWithTheStateFilled) {
  sim::AdminQueue& queue = OpenWatchingQueue();
  WatchTrace();
  const struct {
    std::uint16_t refused;
    const char* trace;
    std::vector<std::uint16_t> opcodes;
  } kCases[] = {
      {kPhyConfig, "00001000 AQ set link setings failed\n", {kLinkStatus, kPhyConfig, kLinkStatus}},
      {kRestartLink, "00001000 AQ Link reset failed\n", {kLinkStatus, kPhyConfig, kRestartLink, kLinkStatus}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.trace);
    Firmware().return_codes = {{c.refused, 1}};
    HwlLinkSettings settings = Settings(0, 0, 0x0800, 1);
    HwlLinkState state{};
    state.LoopbackMode = 7;
    EXPECT_EQ(HwlResetLink(adapter_, &settings, &state), status::kAdminQueueCommandFailed);
    EXPECT_EQ(TakeOpcodes(queue), c.opcodes);
    EXPECT_EQ(state.Size, sizeof(HwlLinkState));
    EXPECT_EQ(state.LinkEstablished, 1);
    EXPECT_EQ(state.LoopbackMode, 7u);
    EXPECT_EQ(Register(kMacConfig) & kLoopbackOn, 0u) << "no loopback after a failure";
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_TRUE(Traced(trace, "00011000 Entering _HwlLan40gResetLink\n"));
    EXPECT_TRUE(Traced(trace, "00001000  ForcedSpeedDuplex            = 0x800\n"));
    EXPECT_TRUE(Traced(trace, "00001000 Forced link reset\n"));
    EXPECT_TRUE(Traced(trace, c.trace));
  }
}

// Mode 1 loops the MAC back (bit 15 set, bit 19 cleared, the rest kept) and
// mode 0 takes that loopback away again (bit 15 cleared, the rest kept);
// other modes change nothing, so a looped adapter stays looped.
TEST_F(Lan40gLink, LoopbackModeOneLoopsTheMacAndModeZeroUndoesIt) {
  Fit();
  Open();
  nic_->registers.Set(kMacConfig, kLoopbackBlock | 0x3);
  HwlLinkSettings settings = Settings(1, 0x0080, 0, 2);
  ASSERT_EQ(HwlResetLink(adapter_, &settings, nullptr), HWL_SUCCESS);
  EXPECT_EQ(Register(kMacConfig), kLoopbackBlock | 0x3) << "mode 2";
  settings.LoopbackMode = 1;
  ASSERT_EQ(HwlResetLink(adapter_, &settings, nullptr), HWL_SUCCESS);
  EXPECT_EQ(Register(kMacConfig), kLoopbackOn | 0x3);
  for (std::uint32_t mode : {2u, 3u, 0xFFFFFFFFu}) {
    _HwlLan40gSetLoopbackMode(adapter_, mode);
    EXPECT_EQ(Register(kMacConfig), kLoopbackOn | 0x3) << "mode " << mode;
  }
  settings.LoopbackMode = 0;
  ASSERT_EQ(HwlResetLink(adapter_, &settings, nullptr), HWL_SUCCESS);
  EXPECT_EQ(Register(kMacConfig), 0x3u) << "mode 0";
  ASSERT_EQ(HwlResetLink(adapter_, nullptr, nullptr), HWL_SUCCESS);
  EXPECT_EQ(Register(kMacConfig), 0x3u) << "the kept settings: still out of loopback";
}

// The state from the link status: link up from bit 0, media present from
// bit 6 and flow control from bits 5-6 of the information byte, the speed by
// the link code (unknown codes none), the media type by the PHY type; the
// caller's loopback mode is left as it was. The media type's trace names its
// class.
TEST_F(Lan40gLink, StateAndMediaComeFromTheLinkStatus) {
  Fit();
  Open();
  WatchTrace();
  const struct {
    sim::Lan40gLinkBytes link;
    std::uint8_t established;
    std::uint8_t present;
    std::uint32_t flow_control;
    std::uint32_t speed;
    std::uint32_t media;
    const char* trace;
  } kCases[] = {
      {{.phy_type = 20, .speed = 1, .info = 0x61}, 1, 1, 3, 0x0008, 1, "Media type is fiber.\n"},
      {{.phy_type = 10, .speed = 2, .info = 0x20}, 0, 0, 2, 0x0020, 0, "Media type is copper.\n"},
      {{.phy_type = 1, .speed = 3, .info = 0x41}, 1, 1, 1, 0x0080, 3, "Media type is SerDes.\n"},
      {{.phy_type = 7, .speed = 4, .info = 0x01}, 1, 0, 0, 0x0800, 0xFFFF, "Media type unknown.\n"},
      {{.phy_type = 255, .speed = 5, .info = 0x9E}, 0, 0, 0, 0, 0xFFFF, "Media type unknown.\n"},
      {{.phy_type = 26, .speed = 0, .info = 0x01}, 1, 0, 0, 0, 1, "Media type is fiber.\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "PHY type " << int{c.link.phy_type} << ", code " << int{c.link.speed});
    Firmware().link = c.link;
    HwlLinkState state{};
    state.LoopbackMode = 0x55;
    ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
    EXPECT_EQ(state.Size, sizeof(HwlLinkState));
    EXPECT_EQ(state.LinkEstablished, c.established);
    EXPECT_EQ(state.MediaPresent, c.present);
    EXPECT_EQ(state.LinkFlowControl, c.flow_control);
    EXPECT_EQ(state.LinkSpeedDuplex, c.speed);
    EXPECT_EQ(state.MediaType, c.media);
    EXPECT_EQ(state.LoopbackMode, 0x55u);
    EXPECT_EQ(HwlGetMediaType(adapter_), c.media);
    EXPECT_TRUE(Traced(TakeTrace(), std::string("00002000 ") + c.trace));
  }
  EXPECT_EQ(HwlGetMediaType(nullptr), 0xFFFFu);
}

// A link change the firmware reports is seen by the next test and only
// that one; events of other opcodes are drained without a change, and an
// event the firmware flags as failed stops the drain.
TEST_F(Lan40gLink, ALinkChangeIsSeenOnce) {
  Fit();
  Open();
  HwlLinkState state{};
  ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);  // asks for link events
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter_));
  nic_->SetLink({.phy_type = 20, .speed = 3, .info = 0x00});
  nic_->SetLink({.phy_type = 20, .speed = 3, .info = 0x61});
  EXPECT_TRUE(HwlHasLinkStateChanged(adapter_));
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter_));

  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  ASSERT_TRUE(AlternateQueue().PostEvent(0x0703, 0, bytes));
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter_));

  AlternateQueue().faults.event_error = true;
  nic_->SetLink({.phy_type = 20, .speed = 4, .info = 0x61});
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter_)) << "a failed event is no change";
  AlternateQueue().faults.event_error = false;
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter_));
}

// Speeds from byte 4 and abilities from the PHY-type word of one 532-byte
// reply.
TEST_F(Lan40gLink, SpeedsAndAbilitiesComeFromTheAbilitiesReply) {
  sim::AdminQueue& queue = OpenWatchingQueue();
  const struct {
    std::uint8_t speeds;
    std::uint32_t phy_types;
    std::uint32_t supported;
    std::uint32_t abilities;
  } kCases[] = {
      {0x02, 1u << 1, 0x0008, 0x200}, {0x04, 1u << 2, 0x0020, 0x80},  {0x08, 1u << 3, 0x0080, 0x800},
      {0x10, 1u << 17, 0x0800, 0x4},  {0x1E, 0x2000E, 0x08A8, 0xA84}, {0xE1, 0xFFFDFFF1, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "speeds 0x" << std::hex << int{c.speeds} << ", PHY types 0x" << c.phy_types);
    Firmware().abilities = {.phy_types = c.phy_types, .speeds = c.speeds};
    std::uint32_t supported = 0xDEAD;
    std::uint32_t abilities = 0xDEAD;
    EXPECT_EQ(HwlGetSupportedSpeedDuplex(adapter_, &supported), HWL_SUCCESS);
    EXPECT_EQ(HwlGetPhySpeedAbilities(adapter_, &abilities), HWL_SUCCESS);
    EXPECT_EQ(supported, c.supported);
    EXPECT_EQ(abilities, c.abilities);
  }
  ASSERT_FALSE(queue.log.empty());
  EXPECT_EQ(queue.log.back().opcode, kPhyAbilities);
  EXPECT_EQ(queue.log.back().datalen, 532);
  EXPECT_EQ(queue.log.back().flags & 0x1600, 0x1200);
  EXPECT_EQ(HwlGetPhySpeedAbilities(adapter_, nullptr), HWL_INVALID_PARAMETER);
}

// A refused reply fails both with nothing read; a reply shorter than the
// field fails with what came read, and one that holds the field succeeds.
TEST_F(Lan40gLink, RefusedAndShortAbilityRepliesFail) {
  OpenWatchingQueue();
  Firmware().abilities = {.phy_types = (1u << 1) | (1u << 17), .speeds = 0x14};
  const struct {
    const char* name;
    bool refused;
    std::uint16_t reply_bytes;
    HWL_STATUS speeds_status;
    std::uint32_t supported;
    HWL_STATUS abilities_status;
    std::uint32_t abilities;
  } kCases[] = {
      {"refused", true, 532, status::kAdminQueueCommandFailed, 0, status::kAdminQueueCommandFailed, 0},
      {"nothing", false, 0, status::kAdminQueueCommandFailed, 0, status::kAdminQueueCommandFailed, 0},
      {"two bytes", false, 2, status::kAdminQueueCommandFailed, 0, status::kAdminQueueCommandFailed, 0x200},
      {"the PHY types", false, 4, status::kAdminQueueCommandFailed, 0, HWL_SUCCESS, 0x204},
      {"the speeds too", false, 5, HWL_SUCCESS, 0x0820, HWL_SUCCESS, 0x204},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Firmware().return_codes.clear();
    if (c.refused) Firmware().return_codes[kPhyAbilities] = 1;
    AlternateQueue().faults.datalen = c.reply_bytes;
    std::uint32_t supported = 0xDEAD;
    std::uint32_t abilities = 0xDEAD;
    EXPECT_EQ(HwlGetSupportedSpeedDuplex(adapter_, &supported), c.speeds_status);
    EXPECT_EQ(supported, c.supported);
    EXPECT_EQ(HwlGetPhySpeedAbilities(adapter_, &abilities), c.abilities_status);
    EXPECT_EQ(abilities, c.abilities);
  }
  AlternateQueue().faults.datalen.reset();
}

// The fixed-link device: every link question answered with fixed values,
// 100 ms for each state, never a register access or a command.
TEST_F(Lan40gLink, FixedLinkDeviceAnswersWithoutTheController) {
  Fit(kFixedLinkDevice);
  Open();
  nic_->registers.log.logging = true;
  nic_->registers.log.clear();
  AlternateQueue().log.clear();
  PrimaryQueue().log.clear();
  const std::uint64_t start = machine_.clock.Now();

  HwlLinkSettings settings = Settings(1, 0x0028, 0, 1);
  HwlLinkState state{};
  EXPECT_EQ(HwlResetLink(adapter_, &settings, &state), HWL_SUCCESS);
  const std::uint64_t waited = machine_.clock.Now() - start;
  EXPECT_GE(waited, 200 * sim::kMillisecond) << "the reset's wait and the state's";
  EXPECT_LT(waited, 201 * sim::kMillisecond);
  EXPECT_EQ(state.Size, sizeof(HwlLinkState));
  EXPECT_EQ(state.LinkEstablished, 1);
  EXPECT_EQ(state.MediaPresent, 1);
  EXPECT_EQ(state.LinkSpeedDuplex, 0x0020u);
  EXPECT_EQ(state.MediaType, 1u);
  EXPECT_EQ(state.LoopbackMode, 1u);
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter_));
  std::uint32_t supported = 0;
  std::uint32_t abilities = 0xDEAD;
  EXPECT_EQ(HwlGetSupportedSpeedDuplex(adapter_, &supported), status::kNotImplemented);
  EXPECT_EQ(supported, 2u);
  EXPECT_EQ(HwlGetPhySpeedAbilities(adapter_, &abilities), status::kNotImplemented);
  EXPECT_EQ(abilities, 0u);

  EXPECT_TRUE(nic_->registers.log.empty()) << nic_->registers.log.size() << " register accesses";
  EXPECT_TRUE(AlternateQueue().log.empty());
  EXPECT_TRUE(PrimaryQueue().log.empty());
  EXPECT_EQ(machine_.clock.Now() - start, waited) << "no other wait";
}

}  // namespace
}  // namespace lan40g_test
