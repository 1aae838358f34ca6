// The link operations: the adapter's link record, link reset and state,
// the supported speeds, the per-queue flow-control pause time, link-change
// detection and the permanent MAC address.
#include "lan10g_i_link.h"

#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_i_loopback.h"
#include "lan10g_velnik_link.h"

namespace {

constexpr std::uint32_t kPins = 0x20;
constexpr std::uint32_t kPinSignal = 0x1;  // with LINKS low too: a multispeed port lost its link
constexpr std::uint32_t kInterruptCause = 0x800;
constexpr std::uint32_t kLinkChanged = 1u << 20;
constexpr std::uint32_t kPauseTimes = 0x3200;  // two queues a register
constexpr std::uint32_t kLinks = 0x42A4;
constexpr std::uint32_t kLinkUp = 1u << 30;

constexpr std::uint32_t kKeptSpeeds = HWL_SPEED_100_FULL | HWL_SPEED_1000_FULL | HWL_SPEED_10G_FULL;
constexpr std::uint32_t kDorranSettleMs = 150;

std::uint32_t PauseRegister(std::uint32_t queue) { return kPauseTimes + 4 * (queue / 2); }
std::uint32_t PauseShift(std::uint32_t queue) { return (queue % 2) * 16; }

bool IsMultispeedFiber(const lan10g_hw* hw) { return hw->phy.dual_speed_fiber != 0; }

void TraceSettings(const HwlLinkSettings& settings) {
  HwlDebugPrint(LAN10G_TRACE_LINK, "HwlLan10gResetLink - New specified settings:\n");
  HwlDebugPrint(LAN10G_TRACE_LINK, " AutoNegEnabled               = %d\n", settings.AutoNegEnabled);
  HwlDebugPrint(LAN10G_TRACE_LINK, " AutoNegAdvertisedFlowControl = 0x%X\n", settings.AutoNegAdvertisedFlowControl);
  HwlDebugPrint(LAN10G_TRACE_LINK, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", settings.AutoNegAdvertisedSpeedDuplex);
  HwlDebugPrint(LAN10G_TRACE_LINK, " ForcedSpeedDuplex            = 0x%X\n", settings.ForcedSpeedDuplex);
  HwlDebugPrint(LAN10G_TRACE_LINK, " LoopbackMode                 = 0x%X\n", settings.LoopbackMode);
}

// The speed a mode-0 reset sets the link up at, or false when the adapter
// cannot run it.
bool AcceptedSpeed(HwlAdapter* adapter, const HwlLinkSettings& settings, std::uint32_t* speed) {
  HwlDebugPrint(LAN10G_TRACE_LINK, "HWL_LOOPBACK_MODE_NONE is set\n");
  std::uint32_t capabilities = 0;
  (void)HwlGetSupportedSpeedDuplex(adapter, &capabilities);  // none known: no speed passes
  if (settings.AutoNegEnabled == 1) {
    HwlDebugPrint(LAN10G_TRACE_LINK, "Autoneg link reset\n");
    if ((settings.AutoNegAdvertisedSpeedDuplex & ~capabilities) != 0) {
      HwlDebugPrint(LAN10G_TRACE_LINK, "Unsupported autoneg speed settings 0x%X, adapter capabilities 0x%X\n",
                    settings.AutoNegAdvertisedSpeedDuplex, capabilities);
      return false;
    }
    *speed = settings.AutoNegAdvertisedSpeedDuplex;
    return true;
  }
  HwlDebugPrint(LAN10G_TRACE_LINK, "Forced link reset\n");
  if ((settings.ForcedSpeedDuplex & ~capabilities) != 0) {
    HwlDebugPrint(LAN10G_TRACE_LINK, "Forcing an unsupported speed\n");
    return false;
  }
  *speed = settings.ForcedSpeedDuplex;
  return true;
}

}  // namespace

HWL_STATUS HwlLan10gResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // A record of its own on the stack: nothing to allocate, so nothing that
  // can fail half way.
  HwlLinkSettings wanted{};
  HwlDebugPrint(LAN10G_TRACE_LINK, "Entering HwlLan10gResetLink ....\n");
  if (settings != nullptr) {
    adapter->LinkSettings = *settings;
    TraceSettings(*settings);
    wanted = *settings;
  } else {
    (void)HwlGetLinkSettings(adapter, &wanted);  // the adapter's own record: always there
  }

  std::uint32_t speed = 0;
  const bool accepted = wanted.LoopbackMode != 0 || AcceptedSpeed(adapter, wanted, &speed);
  if (accepted) {
    adapter->LinkSettings = wanted;
    (void)_HwlLan10gSetLoopbackMode(adapter, &wanted);  // its failures are traced where they happen
    if (wanted.LoopbackMode == 0) {
      HwlDebugPrint(LAN10G_TRACE_LINK, "Calling lan10g_setup_link\n");
      (void)lan10g_setup_link(&context->Hw, speed, false);  // the link state tells how it went
    }
    if (Lan10gIsVelnik(adapter->MacType) && wanted.LoopbackMode == 3) {
      (void)lan10g_reset_pipeline_velnik(&context->Hw);  // as above
    }
  }
  if (state != nullptr) (void)HwlGetLinkState(adapter, state);  // always answers 0
  if (Lan10gIsDorran(adapter->MacType)) HwlDelayMilliseconds(kDorranSettleMs);
  return accepted ? HWL_SUCCESS : HWL_INVALID_PARAMETER;
}

