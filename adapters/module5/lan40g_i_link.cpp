// Link operations: reset, state, changes, speeds, abilities, media type.
// The fixed-link device is answered with fixed values and no hardware access.
#include "lan40g_i_link.h"

#include <iterator>

#include "hwl_status.h"
#include "lan40g_adminq.h"
#include "lan40g_device_ids.h"

namespace {

constexpr HWL_DEBUG_MASK kLinkEntryTrace = 0x11000;
constexpr HWL_DEBUG_MASK kLinkTrace = 0x1000;
constexpr HWL_DEBUG_MASK kMediaTrace = 0x2000;

constexpr std::uint32_t kFixedLinkWaitMs = 100;
constexpr std::uint32_t kSpeed40gFull = 0x0800;

// MAC configuration: loopback on while bit 15 is set and bit 19 clear.
constexpr std::uint32_t kMacConfig = 0x1E2000;
constexpr std::uint32_t kMacLoopback = 1u << 15;
constexpr std::uint32_t kMacLoopbackBlock = 1u << 19;
constexpr std::uint32_t kLoopbackNone = 0;
constexpr std::uint32_t kLoopbackMac = 1;

// The set-PHY-configuration parameters: 16 bytes, sent as four words.
constexpr std::uint32_t kConfigWords = 4;
constexpr std::uint32_t kConfigSpeedShift = 0;      // byte 4: word 1's low byte
constexpr std::uint32_t kConfigAbilitiesShift = 8;  // byte 5
constexpr std::uint32_t kAbilityAutoNeg = 0x02;

// The abilities reply: PHY-type bits in bytes 0-3, speed bits in byte 4.
constexpr std::uint32_t kPhyTypeBytes = 4;
constexpr std::uint32_t kSpeedByte = 4;

// The link information byte: bit 6 media present; flow control 2 for
// bit 5, 1 for bit 6, 3 for both.
constexpr std::uint8_t kInfoFlowControl2 = 0x20;
constexpr std::uint8_t kInfoMediaPresent = 0x40;

// Library speed/duplex bits and the firmware's link-speed bit; the first
// row a setting matches wins, and the firmware's bit reads back as `reported`.
struct SpeedRow {
  std::uint32_t library;
  std::uint32_t reported;
  std::uint8_t firmware;
};
constexpr SpeedRow kSpeedRows[] = {
    {.library = HWL_SPEED_100_HALF | HWL_SPEED_100_FULL, .reported = HWL_SPEED_100_FULL, .firmware = 0x02},
    {.library = HWL_SPEED_1000_FULL, .reported = HWL_SPEED_1000_FULL, .firmware = 0x04},
    {.library = HWL_SPEED_10G_FULL, .reported = HWL_SPEED_10G_FULL, .firmware = 0x08},
    {.library = kSpeed40gFull, .reported = kSpeed40gFull, .firmware = 0x10},
};

// The link-status code's speed, by code; other codes have none.
constexpr std::uint32_t kLinkCodeSpeeds[] = {0, HWL_SPEED_100_FULL, HWL_SPEED_1000_FULL, HWL_SPEED_10G_FULL,
                                             kSpeed40gFull};

// PHY-type bits of the abilities reply and the abilities they give.
struct PhyTypeRow {
  std::uint32_t phy_type;
  std::uint32_t ability;
};
constexpr PhyTypeRow kPhyTypeRows[] = {
    {.phy_type = 1u << 1, .ability = 0x200},
    {.phy_type = 1u << 2, .ability = 0x80},
    {.phy_type = 1u << 3, .ability = 0x800},
    {.phy_type = 1u << 17, .ability = 0x4},
};

// The shared code's media classes and the module's answers.
struct MediaRow {
  std::uint32_t media;
  std::uint32_t answer;
  const char* trace;
};
constexpr MediaRow kMediaRows[] = {
    {.media = 1, .answer = 1, .trace = "Media type is fiber.\n"},
    {.media = 4, .answer = 1, .trace = "Media type is fiber.\n"},
    {.media = 2, .answer = 0, .trace = "Media type is copper.\n"},
    {.media = 3, .answer = 3, .trace = "Media type is SerDes.\n"},
};
constexpr std::uint32_t kMediaUnknown = 0xFFFF;

bool IsFixedLink(const lan40g_hw* hw) { return lan40g_device_id_has(hw->device_id, LAN40G_ID_FIXED_LINK); }

std::uint8_t FirmwareSpeed(std::uint32_t speed_duplex) {
  for (const SpeedRow& row : kSpeedRows) {
    if ((speed_duplex & row.library) != 0) return row.firmware;
  }
  return 0;
}

void TraceSettings(const HwlLinkSettings& settings) {
  HwlDebugPrint(kLinkTrace, " AutoNegEnabled               = %d\n", settings.AutoNegEnabled);
  HwlDebugPrint(kLinkTrace, " AutoNegAdvertisedFlowControl = 0x%X\n", settings.AutoNegAdvertisedFlowControl);
  HwlDebugPrint(kLinkTrace, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", settings.AutoNegAdvertisedSpeedDuplex);
  HwlDebugPrint(kLinkTrace, " ForcedSpeedDuplex            = 0x%X\n", settings.ForcedSpeedDuplex);
  HwlDebugPrint(kLinkTrace, " LoopbackMode                 = 0x%X\n", settings.LoopbackMode);
}

// Sends the settings (the given ones, else the adapter's) to the firmware
// and restarts the link.
HWL_STATUS ApplyLinkSettings(HwlAdapter* adapter, lan40g_hw* hw, const HwlLinkSettings* settings) {
  HwlDebugPrint(kLinkEntryTrace, "Entering %s\n", "_HwlLan40gResetLink");
  (void)_HwlLan40gHasLinkStateChanged(adapter);  // drains the events before the link is read
  HwlLinkState scratch{};
  (void)HwlGetLinkState(adapter, &scratch);  // always 0: refreshes the link the firmware reports
  // A record of our own on the stack: nothing to allocate, nothing to fail.
  HwlLinkSettings wanted{};
  if (settings != nullptr) {
    adapter->LinkSettings = *settings;
    TraceSettings(*settings);
    wanted = *settings;
  } else {
    (void)HwlGetLinkSettings(adapter, &wanted);  // the adapter's own record: always there
  }

  std::uint32_t config[kConfigWords] = {};
  const bool autoneg = wanted.AutoNegEnabled != 0;
  const std::uint8_t speed = FirmwareSpeed(autoneg ? wanted.AutoNegAdvertisedSpeedDuplex : wanted.ForcedSpeedDuplex);
  config[1] = std::uint32_t{speed} << kConfigSpeedShift | (autoneg ? kAbilityAutoNeg << kConfigAbilitiesShift : 0);
  HwlDebugPrint(kLinkTrace, autoneg ? "Autoneg link reset\n" : "Forced link reset\n");
  if (lan40g_aq_set_phy_config(hw, config, nullptr) != LAN40G_SUCCESS) {
    HwlDebugPrint(kLinkTrace, "AQ set link setings failed\n");
    return HwlStatus(kHwlAdminQueueCommandFailed);
  }
  if (lan40g_aq_restart_link(hw, nullptr) != LAN40G_SUCCESS) {
    HwlDebugPrint(kLinkTrace, "AQ Link reset failed\n");
    return HwlStatus(kHwlAdminQueueCommandFailed);
  }
  _HwlLan40gSetLoopbackMode(adapter, wanted.LoopbackMode);
  return HWL_SUCCESS;
}

// A reply byte the firmware's data length covers; 0 past it.
std::uint8_t ReplyByte(const std::uint8_t* reply, std::uint16_t reply_bytes, std::uint32_t at) {
  return at < reply_bytes && at < LAN40G_PHY_ABILITIES_BYTES ? reply[at] : 0;
}

// Asks for the abilities: 0, or 0xC86A0007 when the firmware refused
// (nothing read: `reply_bytes` 0) or answered fewer than `needed` bytes.
HWL_STATUS ReadAbilities(lan40g_hw* hw, std::uint8_t* reply, std::uint16_t* reply_bytes, std::uint32_t needed) {
  if (lan40g_aq_get_phy_abilities(hw, reply, nullptr, reply_bytes) != LAN40G_SUCCESS) {
    *reply_bytes = 0;
    return HwlStatus(kHwlAdminQueueCommandFailed);
  }
  return *reply_bytes < needed ? HwlStatus(kHwlAdminQueueCommandFailed) : HWL_SUCCESS;
}

}  // namespace

HWL_STATUS _HwlLan40gResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS status = HWL_SUCCESS;
  if (IsFixedLink(hw)) {
    HwlDelayMilliseconds(kFixedLinkWaitMs);
  } else {
    status = ApplyLinkSettings(adapter, hw, settings);
  }
  if (state != nullptr) (void)HwlGetLinkState(adapter, state);  // always 0 with a record
  return status;
}

