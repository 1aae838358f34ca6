// The gigabit module's link reset and its loopback modes: none, MAC,
// PHY (the scripts are in gbe1_i_phy_loopback.cpp), transceiver, external
// and mPHY.
#include "gbe1_i_loopback.h"
#include "gbe1_context.h"
#include "gbe1_i_link.h"
#include "gbe1_i_paged_phy.h"
#include "gbe1_i_phy_loopback.h"
#include "gbe1_i_registers.h"
#include "gbe1_i_rx_filters.h"
#include "gbe1_register_access.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_baltreelan.h"
#include "lan1g_device_ids.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kTrace = 0x1000;
constexpr HWL_DEBUG_MASK kEntryTrace = 0x11000;
constexpr HWL_DEBUG_MASK kExternalTrace = 0x101000;
constexpr HWL_DEBUG_MASK kScriptTrace = 0x4;

constexpr std::uint32_t kControl = 0x0000;
constexpr std::uint32_t kStatus = 0x0008;
constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kMdiControl = 0x0020;
constexpr std::uint32_t kTransceiverControl = 0x0024;
constexpr std::uint32_t kQrlControl = 0x0034;
constexpr std::uint32_t kReceiveControl = 0x0100;
constexpr std::uint32_t kTransmitConfiguration = 0x0178;
constexpr std::uint32_t kPcsConfiguration = 0x4200;
constexpr std::uint32_t kPcsLinkControl = 0x4208;
constexpr std::uint32_t kPcsLinkStatus = 0x420C;

constexpr std::uint32_t kLoopbackNone = 0;
constexpr std::uint32_t kLoopbackMac = 1;
constexpr std::uint32_t kLoopbackPhy = 2;
constexpr std::uint32_t kLoopbackTransceiver = 3;
constexpr std::uint32_t kLoopbackExternal = 4;
constexpr std::uint32_t kLoopbackMphy = 6;
constexpr std::uint32_t kLinkSetupWanted = 0xFFFF;

constexpr std::uint32_t k10Full = 0x0002;
constexpr std::uint32_t k100Full = 0x0008;
constexpr std::uint32_t k1000Full = 0x0020;
constexpr std::uint32_t kMax = 0x8000;

constexpr std::uint32_t kMediaCopper = 0;
constexpr std::uint32_t kReceiveLoopbackField = 0xFFFFFF3F;

// Extra trace categories for a stretch, when the area's category is on.
class ExtraTrace {
 public:
  ExtraTrace(HWL_DEBUG_MASK trigger, HWL_DEBUG_MASK extra) : trigger_(trigger) {
    (void)HwlPushDebugMaskIf(trigger, extra, &level_, 1);  // a full stack only loses the extra traces
  }
  ~ExtraTrace() { (void)HwlPopDebugMaskIf(trigger_, level_); }  // the mask it gives back is not needed
  ExtraTrace(const ExtraTrace&) = delete;
  ExtraTrace& operator=(const ExtraTrace&) = delete;

 private:
  HWL_DEBUG_MASK trigger_;
  std::uint32_t level_ = 0;
};

bool IsFpga(const lan1g_hw* hw) { return hw->mac.fpga_platform; }

// The chipset family's K1 goes off with the PHY held, as everywhere else the
// shared code configures it.
void DisableK1(lan1g_hw* hw) {
  if (hw->phy.ops.acquire != nullptr && hw->phy.ops.acquire(hw) != LAN1G_SUCCESS) return;
  (void)lan1g_configure_k1_baltreelan(hw, false);  // the link state read afterwards tells
  if (hw->phy.ops.release != nullptr) hw->phy.ops.release(hw);
}

