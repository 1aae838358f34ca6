// The 100-megabit module's link set-up and link state. The PHY's time-outs
// are not reported here: a PHY that never answers shows as no link.
#include "fe100_i_link.h"

#include <cstring>

#include "fe100_context.h"
#include "fe100_i_command.h"
#include "fe100_i_lifecycle.h"
#include "fe100_i_loopback.h"
#include "fe100_i_devices.h"
#include "fe100_phy.h"
#include "fe100_polls.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kLinkTrace = 0x2000;
constexpr HWL_DEBUG_MASK kLinkSetupTrigger = 0x100;
constexpr HWL_DEBUG_MASK kLinkSetupExtra = 0x1000;

constexpr std::uint32_t kFlowControlByte = 19;
constexpr std::uint8_t kFlowBit2 = 0x04;
constexpr std::uint8_t kFlowBit3 = 0x08;
constexpr std::uint8_t kFlowBit4 = 0x10;

constexpr std::uint16_t kStatusLink = 0x0004;
constexpr std::uint16_t kAdvertisePause = 0x0400;

bool IsValid(HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

std::uint8_t& MapByte(HwlAdapter* adapter, std::uint32_t index) { return Fe100Ctx(adapter)->map[index]; }

void SetAutoNegSpeedDuplex(HwlAdapter* adapter, const HwlLinkSettings* settings) {
  // clang-format off
  static constexpr struct { std::uint32_t code; std::uint16_t bit; const char* trace; } kSpeeds[] = {
      {1, 0x020, "_HwlFe100SetAutoNegSpeedDuplex Setting 10 half\n"},
      {2, 0x040, "_HwlFe100SetAutoNegSpeedDuplex Setting 10 full\n"},
      {4, 0x080, "_HwlFe100SetAutoNegSpeedDuplex Setting 100 half\n"},
      {8, 0x100, "_HwlFe100SetAutoNegSpeedDuplex Setting 100 full\n"},
  };
  // clang-format on
  std::uint16_t advertised = Fe100ReadPhy(adapter, FE100_PHY_ADVERTISEMENT) & ~0x01E0u;
  for (const auto& speed : kSpeeds) {
    if ((settings->AutoNegAdvertisedSpeedDuplex & speed.code) == 0) continue;
    advertised |= speed.bit;
    HwlDebugPrint(kLinkTrace, "%s", speed.trace);
  }
  Fe100WritePhy(adapter, FE100_PHY_ADVERTISEMENT, advertised);
  Fe100WritePhy(adapter, FE100_PHY_CONTROL, Fe100ReadPhy(adapter, FE100_PHY_CONTROL) | 0x9000);
}

// Always from the adapter's own record.
HWL_STATUS SetAutoNegFlowControl(HwlAdapter* adapter) {
  const std::uint32_t mode = adapter->LinkSettings.AutoNegAdvertisedFlowControl;
  std::uint16_t advertised = Fe100ReadPhy(adapter, FE100_PHY_ADVERTISEMENT);
  std::uint8_t& flow = MapByte(adapter, kFlowControlByte);
  if (mode == 0) {
    HwlDebugPrint(kLinkTrace, "Setting flow control to none\n");
    Fe100WritePhy(adapter, FE100_PHY_ADVERTISEMENT, advertised & ~kAdvertisePause);
    flow = static_cast<std::uint8_t>((flow | kFlowBit2) & ~(kFlowBit3 | kFlowBit4));
    return HWL_SUCCESS;
  }
  advertised |= kAdvertisePause;
  Fe100WritePhy(adapter, FE100_PHY_ADVERTISEMENT, advertised);
  switch (mode) {
    case 1:
      flow |= kFlowBit2 | kFlowBit3;
      return HWL_SUCCESS;
    case 2:
      flow &= static_cast<std::uint8_t>(~kFlowBit2);
      return HWL_SUCCESS;
    case 3:
      flow = static_cast<std::uint8_t>((flow & ~kFlowBit2) | kFlowBit3 | kFlowBit4);
      return HWL_SUCCESS;
    default:
      return 1;
  }
}

HWL_STATUS SetupCopperLink(HwlAdapter* adapter, HwlLinkSettings* settings) {
  if (settings->AutoNegEnabled != 1) {
    (void)_HwlFe100SetForcedSpeedDuplex(adapter, settings);  // an unknown value still leaves auto-negotiation off
    HwlDelayMilliseconds(100);
    return HWL_SUCCESS;
  }
  SetAutoNegSpeedDuplex(adapter, settings);
  const HWL_STATUS flow = SetAutoNegFlowControl(adapter);
  if (flow != HWL_SUCCESS) return flow;
  const std::uint16_t control = Fe100ReadPhy(adapter, FE100_PHY_CONTROL);
  Fe100WritePhy(adapter, FE100_PHY_CONTROL, static_cast<std::uint16_t>((control & ~0x4000u) | 0x1200u));
  if (settings->Last != 0) (void)_HwlFe100WaitForAutoNeg(adapter);  // the link state tells what came of it
  return HWL_SUCCESS;
}

void ResetFiberPhy(HwlAdapter* adapter) {
  for (int i = 0; i < 31; ++i) {
    Fe100WritePhy(adapter, FE100_PHY_CONTROL, 0x0400);
    HwlDelayMicroseconds(100);
  }
  Fe100WritePhy(adapter, FE100_PHY_CONTROL, Fe100ReadPhy(adapter, FE100_PHY_CONTROL) & 0xB3FF);
  HwlDelayMicroseconds(100);
  const std::uint16_t fiber = Fe100ReadPhy(adapter, FE100_PHY_FIBER_CONTROL);
  Fe100WritePhy(adapter, FE100_PHY_FIBER_CONTROL, static_cast<std::uint16_t>((fiber & ~0xC0u) | 0x80u));
}

void RestartFiberLink(HwlAdapter* adapter) {
  (void)Fe100ReadPhy(adapter, FE100_PHY_STATUS);
  const std::uint16_t status = Fe100ReadPhy(adapter, FE100_PHY_STATUS);
  const std::uint16_t partner = Fe100ReadPhy(adapter, FE100_PHY_PARTNER);
  if ((status & kStatusLink) != 0 && (partner & 0x4000) != 0) return;
  for (int i = 0; i < 200; ++i) {
    Fe100WritePhy(adapter, FE100_PHY_CONTROL, 0);
    Fe100WritePhy(adapter, FE100_PHY_CONTROL, 0x2000);
  }
  Fe100WritePhy(adapter, FE100_PHY_CONTROL, 0xB000);
  for (int attempt = 0; attempt < 15; ++attempt) {
    (void)Fe100ReadPhy(adapter, FE100_PHY_STATUS);
    if ((Fe100ReadPhy(adapter, FE100_PHY_STATUS) & kStatusLink) != 0) return;
    HwlDelayMilliseconds(100);
  }
}

// The fiber board runs at 100 full whatever the settings ask.
HWL_STATUS SetupFiberLink(HwlAdapter* adapter, HwlLinkSettings* settings) {
  HwlDebugPrint(kLinkTrace, "Setting up link for fiber adapter\n");
  settings->AutoNegEnabled = 0;
  settings->ForcedSpeedDuplex = 8;
  ResetFiberPhy(adapter);
  RestartFiberLink(adapter);
  return HWL_SUCCESS;
}

void TraceSettings(const HwlLinkSettings* settings) {
  HwlDebugPrint(kLinkTrace, "HwlFe100ResetLink - New specified settings:\n");
  HwlDebugPrint(kLinkTrace, " AutoNegEnabled               = %d\n", settings->AutoNegEnabled);
  HwlDebugPrint(kLinkTrace, " AutoNegAdvertisedFlowControl = 0x%X\n", settings->AutoNegAdvertisedFlowControl);
  HwlDebugPrint(kLinkTrace, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", settings->AutoNegAdvertisedSpeedDuplex);
  HwlDebugPrint(kLinkTrace, " ForcedSpeedDuplex            = 0x%X\n", settings->ForcedSpeedDuplex);
  HwlDebugPrint(kLinkTrace, " LoopbackMode                 = 0x%X\n", settings->LoopbackMode);
}

}  // namespace

HWL_STATUS _HwlFe100SetupLink(HwlAdapter* adapter, HwlLinkSettings* settings) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t level = ~0u;
  (void)HwlPushDebugMaskIf(kLinkSetupTrigger, kLinkSetupExtra, &level, 1);  // a full stack only loses traces
  const HWL_STATUS status =
      _HwlFe100IsFiberBoard(adapter) ? SetupFiberLink(adapter, settings) : SetupCopperLink(adapter, settings);
  (void)HwlPopDebugMaskIf(kLinkSetupTrigger, level);
  return status;
}