HWL_STATUS _HwlLan40gGetLinkState(HwlAdapter* adapter, HwlLinkState* state) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (state == nullptr) return HWL_INVALID_PARAMETER;
  state->Size = sizeof(HwlLinkState);
  if (IsFixedLink(hw)) {
    HwlDelayMilliseconds(kFixedLinkWaitMs);
    state->LinkEstablished = 1;
    state->MediaPresent = 1;
    state->LinkSpeedDuplex = HWL_SPEED_1000_FULL;
    state->LinkFlowControl = 0;
    state->MediaType = 1;
    state->LoopbackMode = kLoopbackMac;
    return HWL_SUCCESS;
  }
  hw->get_link_info = 1;
  state->LinkEstablished = lan40g_get_link_up(hw) != 0 ? 1 : 0;
  state->MediaPresent = (hw->link.link_info & kInfoMediaPresent) != 0 ? 1 : 0;
  const std::uint32_t code = hw->link.link_speed;
  state->LinkSpeedDuplex = code < std::size(kLinkCodeSpeeds) ? kLinkCodeSpeeds[code] : 0;
  state->MediaType = _HwlLan40gGetMediaType(adapter);
  const std::uint8_t info = hw->link.link_info;
  state->LinkFlowControl = ((info & kInfoFlowControl2) != 0 ? 2u : 0u) | ((info & kInfoMediaPresent) != 0 ? 1u : 0u);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gGetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings) {
  if (settings == nullptr) return HWL_INVALID_PARAMETER;
  if (Lan40gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  *settings = adapter->LinkSettings;
  return HWL_SUCCESS;
}

bool _HwlLan40gHasLinkStateChanged(HwlAdapter* adapter) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr || IsFixedLink(hw)) return false;
  bool changed = false;
  // One pass of the ring and one more: a firmware that keeps posting cannot
  // hold the caller.
  const std::uint32_t most = std::uint32_t{hw->num_arq_entries} + 1;
  for (std::uint32_t i = 0; i < most; ++i) {
    lan40g_aq_event event{};  // capacity 0: only the descriptor is read
    std::uint16_t pending = 0;
    if (lan40g_receive_admin_event(hw, &event, &pending) != LAN40G_SUCCESS) break;
    if (lan40g_desc_get16(&event.desc, 2) == LAN40G_AQC_GET_LINK_STATUS) changed = true;
    if (pending == 0) break;
  }
  return changed;
}

