// The gigabit module's link state, link settings, supported speeds, pause
// time and media.
#include "gbe1_i_link.h"
#include "gbe1_context.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_baltreelan.h"
#include "lan1g_device_ids.h"

namespace {

constexpr std::uint32_t kStatus = 0x00008;
constexpr std::uint32_t kStatusLinkUp = 0x2;
constexpr std::uint32_t kInterruptCause = 0x000C0;
constexpr std::uint32_t kInterruptLinkChange = 0x4;
constexpr std::uint32_t kReceiveControl = 0x00100;
constexpr std::uint32_t kFlowControlTimer = 0x00170;

constexpr std::uint32_t kLinkFlagsMask = 0xFF000000;  // any of InitFlags bits 24-31: the link is checked
constexpr std::uint32_t kK1PhyRegister = 0x6053;
constexpr std::uint16_t kK1PhyValue = 0x100;
constexpr std::uint32_t kInterconnectLoopback = 3;

constexpr std::uint32_t kNone = 0xFFFF;
constexpr std::uint32_t k10Half = 0x1;
constexpr std::uint32_t k10Full = 0x2;
constexpr std::uint32_t k100Half = 0x4;
constexpr std::uint32_t k100Full = 0x8;
constexpr std::uint32_t k1000Half = 0x10;
constexpr std::uint32_t k1000Full = 0x20;
constexpr std::uint32_t kCopperModes = 0x2F;  // every copper mode but 1000 half
constexpr std::uint32_t k2500 = 0x1000;

// HwlGetMediaType's codes.
constexpr std::uint32_t kMediaCopper = 0;
constexpr std::uint32_t kMediaFiber = 1;
constexpr std::uint32_t kMediaSerdes = 3;

struct SpeedRow {
  std::uint16_t speed;
  std::uint16_t duplex;
  std::uint32_t mask;
};
constexpr SpeedRow kSpeeds[] = {
    {.speed = 1000, .duplex = 2, .mask = k1000Full}, {.speed = 100, .duplex = 2, .mask = k100Full},
    {.speed = 10, .duplex = 2, .mask = k10Full},     {.speed = 1000, .duplex = 1, .mask = k1000Half},
    {.speed = 100, .duplex = 1, .mask = k100Half},   {.speed = 10, .duplex = 1, .mask = k10Half},
};

// The supported mask of the two wexley parts that answer by their ID.
struct IdSpeeds {
  std::uint16_t device_id;
  std::uint32_t mask;
};
constexpr IdSpeeds kIdSpeeds[] = {
    {.device_id = LAN1G_DEV_ID_WEXLEY_MASK_20, .mask = k1000Full},
    {.device_id = LAN1G_DEV_ID_WEXLEY_MASK_1000, .mask = k2500},
};

std::uint32_t SpeedMask(std::uint16_t speed, std::uint16_t duplex) {
  for (const SpeedRow& row : kSpeeds) {
    if (row.speed == speed && row.duplex == duplex) return row.mask;
  }
  return kNone;
}

std::uint32_t SupportedMask(HwlAdapter* adapter) {
  std::uint32_t mask = 0;
  (void)HwlGbe1GetSupportedSpeedDuplex(adapter, &mask);  // answers 0 for an open adapter
  return mask;
}

// The chipset family's K1 off after a link check; the PHY is held for it.
void DisableK1(lan1g_hw* hw) {
  HwlDebugPrint(GBE1_TRACE_LINK, "Strell disabling K1\n");
  if (hw->phy.ops.acquire != nullptr && hw->phy.ops.acquire(hw) != LAN1G_SUCCESS) return;
  if (hw->phy.type == lan1g_phy_kestow && hw->phy.ops.write_reg_locked != nullptr) {
    (void)hw->phy.ops.write_reg_locked(hw, kK1PhyRegister, kK1PhyValue);  // K1 goes off whatever it answers
  }
  (void)lan1g_configure_k1_baltreelan(hw, false);  // the link state does not depend on it
  if (hw->phy.ops.release != nullptr) hw->phy.ops.release(hw);
}

void CopperLink(HwlAdapter* adapter, HwlLinkState* state) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  std::uint16_t value = 0;
  // The link bit latches low: the second read is the present state. A
  // failed read counts as no link.
  if (HwlReadPhyRegister16(adapter, 1, &value) != HWL_SUCCESS) value = 0;
  if (HwlReadPhyRegister16(adapter, 1, &value) != HWL_SUCCESS) value = 0;
  state->LinkEstablished = (value & 0x4) != 0 ? 1 : 0;
  state->LinkSpeedDuplex = kNone;
  HwlDebugPrint(GBE1_TRACE_LINK, "Loopback mode %d\n", static_cast<int>(state->LoopbackMode));
  if (state->LinkEstablished == 0 && state->LoopbackMode == 0) return;