bool ClearLoopback(HwlAdapter* adapter, std::uint32_t media) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  HwlDebugPrint(kTrace, "Ensuring loopback mode is not set.\n");
  context->loopback_mode = kLoopbackNone;
  ModifyMac(adapter, kReceiveControl, kReceiveLoopbackField, 0);
  if (media == kMediaCopper) {
    const std::uint16_t control = ReadPhy(adapter, 0);
    if ((control & 0x4000) != 0) {
      WritePhy(adapter, 0, static_cast<std::uint16_t>(control & ~0x4000));
      HwlDebugPrint(kTrace, "Resetting PHY via shared code\n");
      (void)lan1g_phy_hw_reset(Gbe1Hw(adapter));  // the link set-up that follows runs either way
    }
  } else {
    if (code == GBE1_CODE_DUNVICK || Gbe1Generation(code) >= 3) WriteMac(adapter, kTransceiverControl, 0x400);
    if (code == GBE1_CODE_PRATTONLAN && context->saved_registers != nullptr) {
      HwlDebugPrint(kTrace, "Writing 0x%08x to CTRL_EXT\n", context->saved_registers[0]);
      WriteMac(adapter, kExtendedControl, context->saved_registers[0]);
    }
  }
  // Until the interconnect is as the scripts found it, it loops frames at the MAC.
  _HwlGbe1RestoreInterconnectAfterLoopback(adapter);
  context->loopback_mode = kLoopbackNone;
  return true;
}

struct PhyLoopbackSpeed {
  std::uint32_t forced;  // ForcedSpeedDuplex
  std::uint16_t speed;
  const char* trace;
};
constexpr PhyLoopbackSpeed kPhyLoopbackSpeeds[] = {
    {.forced = k10Full, .speed = 10, .trace = "Setting PHY loopback mode at 10mbit.\n"},
    {.forced = k100Full, .speed = 100, .trace = "Setting PHY loopback mode at 100mbit.\n"},
};
constexpr PhyLoopbackSpeed kPhyLoopbackDefault = {.forced = 0, .speed = 1000, .trace = "Setting PHY loopback mode at 1gb.\n"};

bool ApplyPhyLoopback(HwlAdapter* adapter, HwlLinkSettings* settings) {
  const lan1g_hw* hw = Gbe1Hw(adapter);
  if (IsFpga(hw) && adapter->DeviceId != LAN1G_DEV_ID_MOLDANE_FPGA) {
    // The validation boards have no PHY to loop: a plug does it.
    settings->ForcedSpeedDuplex = adapter->DeviceId == LAN1G_DEV_ID_YARROW_FPGA ? k100Full : k10Full;
    settings->AutoNegEnabled = 0;
    settings->LoopbackMode = kLoopbackExternal;
    return _HwlGbe1SetExternalLoopback(adapter, settings);
  }
  PhyLoopbackSpeed chosen = kPhyLoopbackDefault;
  for (const PhyLoopbackSpeed& row : kPhyLoopbackSpeeds) {
    if (row.forced == settings->ForcedSpeedDuplex) chosen = row;
  }
  HwlDebugPrint(kTrace, "%s", chosen.trace);
  return lan1g_set_phy_loopback(adapter, chosen.speed);
}

bool ApplyMphyLoopback(HwlAdapter* adapter) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  HwlDebugPrint(kTrace, "Setting mPHY loopback mode.\n");
  ModifyMac(adapter, kControl, 0xFFFFFCFF, 0x1A41);
  ModifyMac(adapter, kPcsLinkControl, 0xFFFEFFFF, 0x39);
  if (HwlGbe1SetMphyGbeModeC(adapter) == HWL_SUCCESS) {
    context->loopback_mode = kLoopbackMphy;
    return true;
  }
  context->loopback_mode = kLoopbackNone;
  return false;
}

bool ApplyMode(HwlAdapter* adapter, HwlLinkSettings* settings, std::uint32_t media) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  switch (settings->LoopbackMode) {
    case kLoopbackNone: return ClearLoopback(adapter, media);
    case kLoopbackMac:
      HwlDebugPrint(kTrace, "Setting MAC loopback mode.\n");
      return _HwlGbe1SetMacLoopback(adapter);
    case kLoopbackPhy: return ApplyPhyLoopback(adapter, settings);
    case kLoopbackTransceiver:
      HwlDebugPrint(kTrace, "Setting transceiver loopback mode.\n");
      if (code >= GBE1_CODE_COBBET && code <= GBE1_CODE_FENLOW) {
        // These loop at the PHY: the caller learns which mode it got.
        settings->LoopbackMode = kLoopbackPhy;
        return ApplyMode(adapter, settings, media);
      }
      return media != kMediaCopper && _HwlGbe1SetSerdesLoopback(adapter);
    case kLoopbackExternal: return _HwlGbe1SetExternalLoopback(adapter, settings);
    case kLoopbackMphy: return ApplyMphyLoopback(adapter);
    default:
      HwlDebugPrint(kTrace, "Invalid Loopback Mode %x specified - not setting loopback.\n", settings->LoopbackMode);
      Gbe1Context(adapter)->loopback_mode = kLoopbackNone;
      settings->LoopbackMode = kLoopbackNone;
      return false;
  }
}