HWL_STATUS HwlFe100ResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state) {
  HWL_STATUS result = HWL_SUCCESS;
  if (!IsValid(adapter)) {
    result = HwlStatus(kHwlAdapterHandleIsInvalid);
  } else {
    if (!Fe100Ctx(adapter)->started) {
      HwlDebugPrint(
          kLinkTrace,
          "HwlFe100ResetLink - WARNING: Resetting link before calling HwlStartAdapter!!!\nStarting adapter\n");
      (void)HwlFe100StartAdapter(adapter);  // the configure below reports whether the unit runs
    }
    HwlLinkSettings* in_use = &adapter->LinkSettings;
    if (settings != nullptr) {
      std::memcpy(&adapter->LinkSettings, settings, sizeof(HwlLinkSettings));
      TraceSettings(settings);
      in_use = settings;
    }
    if (in_use->LoopbackMode == FE100_LOOPBACK_NONE) {
      HwlDebugPrint(kLinkTrace, "Removing loopback mode\n");
      (void)_HwlFe100SetLoopbackMode(adapter, FE100_LOOPBACK_NONE);  // clearing the map bits cannot fail
      in_use->LoopbackMode = FE100_LOOPBACK_UNSET;
    }
    if (in_use->LoopbackMode == FE100_LOOPBACK_UNSET) {
      (void)_HwlFe100SetupLink(adapter, in_use);  // the link state below tells what came of it
    } else {
      (void)_HwlFe100SetLoopbackMode(adapter, in_use->LoopbackMode);  // likewise
    }
    HwlDebugPrint(kLinkTrace, "Issuing new configure command\n");
    _HwlFe100PrintConfigurationByteMap(adapter);
    result = _HwlFe100ExecuteCb(adapter, nullptr, 0, _HwlFe100FillConfigureCb);
    HwlLinkState local{};
    local.Size = sizeof(HwlLinkState);
    HwlLinkState* filled = state != nullptr ? state : &local;
    (void)HwlFe100GetLinkState(adapter, filled);  // its answer is read from the record
    if (filled->LinkEstablished == 0) result = HwlStatus(kHwlAdapterHasNoLink);
  }
  HwlDebugPrint(kLinkTrace, "Returning from HwlFe100ResetLink w/ 0x%08X\n", result);
  return result;
}

