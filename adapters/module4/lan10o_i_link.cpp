// Link state, settings, link reset and loopback. A port without an external
// PHY reports its link from the port status registers; an external PHY's
// registers are read through the PHY slots. The last-seen link and the PHY
// loopback flag belong to each adapter: two functions of a board are opened
// side by side.
#include "lan10o_i_link.h"

#include <cstring>

#include "hwl_status.h"
#include "lan10o_i_lifecycle.h"
#include "lan10o_i_registers.h"

namespace {

constexpr std::uint32_t kLinkSpeed10G = 0x80;
constexpr std::uint32_t kPhyLoopbackBit = 1u << 14;
constexpr std::uint32_t kPhyControlRegister = 0xC000;
constexpr std::uint32_t kPhyControlDevice = 4;

bool ValidHandle(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

std::uint32_t FunctionDevice(const Lan10oContext* context, std::uint32_t device) {
  return 32u * context->function + device;
}

// Link up on an external PHY; the speed goes to `speed` when asked.
bool ExternalLinkUp(HwlAdapter* adapter, std::uint32_t* speed) {
  const Lan10oContext* context = Lan10oCtx(adapter);
  std::uint16_t value = 0;
  (void)HwlReadPhyRegister16Ex(adapter, FunctionDevice(context, 3), 0xD7FD, &value);  // unread: no link
  if (value != 0x0070) return false;
  value = 0;
  (void)HwlReadPhyRegister16Ex(adapter, FunctionDevice(context, 3), 0x21, &value);
  if ((value & 0x8000) == 0) return false;
  if (speed != nullptr) {
    value = 0;
    (void)HwlReadPhyRegister16Ex(adapter, FunctionDevice(context, 7), 0x30, &value);
    *speed = value == 0x19 || value == 0x09 ? kLinkSpeed10G : value == 0x03 ? 0x20 : 0;
  }
  return true;
}

bool PortLinkUp(HwlAdapter* adapter) {
  const Lan10oContext* context = Lan10oCtx(adapter);
  const std::uint32_t offset = context->function == 1 ? LAN10O_PORT_STRIDE : 0;
  if ((_HwlLan10oReadIndirect(adapter, LAN10O_IR_PORT_LINK + offset) & LAN10O_LINK_LANES) != LAN10O_LINK_LANES) {
    return false;
  }
  const std::uint32_t status = _HwlLan10oReadIndirect(adapter, LAN10O_IR_PORT_STATUS + offset);
  return (status & LAN10O_PORT_STATUS_UP) == LAN10O_PORT_STATUS_UP;
}

// A control word that could not be read is not written back: its other bits
// are unknown. Either failure is the caller's answer.
HWL_STATUS SetPhyLoopbackBit(HwlAdapter* adapter, bool on) {
  std::uint16_t value = 0;
  const HWL_STATUS read = HwlReadPhyRegister16Ex(adapter, kPhyControlDevice, kPhyControlRegister, &value);
  if (read != HWL_SUCCESS) return read;
  if (!on && (value & kPhyLoopbackBit) == 0) return HWL_SUCCESS;
  const std::uint16_t wanted = static_cast<std::uint16_t>(on ? value | kPhyLoopbackBit : value & ~kPhyLoopbackBit);
  const HWL_STATUS written = HwlWritePhyRegister16Ex(adapter, kPhyControlDevice, kPhyControlRegister, wanted);
  if (written != HWL_SUCCESS) return written;
  HwlDelayMilliseconds(10);
  return HWL_SUCCESS;
}

// The PHY of type 9 needs a reset to enter or leave its loopback. A PHY that
// did not come back keeps its reset owed (the next reset tries again) and its
// failure is the answer.
HWL_STATUS ResetForPhyLoopback(HwlAdapter* adapter, bool engage) {
  Lan10oContext* context = Lan10oCtx(adapter);
  context->phy.loopback_engaged = engage ? 1 : 0;
  context->phy.reset_requested = 1;
  const HWL_STATUS reset = _HwlLan10oResetAdapter(adapter);
  context->phy_loopback_flag = engage ? 1 : 0;
  HwlDelayMilliseconds(10);
  return reset;
}

HWL_STATUS FirstFailure(HWL_STATUS first, HWL_STATUS next) { return first != HWL_SUCCESS ? first : next; }

}  // namespace

std::uint32_t _HwlLan10oGetMediaType(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return 0xFFFF;
  const std::uint32_t type = Lan10oCtx(adapter)->phy.type;
  if (type == 1) return 3;
  return type == 4 || type == 8 ? 1 : 0xFFFF;
}

std::uint32_t _HwlLan10oGetLoopbackMode(HwlAdapter* adapter) {
  Lan10oContext* context = Lan10oCtx(adapter);
  if (context->phy.external != 0) {
    std::uint16_t value = 0;
    (void)HwlReadPhyRegister16Ex(adapter, kPhyControlDevice, kPhyControlRegister, &value);
    return (value & kPhyLoopbackBit) != 0 ? 2 : 0;
  }
  return context->phy.type == 1 && context->loopback_mode == 4 ? 4 : 0;
}

HWL_STATUS _HwlLan10oGetLinkState(HwlAdapter* adapter, HwlLinkState* state) {
  if (!ValidHandle(adapter) || state == nullptr) return 1;
  Lan10oContext* context = Lan10oCtx(adapter);
  state->LoopbackMode = _HwlLan10oGetLoopbackMode(adapter);
  bool up = false;
  std::uint32_t speed = 0;
  if (context->phy.external != 0) {
    up = ExternalLinkUp(adapter, &speed);
    if (up && (_HwlLan10oReadIndirect(adapter, Lan10oPortRegister(context, LAN10O_IR_PORT_MODE)) & 0x8000) != 0) {
      const std::uint32_t bits = context->function == 1 ? 0x2D : 0x1D;
      _HwlLan10oWrite32(adapter, LAN10O_PORT_CONTROL, _HwlLan10oRead32(adapter, LAN10O_PORT_CONTROL) | bits);
      HwlDelayMilliseconds(500);
    }
  } else {
    up = PortLinkUp(adapter);
    speed = kLinkSpeed10G;
  }
  if (!up) {
    state->LinkEstablished = 0;
    state->MediaPresent = 0;
    state->LinkSpeedDuplex = 0;
    return HWL_SUCCESS;
  }
  state->LinkEstablished = 1;
  state->MediaPresent = 1;
  state->LinkSpeedDuplex = speed;
  state->MediaType = _HwlLan10oGetMediaType(adapter);
  return HWL_SUCCESS;
}

bool _HwlLan10oHasLinkStateChanged(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return false;
  Lan10oContext* context = Lan10oCtx(adapter);
  const std::uint8_t up = (context->phy.external != 0 ? ExternalLinkUp(adapter, nullptr) : PortLinkUp(adapter)) ? 1 : 0;
  if (up == context->last_link_up) return false;
  context->last_link_up = up;
  return true;
}

HWL_STATUS _HwlLan10oGetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask) {
  if (!ValidHandle(adapter) || mask == nullptr) return 1;
  const std::uint32_t type = Lan10oCtx(adapter)->phy.type;
  *mask = type == 1 || (type >= 4 && type <= 9) ? kLinkSpeed10G : 0;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oGetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings) {
  if (!ValidHandle(adapter) || settings == nullptr) return 1;
  std::memcpy(settings, &adapter->LinkSettings, sizeof(HwlLinkSettings));
  return HWL_SUCCESS;
}