void SetupLink(HwlAdapter* adapter, HWL_STATUS* result) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  std::int32_t status = 0;
  {
    ExtraTrace shared(kTrace, GBE1_TRACE_SHARED);
    status = lan1g_setup_link(hw);
  }
  if (status != LAN1G_SUCCESS) {
    HwlDebugPrint(kTrace, "lan1g_setup_link failed\n");
  } else {
    *result = HWL_SUCCESS;
    HwlDebugPrint(kTrace, "lan1g_setup_link success\n");
  }
  if (code == GBE1_CODE_STRELLLAN) {
    HwlDebugPrint(kTrace, "Reset Link: Strell disabling K1\n");
    DisableK1(hw);
  }
  if (code == GBE1_CODE_PELLAM || code == GBE1_CODE_CALBRIN) {
    HwlDebugPrint(kTrace, "Reset Link: Disabling SmartSpeed functionality.\n");
    WritePhy(adapter, 16, static_cast<std::uint16_t>(ReadPhy(adapter, 16) & 0xFF7F));
  }
}

void TraceSettings(const HwlLinkSettings* settings) {
  HwlDebugPrint(kTrace, "HwlGbe1ResetLink - New specified settings:\n");
  HwlDebugPrint(kTrace, " AutoNegEnabled               = %d\n", settings->AutoNegEnabled);
  HwlDebugPrint(kTrace, " AutoNegAdvertisedFlowControl = 0x%X\n", settings->AutoNegAdvertisedFlowControl);
  HwlDebugPrint(kTrace, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", settings->AutoNegAdvertisedSpeedDuplex);
  HwlDebugPrint(kTrace, " ForcedSpeedDuplex            = 0x%X\n", settings->ForcedSpeedDuplex);
  HwlDebugPrint(kTrace, " LoopbackMode                 = 0x%X\n", settings->LoopbackMode);
}

// ---- external loopback -------------------------------------------------------------------

// A nested link reset that negotiates only `advertised`; it clears any
// loopback and becomes the adapter's stored settings.
void AutonegReset(HwlAdapter* adapter, std::uint32_t advertised) {
  HwlLinkSettings record{};
  record.Size = sizeof(record);
  record.AutoNegEnabled = 1;
  record.AutoNegAdvertisedSpeedDuplex = advertised;
  record.Last = 1;
  (void)HwlResetLink(adapter, &record, nullptr);  // no link yet is the usual answer: the plug needs time
}

// Forced 10 or 100 Mbit/s full duplex through a plug.
struct ForcedExternal {
  std::uint32_t forced;
  const char* trace;
  std::uint16_t reset_control;
  std::uint16_t control;
  std::uint32_t device_control;
};
constexpr ForcedExternal kForcedExternal[] = {
    {.forced = k10Full,
     .trace = "Using AutoNeg with only 10M FULL for external loopback\n",
     .reset_control = 0x8100,
     .control = 0x0100,
     .device_control = 0x1841},
    {.forced = k100Full,
     .trace = "Using AutoNeg with only 100M FULL for external loopback\n",
     .reset_control = 0xA100,
     .control = 0x2100,
     .device_control = 0x1941},
};

void ForceExternal(HwlAdapter* adapter, std::uint16_t reset_control, std::uint16_t control,
                   std::uint32_t device_control) {
  WritePhy(adapter, 0, reset_control);
  HwlDelayMilliseconds(10);
  WritePhy(adapter, 0, control);
  HwlDelayMilliseconds(10);
  ModifyMac(adapter, kControl, ~std::uint32_t{0x300}, device_control);
}

bool ExternalAtLowSpeed(HwlAdapter* adapter, const ForcedExternal& row) {
  const lan1g_phy_type type = Gbe1Hw(adapter)->phy.type;
  if (type == lan1g_phy_kestow || type == lan1g_phy_harbold) {
    HwlDebugPrint(kExternalTrace, "%s", row.trace);
    AutonegReset(adapter, row.forced);
    WritePaged(adapter, 0x308, 0x12, 0x0101);
    HwlDelayMilliseconds(500);
    return true;
  }
  ForceExternal(adapter, row.reset_control, row.control, row.device_control);
  return true;
}

// The raw MDI commands that set the kestow PHY's test registers.
constexpr std::uint32_t kKestowMdiCommands[] = {0x045D000B, 0x045E3C00, 0x045D0011, 0x045E7553};

void KestowExternal(HwlAdapter* adapter) {
  ModifyMac(adapter, kControl, ~std::uint32_t{0x300}, 0x1A41);
  HwlDelayMilliseconds(100);
  OrPaged(adapter, 0, 11, 0x8000);
  OrPaged(adapter, 0, 17, 1);
  for (const std::uint32_t command : kKestowMdiCommands) {
    WriteMac(adapter, kMdiControl, command);
    HwlDelayMilliseconds(100);
  }
  WritePhy(adapter, 0, 0x8140);
  HwlDelayMilliseconds(100);
  WritePaged(adapter, 0x301, 0x10, 0x21C0);
  WritePaged(adapter, 0x308, 0x10, 0x0440);
  WritePaged(adapter, 0x308, 0x12, 0x0101);
  HwlDelayMilliseconds(500);
  ModifyMac(adapter, kControl, ~std::uint32_t{0x300}, 0x1A41);
  HwlDelayMilliseconds(100);
}

// Through the 29/30 address/data pair: data OR `set`.
void OrIndirect(HwlAdapter* adapter, std::uint16_t address, std::uint16_t set) {
  WritePhy(adapter, 29, address);
  OrPhy(adapter, 30, set);
}

bool ExternalAtGigabit(HwlAdapter* adapter, std::uint32_t forced) {
  const lan1g_hw* hw = Gbe1Hw(adapter);
  const lan1g_phy_type type = hw->phy.type;
  const std::uint32_t code = Gbe1MacCode(adapter);
  const bool id_kinds = type == lan1g_phy_m88 || (type >= lan1g_phy_harbold && type <= lan1g_phy_trevant);
  if (type == lan1g_phy_quarn) {
    _HwlGbe1SetupQuarnExternalLoopback(adapter);
  } else if (type == lan1g_phy_quarn_2) {
    _HwlGbe1SetupQuarn2ExternalLoopback(adapter);
  } else if (adapter->DeviceId == LAN1G_DEV_ID_TREVANT_AUTONEG_EXTERNAL_LOOPBACK) {
    HwlDebugPrint(kExternalTrace, "Setting up 1gb external loopback\n");
    AutonegReset(adapter, k1000Full);
    HwlDelayMilliseconds(1000);
  } else if (id_kinds && Gbe1HasIntegratedNvm(code)) {
    WritePaged(adapter, 6, 18, 8);
    ModifyMac(adapter, kExtendedControl, 0xFF3FFFFF, 0);
    std::uint16_t control = ReadPaged(adapter, 0, 0);
    WritePaged(adapter, 0, 0, static_cast<std::uint16_t>(((control | 0x0100) & ~0x4000) | 0x1000));
    OrPaged(adapter, 0, 0, 0x0200);
    OrPaged(adapter, 0, 0, 0x8000);
    AutonegReset(adapter, k1000Full);
    HwlDelayMilliseconds(100);
  } else if (id_kinds) {
    AutonegReset(adapter, k1000Full);
    OrPaged(adapter, 0, 19, 0x80);
    HwlDelayMilliseconds(100);
  } else if (type == lan1g_phy_kestow) {
    KestowExternal(adapter);
  } else if (type == lan1g_phy_thessby || type == lan1g_phy_grunde || code == GBE1_CODE_RALVO) {
    HwlDebugPrint(kExternalTrace, "Setting up TARVIK 1gb external loopback\n");
    OrPaged(adapter, 6, 16, 0x20);
    AutonegReset(adapter, k1000Full);
    HwlDelayMilliseconds(1000);
  } else if (type == lan1g_phy_quarn3) {
    WritePhy(adapter, 0, 0x0140);
    WritePhy(adapter, 9, 0x1B00);
    WritePhy(adapter, 18, 0x1610);
    WritePhy(adapter, 0x1F37, 0x3F1C);
  } else if (code == GBE1_CODE_OMBREY) {
    HwlDebugPrint(kExternalTrace, "Setting up Sorrel external loopback at 1gb\n");
    WritePhy(adapter, 18, 0);
    WritePhy(adapter, 9, 0x1B00);
    OrPhy(adapter, 0, 0x8000);
    OrIndirect(adapter, 7, 8);
    OrIndirect(adapter, 0x10, 2);
    OrIndirect(adapter, 0x12, 1);
  } else if (forced == kMax) {
    HwlDebugPrint(kExternalTrace, "Warning: No script provided for this PHY so defaulting to 'max' 100mbit extlb.\n");
    ForceExternal(adapter, 0xA100, 0x2100, 0x1941);
  } else {
    HwlDebugPrint(kExternalTrace, "Error: 1gb or max external loopback specified but no PHY type programmed.\n");
    return false;
  }
  return true;
}

}  // namespace