HWL_STATUS _HwlLan40gGetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (mask == nullptr) return HWL_INVALID_PARAMETER;
  if (IsFixedLink(hw)) {
    *mask = HWL_SPEED_10_FULL;
    return HwlStatus(kHwlNotImplemented);
  }
  std::uint8_t reply[LAN40G_PHY_ABILITIES_BYTES] = {};
  std::uint16_t reply_bytes = 0;
  const HWL_STATUS status = ReadAbilities(hw, reply, &reply_bytes, kSpeedByte + 1);
  const std::uint8_t speeds = ReplyByte(reply, reply_bytes, kSpeedByte);
  std::uint32_t supported = 0;
  for (const SpeedRow& row : kSpeedRows) {
    if ((speeds & row.firmware) != 0) supported |= row.reported;
  }
  *mask = supported;
  return status;
}

HWL_STATUS _HwlLan40gGetPhySpeedAbilities(HwlAdapter* adapter, std::uint32_t* abilities) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (abilities == nullptr) return HWL_INVALID_PARAMETER;
  *abilities = 0;
  if (IsFixedLink(hw)) return HwlStatus(kHwlNotImplemented);
  std::uint8_t reply[LAN40G_PHY_ABILITIES_BYTES] = {};
  std::uint16_t reply_bytes = 0;
  const HWL_STATUS status = ReadAbilities(hw, reply, &reply_bytes, kPhyTypeBytes);
  std::uint32_t phy_types = 0;
  for (std::uint32_t i = 0; i < kPhyTypeBytes; ++i) {
    phy_types |= std::uint32_t{ReplyByte(reply, reply_bytes, i)} << (8 * i);
  }
  for (const PhyTypeRow& row : kPhyTypeRows) {
    if ((phy_types & row.phy_type) != 0) *abilities |= row.ability;
  }
  return status;
}

std::uint32_t _HwlLan40gGetMediaType(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return kMediaUnknown;
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return kMediaUnknown;
  const std::uint32_t media = lan40g_get_media_type(hw);
  for (const MediaRow& row : kMediaRows) {
    if (row.media == media) {
      HwlDebugPrint(kMediaTrace, "%s", row.trace);
      return row.answer;
    }
  }
  HwlDebugPrint(kMediaTrace, "Media type unknown.\n");
  return kMediaUnknown;
}

void _HwlLan40gSetLoopbackMode(HwlAdapter* adapter, std::uint32_t mode) {
  if ((mode != kLoopbackMac && mode != kLoopbackNone) || Lan40gContext(adapter) == nullptr) return;
  const std::uint32_t value = HwlReadRegister32(adapter, kMacConfig);
  // Leaving loopback clears only the bit mode 1 set: bit 15 alone loops
  // nothing back, and bit 19 was not ours to keep.
  const std::uint32_t wanted =
      mode == kLoopbackMac ? (value | kMacLoopback) & ~kMacLoopbackBlock : value & ~kMacLoopback;
  if (wanted != value) (void)HwlWriteMacRegister32(adapter, kMacConfig, wanted);  // never fails
}