void _HwlLan10oSetDefaultLinkSettings(HwlAdapter* adapter) {
  HwlLinkSettings& settings = adapter->LinkSettings;
  std::memset(&settings, 0, sizeof(settings));
  settings.Size = sizeof(HwlLinkSettings);
  settings.AutoNegEnabled = 1;
  std::uint32_t supported = 0;
  (void)HwlGetSupportedSpeedDuplex(adapter, &supported);  // 0 for a valid handle
  settings.AutoNegAdvertisedSpeedDuplex = supported;
  settings.AutoNegAdvertisedFlowControl = 0;
  settings.ForcedSpeedDuplex = 0xFFFF;
  settings.LoopbackMode = 0;
}

HWL_STATUS _HwlLan10oSetLoopbackMode(HwlAdapter* adapter, HwlLinkSettings* settings) {
  Lan10oContext* context = Lan10oCtx(adapter);
  HWL_STATUS result = HWL_SUCCESS;
  const bool pushed = HwlPushDebugMask(LAN10O_TRACE_LOOPBACK) == HWL_SUCCESS;
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oSetLoopbackMode.\n");
  const bool external = context->phy.external != 0;
  switch (settings->LoopbackMode) {
    case 0:
      HwlDebugPrint(LAN10O_TRACE, "Ensuring loopback mode is not set.\n");
      if (external) {
        if (context->phy.type == 9 && context->phy_loopback_flag != 0) result = ResetForPhyLoopback(adapter, false);
        result = FirstFailure(result, SetPhyLoopbackBit(adapter, false));
      }
      context->loopback_mode = 0;
      break;
    case 2:
    case 3:
      HwlDebugPrint(LAN10O_TRACE, "Setting PHY loopback mode.\n");
      if (external) {
        if (context->phy.type == 9) {
          context->phy.loopback_engaged = 1;
          if (context->phy_loopback_flag == 0) result = ResetForPhyLoopback(adapter, true);
        }
        result = FirstFailure(result, SetPhyLoopbackBit(adapter, true));
        context->loopback_mode = 2;
      }
      break;
    case 4:
      if (context->phy.type == 1) {
        context->loopback_mode = 4;
        break;
      }
      [[fallthrough]];
    default:
      HwlDebugPrint(LAN10O_TRACE, "Invalid Loopback Mode %x specified - not setting loopback.\n",
                    settings->LoopbackMode);
      context->loopback_mode = 0;
      settings->LoopbackMode = 0;
      break;
  }
  if (pushed) (void)HwlPopDebugMask();
  return result;
}