HWL_STATUS HwlLan10gGetLinkState(HwlAdapter* adapter, HwlLinkState* state) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(LAN10G_TRACE_LINK, "Checking for loopback mode\n");
  (void)_HwlLan10gGetLoopbackMode(adapter, &state->LoopbackMode);  // the mode read so far stands
  HwlDebugPrint(LAN10G_TRACE_LINK, "No loopback mode. reading the LINKS register 0x42A4.\n");
  (void)lan10g_identify_phy(hw);  // an unknown PHY still has a MAC link
  std::uint32_t speed = 0;
  bool link_up = false;
  (void)lan10g_check_link(hw, &speed, &link_up, false);  // a failed check reads as no link
  if (!link_up && IsMultispeedFiber(hw)) {
    (void)HwlResetLink(adapter, nullptr, nullptr);  // the second check tells
    (void)lan10g_check_link(hw, &speed, &link_up, false);
  }
  state->Size = sizeof(HwlLinkState);
  if (link_up) {
    HwlDebugPrint(LAN10G_TRACE_LINK, "Links up bit Bit 30 indicates adapter has link.\n");
    state->LinkEstablished = 1;
    state->MediaPresent = 1;
    if (speed == HWL_SPEED_10G_FULL) {
      HwlDebugPrint(LAN10G_TRACE_LINK, "10gb full link found.\n");
      state->LinkSpeedDuplex = speed;
    } else if (speed == HWL_SPEED_1000_FULL) {
      HwlDebugPrint(LAN10G_TRACE_LINK, "1gb full link found.\n");
      state->LinkSpeedDuplex = speed;
    } else if (speed == HWL_SPEED_100_FULL) {
      HwlDebugPrint(LAN10G_TRACE_LINK, "100mb full link found.\n");
      state->LinkSpeedDuplex = speed;
    }
  } else {
    HwlDebugPrint(LAN10G_TRACE_LINK, "No Link according to bit 30 of LINKS register.\n");
    state->LinkEstablished = 0;
    state->MediaPresent = 0;
    state->LinkSpeedDuplex = 0;
  }
  state->LinkFlowControl = adapter->LinkSettings.AutoNegAdvertisedFlowControl;
  // The media slot's answer, as a caller of the library would see it.
  state->MediaType = HwlGetMediaType(adapter);
  HwlDebugPrint(LAN10G_TRACE_LINK, "HwlLan10gGetLinkState: returning(%08X)\n", HWL_SUCCESS);
  HwlDebugPrint(LAN10G_TRACE_LINK, " LinkEstablished = %d\n", state->LinkEstablished);
  HwlDebugPrint(LAN10G_TRACE_LINK, " LinkSpeedDuplex = 0x%x\n", state->LinkSpeedDuplex);
  HwlDebugPrint(LAN10G_TRACE_LINK, " MediaType       = %d\n", state->MediaType);
  HwlDebugPrint(LAN10G_TRACE_LINK, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings) {
  if (settings == nullptr) return HWL_INVALID_PARAMETER;
  if (Lan10gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  *settings = adapter->LinkSettings;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t* time) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (time == nullptr) return HWL_INVALID_PARAMETER;
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t queue = context->CurrentTxQueue;
  *time = (HwlReadRegister32(adapter, PauseRegister(queue)) >> PauseShift(queue)) & 0xFFFF;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t time) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t queue = context->CurrentTxQueue;
  const std::uint32_t shift = PauseShift(queue);
  const std::uint32_t kept = HwlReadRegister32(adapter, PauseRegister(queue)) & ~(0xFFFFu << shift);
  (void)HwlWriteMacRegister32(adapter, PauseRegister(queue), kept | (time & 0xFFFF) << shift);  // not answered
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr || mask == nullptr) return HWL_INVALID_PARAMETER;
  (void)lan10g_identify_phy(hw);  // an unknown PHY leaves the MAC's speeds
  std::uint32_t speeds = 0;
  bool autoneg = false;
  // A link mode the MAC cannot tell speeds for is that failure, not an
  // adapter that runs at no speed.
  const std::int32_t status = lan10g_get_link_capabilities(hw, &speeds, &autoneg);
  *mask = status == LAN10G_SUCCESS ? speeds & kKeptSpeeds : 0;
  if (status == LAN10G_SUCCESS) return HWL_SUCCESS;
  return HwlStatus(status == LAN10G_NOT_IMPLEMENTED ? kHwlNotImplemented : kHwlCurrentPHYModeIsNotSupported);
}

bool _HwlLan10gHasLinkStateChanged(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return false;
  if ((HwlReadRegister32(adapter, kInterruptCause) & kLinkChanged) != 0) return true;
  if (!IsMultispeedFiber(hw)) return false;
  return (HwlReadRegister32(adapter, kPins) & kPinSignal) == 0 &&
         (HwlReadRegister32(adapter, kLinks) & kLinkUp) == 0;
}

HWL_STATUS _HwlLan10gReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (address == nullptr) return HWL_INVALID_PARAMETER;
  return static_cast<HWL_STATUS>(lan10g_get_mac_addr(hw, address));
}