// ---- the operations -----------------------------------------------------------------------

bool _HwlGbe1SetExternalLoopback(HwlAdapter* adapter, HwlLinkSettings* settings) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t forced = settings->ForcedSpeedDuplex;
  bool result = false;
  if (forced == k1000Full || forced == kMax) {
    result = ExternalAtGigabit(adapter, forced);
  } else {
    for (const ForcedExternal& row : kForcedExternal) {
      if (row.forced == forced) result = ExternalAtLowSpeed(adapter, row);
    }
  }
  if (code == GBE1_CODE_STRELLLAN || code == GBE1_CODE_STRELL2LAN) WritePhy(adapter, 0x6051, 0x9004);
  if (code == GBE1_CODE_WEXLEY) WritePaged(adapter, 6, 18, 8);
  if (result) Gbe1Context(adapter)->loopback_mode = kLoopbackExternal;
  return result;
}

bool _HwlGbe1SetMacLoopback(HwlAdapter* adapter) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  const bool chipset = Gbe1IsChipset(code);
  HwlDebugPrint(kTrace, "_HwlGbe1SetMacLoopback\n");
  if (Gbe1NeedsJumboWorkaround(code)) (void)HwlGbe1SetJumboFrameWorkaround(adapter, 0);  // loopback frames are short
  if (chipset) {
    HwlDebugPrint(kTrace, "Starting Pavlen loopback script.\n");
    _HwlGbe1KeepInterconnectForLoopback(adapter);
    {
      ExtraTrace script(kTrace, kScriptTrace);
      WriteInterconnect(hw, 2, 0x05CC);
      WriteInterconnect(hw, 3, 0x1000);
      WriteInterconnect(hw, 0x1F, 0x2110);
      WriteInterconnect(hw, 0x1F, IsFpga(hw) ? 0x2190 : 0x2590);
    }
    HwlDebugPrint(kTrace, "Ending Pavlen loopback script.\n");
    HwlDelayMilliseconds(500);
  }

  const std::uint32_t media = HwlGetMediaType(adapter);
  std::uint32_t control = ReadMac(adapter, kControl);
  if (media == kMediaCopper) {
    (void)ReadPhy(adapter, 1);  // the link bit latches low: the second read is the present state
    const std::uint16_t status = ReadPhy(adapter, 1);
    if ((status & 0x4) == 0 && !chipset) {
      HwlDebugPrint(kTrace, "Setting I_LOS because link is down.\n");
      control |= 0x0080;
    }
  } else if (code == GBE1_CODE_PRATTONLAN) {
    HwlDebugPrint(kTrace, "Corvan2 Fiber/SerDes MAC Loopback - clearing bits 22 & 23 of EXT CTRL\n");
    ModifyMac(adapter, kExtendedControl, 0xFF3FFFFF, 0);
  }
  if (!chipset) control &= ~std::uint32_t{0x0300};
  control |= hw->phy.type == lan1g_phy_vexa ? 0x1941 : 0x1A41;
  if (IsFpga(hw) && hw->mac.type == lan1g_tamsin) {
    HwlDebugPrint(kTrace, "FPGA detected, using 10mb speed\n");
    control &= ~std::uint32_t{0x0300};
  }
  WriteMac(adapter, kControl, control);

  if (!chipset) ModifyMac(adapter, kReceiveControl, 0xFFFFFFFF, 0x40);
  if (media != kMediaCopper && code == GBE1_CODE_PRATTONLAN) {
    HwlDebugPrint(kTrace, "Writing 0x1F0582 to QRL CTRL\n");
    WriteMac(adapter, kQrlControl, 0x1F0582);
  }
  if (code == GBE1_CODE_RALVO) {
    WritePhy(adapter, 0, 0x2140);
    WritePhy(adapter, 0, 0xA140);
  }
  if (code == GBE1_CODE_CALBRIN) WritePhy(adapter, 0, static_cast<std::uint16_t>(ReadPhy(adapter, 0) & ~0x1000));
  HwlDebugPrint(kTrace, "MAC Loop Back Set\n");
  Gbe1Context(adapter)->loopback_mode = kLoopbackMac;
  return true;
}