HWL_STATUS HwlFe100GetLinkState(HwlAdapter* adapter, HwlLinkState* state) {
  state->LinkEstablished = 0;
  state->LinkFlowControl = 0xFFFF;
  state->LinkSpeedDuplex = 0xFFFF;
  state->LoopbackMode = 0xFFFF;
  state->MediaType = 0xFFFF;
  state->MediaPresent = 0;
  const std::uint32_t loopback = Fe100Ctx(adapter)->loopback_mode;
  state->LinkEstablished = Fe100PhyHasLink(adapter) ? 1 : 0;
  state->MediaPresent = state->LinkEstablished;
  state->MediaType = HwlGetMediaType(adapter);
  state->LoopbackMode = loopback;
  HWL_STATUS result = HWL_SUCCESS;
  if (loopback != FE100_LOOPBACK_NONE && loopback != FE100_LOOPBACK_UNSET) {
    HwlDebugPrint(kLinkTrace, "HwlFe100GetLinkState: Unknown link status\n");
    result = HwlStatus(kHwlAdapterHasNoLink);
  } else if (adapter->LinkSettings.AutoNegEnabled == 0) {
    state->LinkSpeedDuplex = adapter->LinkSettings.ForcedSpeedDuplex;
    adapter->LinkSettings.AutoNegAdvertisedSpeedDuplex = adapter->LinkSettings.ForcedSpeedDuplex;
  } else {
    // clang-format off
    static constexpr struct { std::uint32_t code; const char* trace; } kSpeeds[] = {
        {1, "HwlFe100GetLinkState: 10_HALF\n"}, {2, "HwlFe100GetLinkState: 10_FULL\n"},
        {4, "HwlFe100GetLinkState: 100_HALF\n"}, {8, "HwlFe100GetLinkState: 100_FULL\n"},
    };
    // clang-format on
    const std::uint32_t bits = Fe100HasAlternatePhy(adapter)
                                   ? Fe100ReadPhy(adapter, FE100_PHY_ALTERNATE_STATUS) >> 13 & 3
                                   : Fe100ReadPhy(adapter, FE100_PHY_STANDARD_SPEED) & 3;
    state->LinkSpeedDuplex = kSpeeds[bits].code;
    HwlDebugPrint(kLinkTrace, "%s", kSpeeds[bits].trace);
    state->LinkFlowControl = 0xFFFF;
  }
  if (result == HWL_SUCCESS) {
    HwlDebugPrint(kLinkTrace, " LinkEstablished = %d\n", state->LinkEstablished);
    HwlDebugPrint(kLinkTrace, " LinkSpeedDuplex = 0x%x\n", state->LinkSpeedDuplex);
    HwlDebugPrint(kLinkTrace, " LinkFlowControl = 0x%x\n", state->LinkFlowControl);
    HwlDebugPrint(kLinkTrace, " MediaPresent    = %d\n", state->MediaPresent);
    HwlDebugPrint(kLinkTrace, " MediaType       = %d\n", state->MediaType);
    HwlDebugPrint(kLinkTrace, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
  }
  HwlDebugPrint(kLinkTrace, "HwlFe100GetLinkState: returning(%08X)\n", result);
  return result;
}

HWL_STATUS _HwlFe100GetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings) {
  std::memcpy(settings, &adapter->LinkSettings, sizeof(HwlLinkSettings));
  return HWL_SUCCESS;
}