HWL_STATUS HwlLan10oResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state) {
  HwlDebugPrint(LAN10O_TRACE, "Entering HwlLan10oResetLink ....\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlLinkSettings current{};
  if (settings != nullptr) {
    std::memcpy(&adapter->LinkSettings, settings, sizeof(HwlLinkSettings));
    HwlDebugPrint(LAN10O_TRACE, "HwlLan10oResetLink - New specified settings:\n");
    HwlDebugPrint(LAN10O_TRACE, " AutoNegEnabled               = %d\n", settings->AutoNegEnabled);
    HwlDebugPrint(LAN10O_TRACE, " AutoNegAdvertisedFlowControl = 0x%X\n", settings->AutoNegAdvertisedFlowControl);
    HwlDebugPrint(LAN10O_TRACE, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", settings->AutoNegAdvertisedSpeedDuplex);
    HwlDebugPrint(LAN10O_TRACE, " ForcedSpeedDuplex            = 0x%X\n", settings->ForcedSpeedDuplex);
    HwlDebugPrint(LAN10O_TRACE, " LoopbackMode                 = 0x%X\n", settings->LoopbackMode);
  } else {
    (void)HwlGetLinkSettings(adapter, &current);  // 0 for a valid handle
    settings = &current;
  }
  HWL_STATUS result = HWL_SUCCESS;
  if (settings->LoopbackMode == 0) {
    HwlDebugPrint(LAN10O_TRACE, "HWL_LOOPBACK_MODE_NONE is set\n");
    std::uint32_t supported = 0;
    (void)HwlGetSupportedSpeedDuplex(adapter, &supported);  // 0 for a valid handle
    if (settings->AutoNegEnabled == 1) {
      HwlDebugPrint(LAN10O_TRACE, "Autoneg link reset\n");
      result = (settings->AutoNegAdvertisedSpeedDuplex & ~supported) == 0 ? HWL_SUCCESS : 1;
    } else if ((settings->ForcedSpeedDuplex & ~supported) == 0) {
      HwlDebugPrint(LAN10O_TRACE, "Forced link reset\n");
    } else {
      HwlDebugPrint(LAN10O_TRACE, "Forcing an unsupported speed\n");
      result = 1;
    }
  }
  std::memcpy(&adapter->LinkSettings, settings, sizeof(HwlLinkSettings));
  // A loopback that could not be set or taken away is a failed reset too.
  result = FirstFailure(result, _HwlLan10oSetLoopbackMode(adapter, settings));
  if (state != nullptr) (void)HwlGetLinkState(adapter, state);  // 0 for a valid handle
  HwlDelayMilliseconds(10);
  return result;
}