namespace {

// The PCS link test of the later SerDes scripts: without PCS link, ILOS and
// the PCS forced to 1000 full.
void SerdesLinkTest(HwlAdapter* adapter, std::uint32_t pcs_keep) {
  const std::uint32_t status = ReadMac(adapter, kPcsLinkStatus);
  HwlDebugPrint(kTrace, "_HwlGbe1SetSerdesLoopback: LAN1G_PCS_LSTAT reads 0x%08x\n", status);
  if ((status & 0x10) != 0) {
    HwlDebugPrint(kTrace, "_HwlGbe1SetSerdesLoopback: Link is up\n");
  } else {
    HwlDebugPrint(kTrace, "_HwlGbe1SetSerdesLoopback: Link is down\n");
    ModifyMac(adapter, kPcsLinkControl, pcs_keep, 0x3D);
    HwlDebugPrint(kTrace, "_HwlGbe1SetSerdesLoopback: setting ILOS\n");
    ModifyMac(adapter, kControl, 0xFFFFFFFF, 0x80);
  }
  HwlDebugPrint(kTrace, "_HwlGbe1SetSerdesLoopback: setting SerDes loopback mode\n");
  WriteMac(adapter, kTransceiverControl, 0x410);
  HwlDelayMilliseconds(10);
}

}  // namespace