  const bool lock_loss = Gbe1MacCode(adapter) == GBE1_CODE_BALTREELAN;
  const bool noted = lock_loss && lan1g_get_pvln_lock_loss_workaround_baltreelan(hw);
  if (lock_loss && state->LoopbackMode != 0) {
    HwlDebugPrint(GBE1_TRACE_LINK, "Disable pvln lock loss for loopback mode %d\n",
                  static_cast<int>(state->LoopbackMode));
    lan1g_set_pvln_lock_loss_workaround_baltreelan(hw, true);
  }
  std::uint16_t speed = 0;
  std::uint16_t duplex = 0;
  if (lan1g_get_speed_and_duplex(hw, &speed, &duplex) == LAN1G_SUCCESS) {
    state->LinkSpeedDuplex = SpeedMask(speed, duplex);
  }
  // The workaround flag is the shared code's: it gets back what it was.
  if (lock_loss && state->LoopbackMode != 0) lan1g_set_pvln_lock_loss_workaround_baltreelan(hw, noted);
}

}  // namespace

HWL_STATUS HwlGbe1GetLinkState(HwlAdapter* adapter, HwlLinkState* state) {
  if (state == nullptr) return 1;
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan1g_hw* hw = Gbe1Hw(adapter);
  hw->mac.get_link_status = HwlHasLinkStateChanged(adapter);
  if (hw->mac.get_link_status && (adapter->InitFlags & kLinkFlagsMask) != 0) {
    (void)lan1g_check_for_link(hw);  // the state below is read afresh whatever it answers
    if (Gbe1MacCode(adapter) == GBE1_CODE_STRELLLAN) DisableK1(hw);
  }

  const std::uint32_t media = HwlGetMediaType(adapter);
  (void)_HwlGbe1GetLoopbackMode(adapter, &state->LoopbackMode, media);  // always 0
  switch (hw->phy.media_type) {
    case lan1g_media_type_copper:
      CopperLink(adapter, state);
      break;
    case lan1g_media_type_internal_serdes:
      hw->mac.serdes_has_link = false;
      (void)lan1g_check_for_link(hw);  // its answer is serdes_has_link
      state->LinkEstablished = hw->mac.serdes_has_link ? 1 : 0;
      state->LinkSpeedDuplex = (SupportedMask(adapter) & k1000Full) != 0 ? k1000Full : k100Full;
      break;
    default: {
      std::uint32_t status = 0;
      if (HwlReadMacRegister32(adapter, kStatus, &status) != HWL_SUCCESS) status = 0;
      const bool up = (status & kStatusLinkUp) != 0;
      state->LinkEstablished = up ? 1 : 0;
      state->LinkSpeedDuplex = up ? k1000Full : kNone;
      break;
    }
  }
  state->MediaPresent = state->LinkEstablished;
  state->LinkFlowControl = static_cast<std::uint32_t>(hw->fc.current_mode);
  state->MediaType = media;

  const HWL_STATUS status = HWL_SUCCESS;
  HwlDebugPrint(GBE1_TRACE_LINK, "HwlGbe1GetLinkState: returning(%08X)\n", status);
  HwlDebugPrint(GBE1_TRACE_LINK, " LinkEstablished = %d\n", state->LinkEstablished);
  HwlDebugPrint(GBE1_TRACE_LINK, " LinkSpeedDuplex = 0x%x\n", state->LinkSpeedDuplex);
  HwlDebugPrint(GBE1_TRACE_LINK, " MediaType       = %d\n", static_cast<int>(state->MediaType));
  HwlDebugPrint(GBE1_TRACE_LINK, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
  return status;
}

HWL_STATUS _HwlGbe1GetLoopbackMode(HwlAdapter* adapter, std::uint32_t* mode, std::uint32_t media) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  std::uint32_t found = 0;
  if (Gbe1IsChipset(code) && hw->phy.type != lan1g_phy_vexa) {
    std::uint16_t value = 0;
    if (lan1g_read_pvln_reg_api(hw, kInterconnectLoopback, &value) == LAN1G_SUCCESS) {
      switch (value & 0x3000) {
        case 0x1000:
        case 0x3000:
          found = 1;
          break;
        case 0x2000:
          found = 2;
          break;
        default:
          break;
      }
    }
  } else {
    std::uint32_t control = 0;
    if (HwlReadMacRegister32(adapter, kReceiveControl, &control) != HWL_SUCCESS) control = 0;
    switch (control & 0xC0) {
      case 0x40:
        found = 1;
        break;
      case 0xC0:
        found = 3;
        break;
      default:
        break;
    }
    if (found == 0 && (media == kMediaCopper || code >= GBE1_CODE_FENLOW)) {
      std::uint16_t phy_control = 0;
      if (HwlReadPhyRegister16(adapter, 0, &phy_control) == HWL_SUCCESS && (phy_control & 0x4000) != 0) found = 2;
    }
  }
  if (found == 0 || found == kNone) found = Gbe1Context(adapter)->loopback_mode;
  *mode = found;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (settings == nullptr) return 1;
  *settings = adapter->LinkSettings;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (mask == nullptr) return 1;
  const lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  bool sgmii = false;
  std::uint8_t sfp_flags = 0;
  if (Gbe1IsLaterServer(code)) {
    sgmii = hw->chip_spec.pellam.sgmii_active;
    sfp_flags = hw->chip_spec.pellam.sfp_eth_flags;
  }
  std::uint32_t supported = k1000Full;
  if (hw->phy.media_type == lan1g_media_type_copper || sgmii) {
    supported = (sfp_flags & 0x20) != 0 ? k100Full : kCopperModes;
  }
  if (hw->phy.type == lan1g_phy_vexa) supported &= ~k1000Full;
  if (code == GBE1_CODE_WEXLEY && adapter->VendorId == LAN1G_VENDOR_ID) {
    for (const IdSpeeds& row : kIdSpeeds) {
      if (row.device_id == adapter->DeviceId) supported = row.mask;
    }
  }
  *mask = supported;
  return HWL_SUCCESS;
}