bool _HwlGbe1SetSerdesLoopback(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  Gbe1Context(adapter)->loopback_mode = kLoopbackTransceiver;
  if (code == GBE1_CODE_DUNVICK) {
    HwlDebugPrint(kTrace, "Fiber/SerDes Wendle script running.\n");
    ModifyMac(adapter, kControl, 0xFFFFFFFF, 0x40);
    ModifyMac(adapter, kTransmitConfiguration, 0x7FFFFFFF, 0);
    if ((ReadMac(adapter, kStatus) & 0x2) == 0) ModifyMac(adapter, kControl, 0xFFFFFFFF, 0x80);
    WriteMac(adapter, kTransceiverControl, 0x410);
    HwlDelayMilliseconds(10);
  } else if (code == GBE1_CODE_CALBRIN) {
    HwlDebugPrint(kTrace, "Fiber/SerDes Brindle script running.\n");
    ModifyMac(adapter, kReceiveControl, 0xFFFFFFFF, 0xC0);
    WriteMac(adapter, kTransceiverControl, 0x410);
    ModifyMac(adapter, kControl, 0xE7FFFFF7, 0x41);
    ModifyMac(adapter, kQrlControl, ~std::uint32_t{4}, 0);
    ModifyMac(adapter, kPcsLinkControl, 0xFFFEFFFF, 0x3D);
  } else if (code == GBE1_CODE_PELLAM) {
    HwlDebugPrint(kTrace, "Fiber/SerDes Marloth script running.\n");
    ModifyMac(adapter, kControl, ~std::uint32_t{0x80}, 0);
    SerdesLinkTest(adapter, 0xFFFFFFFF);
  } else if (Gbe1IsLaterServer(code)) {
    HwlDebugPrint(kTrace, "Fiber/SerDes Yarrow script running.\n");
    ModifyMac(adapter, kControl, 0xE7FFFF7F, 0x41);
    ModifyMac(adapter, kReceiveControl, 0xFFFFFFFF, 0xC0);
    ModifyMac(adapter, kQrlControl, ~std::uint32_t{4}, 0);
    if (!Gbe1HasIntegratedNvm(code)) ModifyMac(adapter, kPcsConfiguration, 0xFFFFFFFF, 1);
    SerdesLinkTest(adapter, 0xFFFEFFFF);
  } else {
    ModifyMac(adapter, kReceiveControl, 0xFFFFFFFF, 0xC0);
  }
  return true;
}

bool _HwlGbe1ApplyLoopbackMode(HwlAdapter* adapter, HwlLinkSettings* settings) {
  ExtraTrace script(kTrace, kScriptTrace);
  const std::uint32_t media = HwlGetMediaType(adapter);
  const bool mphy_mode = Gbe1HasMphy(Gbe1MacCode(adapter)) && settings->LoopbackMode != kLoopbackMphy;
  const bool clearing = settings->LoopbackMode == kLoopbackNone;
  // The mPHY's GbE mode is a step of each mode's set-up, not a check of it.
  if (mphy_mode && !clearing) (void)HwlGbe1SetMphyGbeMode(adapter);  // a step, not a check
  const bool result = ApplyMode(adapter, settings, media);
  if (mphy_mode && clearing) (void)HwlGbe1SetMphyGbeMode(adapter);  // a step, not a check
  return result;
}

HWL_STATUS HwlGbe1ResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state) {
  auto* own_state = static_cast<HwlLinkState*>(HwlAllocateMemory(sizeof(HwlLinkState), __FILE__, __LINE__));
  auto* own_settings =
      static_cast<HwlLinkSettings*>(HwlAllocateMemory(sizeof(HwlLinkSettings), __FILE__, __LINE__));
  HWL_STATUS result = HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(kEntryTrace, "Entering HwlGbe1ResetLink ....\n");
  const auto finish = [&]() {
    if (own_state != nullptr) HwlFreeMemory(own_state, __FILE__, __LINE__);
    if (own_settings != nullptr) HwlFreeMemory(own_settings, __FILE__, __LINE__);
  };
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || own_state == nullptr || own_settings == nullptr) {
    HwlDebugPrint(kTrace, "HwlGbe1 failed because parameters were invalid\n");
    finish();
    return result;
  }

  HwlLinkSettings* used = settings;
  if (settings != nullptr) {
    _HwlGbe1ApplyLinkSettings(settings, Gbe1Hw(adapter));
    adapter->LinkSettings = *settings;
    TraceSettings(settings);
  } else {
    (void)HwlGetLinkSettings(adapter, own_settings);  // the module's own operation: it answers for an open adapter
    used = own_settings;
  }

  if (used->LoopbackMode == kLoopbackNone) {
    (void)_HwlGbe1ApplyLoopbackMode(adapter, used);  // clearing always succeeds
    used->LoopbackMode = kLinkSetupWanted;
  }
  if (used->LoopbackMode == kLinkSetupWanted) {
    SetupLink(adapter, &result);
  } else if (_HwlGbe1ApplyLoopbackMode(adapter, used)) {
    result = HWL_SUCCESS;
  }
  if (used->LoopbackMode == kLinkSetupWanted) used->LoopbackMode = kLoopbackNone;
  // The marker is the caller's request, never a mode: the stored settings do
  // not keep it either.
  if (adapter->LinkSettings.LoopbackMode == kLinkSetupWanted) adapter->LinkSettings.LoopbackMode = kLoopbackNone;

  HwlDebugPrint(kTrace, "Calling HwlGetLinkState\n");
  HwlLinkState* reported = state;
  if (reported == nullptr) {
    own_state->Size = sizeof(HwlLinkState);
    reported = own_state;
  }
  (void)HwlGbe1GetLinkState(adapter, reported);  // answers 0 for an open adapter and a record
  if (reported->LinkEstablished == 0) result = HwlStatus(kHwlAdapterHasNoLink);

  finish();
  if (Gbe1MacCode(adapter) == GBE1_CODE_WEXLEY) HwlDelayMilliseconds(100);
  return result;
}