bool HwlGbe1HasLinkStateChanged(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return false;
  std::uint32_t cause = 0;
  if (HwlReadMacRegister32(adapter, kInterruptCause, &cause) != HWL_SUCCESS) return false;
  return (cause & kInterruptLinkChange) != 0;
}

HWL_STATUS HwlGbe1GetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  return HwlReadMacRegister32(adapter, kFlowControlTimer, value);
}

HWL_STATUS HwlGbe1SetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // The shared code programs it at its next link set-up.
  Gbe1Hw(adapter)->fc.pause_time = static_cast<std::uint16_t>(value);
  return HWL_SUCCESS;
}

std::uint32_t HwlGbe1GetMediaType(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return kNone;
  switch (Gbe1Hw(adapter)->phy.media_type) {
    case lan1g_media_type_copper:
      return kMediaCopper;
    case lan1g_media_type_fiber:
      return kMediaFiber;
    case lan1g_media_type_internal_serdes:
      return kMediaSerdes;
    default:
      return kNone;
  }
}

std::uint32_t HwlGbe1GetSfpModuleType(HwlAdapter* adapter) {
  constexpr std::uint32_t kCopperCable = 0;
  constexpr std::uint32_t kOptical = 1;
  constexpr std::uint32_t kNoModule = 2;
  constexpr std::uint32_t kOther = 3;
  if (adapter == nullptr || adapter->ModuleContext == nullptr) return kNoModule;
  const lan1g_hw* hw = Gbe1Hw(adapter);
  // Only the server family keeps the module-present flag; elsewhere those
  // bytes of the chip-specific part belong to another family.
  if (Gbe1Generation(Gbe1MacCode(adapter)) < 3 || !hw->chip_spec.pellam.sfp_module_present) return kNoModule;
  switch (hw->phy.media_type) {
    case lan1g_media_type_copper:
      return kCopperCable;
    case lan1g_media_type_fiber:
    case lan1g_media_type_internal_serdes:
      return kOptical;
    default:
      return kOther;
  }
}

void _HwlGbe1SetDefaultLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings) {
  settings->Size = sizeof(HwlLinkSettings);
  settings->AutoNegEnabled = 1;
  settings->AutoNegAdvertisedFlowControl = 0;
  settings->LoopbackMode = kNone;
  settings->Last = 0;
  if (Gbe1Hw(adapter)->phy.media_type == lan1g_media_type_copper) {
    settings->AutoNegAdvertisedSpeedDuplex = kCopperModes;
    settings->ForcedSpeedDuplex = kNone;
    return;
  }
  const std::uint32_t speed = (SupportedMask(adapter) & k1000Full) != 0 ? k1000Full : k100Full;
  settings->AutoNegAdvertisedSpeedDuplex = speed;
  settings->ForcedSpeedDuplex = speed;
}

void _HwlGbe1ApplyLinkSettings(const HwlLinkSettings* settings, lan1g_hw* hw) {
  hw->mac.autoneg = settings->AutoNegEnabled != 0;
  hw->phy.autoneg_advertised = static_cast<std::uint16_t>(settings->AutoNegAdvertisedSpeedDuplex);
  hw->fc.current_mode = static_cast<lan1g_fc_mode>(settings->AutoNegAdvertisedFlowControl);
  hw->mac.forced_speed_duplex = static_cast<std::uint8_t>(settings->ForcedSpeedDuplex);
  hw->phy.autoneg_wait_to_complete = settings->Last != 0;
}

void _HwlGbe1GetLinkSettingsFromSharedCode(const lan1g_hw* hw, HwlLinkSettings* settings) {
  settings->Size = sizeof(HwlLinkSettings);
  settings->AutoNegEnabled = hw->mac.autoneg ? 1 : 0;
  settings->AutoNegAdvertisedSpeedDuplex = hw->phy.autoneg_advertised;
  settings->AutoNegAdvertisedFlowControl = static_cast<std::uint32_t>(hw->fc.current_mode);
  settings->ForcedSpeedDuplex = hw->mac.forced_speed_duplex;
  settings->Last = hw->phy.autoneg_wait_to_complete ? 1 : 0;
}
