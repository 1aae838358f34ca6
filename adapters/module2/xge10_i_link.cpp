// The link slots. The link-state and LED slots run the shared code as on a
// running adapter (some of its routines do nothing while its adapter-stopped
// flag is set), so they lift the flag for the call and put it back.
#include "xge10_i_link.h"

#include <cstring>

#include "hwl_status.h"
#include "xge10_i_registers.h"

namespace {

constexpr HWL_DEBUG_MASK kLinkTrigger = 0x44;
constexpr HWL_DEBUG_MASK kLinkExtra = 0x1000;
constexpr std::uint32_t kSpeed10GFull = 128;
constexpr std::uint32_t kLoopbackUnchanged = 255;

bool ValidHandle(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

// The shared code's calls of a link reset run with the link trace category added.
class LinkTrace {
 public:
  LinkTrace() { (void)HwlPushDebugMaskIf(kLinkTrigger, kLinkExtra, &level_, 1); }  // a full stack only loses traces
  ~LinkTrace() { (void)HwlPopDebugMaskIf(kLinkTrigger, level_); }
  LinkTrace(const LinkTrace&) = delete;
  LinkTrace& operator=(const LinkTrace&) = delete;

 private:
  std::uint32_t level_ = ~0u;
};

// Lifts the adapter-stopped flag for the shared code's call and puts it back.
class Running {
 public:
  explicit Running(lan10x_hw& hw) : hw_(hw), stopped_(hw.adapter_stopped) { hw_.adapter_stopped = 0; }
  ~Running() { hw_.adapter_stopped = stopped_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  lan10x_hw& hw_;
  std::uint8_t stopped_;
};

std::uint32_t LoopbackFromControl(HwlAdapter* adapter) {
  return (_HwlXge10Read32(adapter, XGE10_CTRL) & XGE10_CTRL_LOOPBACK) != 0 ? 1 : 0;
}

}  // namespace

void _HwlXge10SetDefaultLinkSettings(HwlAdapter* adapter) {
  HwlLinkSettings& settings = adapter->LinkSettings;
  std::memset(&settings, 0, sizeof(settings));
  settings.Size = sizeof(HwlLinkSettings);
  settings.AutoNegEnabled = 1;
  settings.AutoNegAdvertisedSpeedDuplex = kSpeed10GFull;
  settings.AutoNegAdvertisedFlowControl = 0;
  settings.ForcedSpeedDuplex = 0xFFFF;
  settings.LoopbackMode = 0;
}

HWL_STATUS _HwlXge10SetLed(HwlAdapter* adapter, std::uint8_t on) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan10x_hw& hw = Xge10Ctx(adapter)->hw;
  const Running running(hw);
  if (on != 0) {
    lan10x_led_on(&hw);
  } else {
    lan10x_led_off(&hw);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10ReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (reg > 0xFFFF || value == nullptr) return 1;
  lan10x_hw& hw = Xge10Ctx(adapter)->hw;
  *value = lan10x_read_phy_reg(&hw, reg, 0, hw.mdio_device_type);
  return hw.mdio_timed_out != 0 ? HwlStatus(kHwlTimeoutError) : HWL_SUCCESS;
}

HWL_STATUS _HwlXge10WritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (reg > 0xFFFF) return 1;
  lan10x_hw& hw = Xge10Ctx(adapter)->hw;
  lan10x_write_phy_reg(&hw, reg, 0, hw.mdio_device_type, value);
  return hw.mdio_timed_out != 0 ? HwlStatus(kHwlTimeoutError) : HWL_SUCCESS;
}

HWL_STATUS HwlXge10GetLinkState(HwlAdapter* adapter, HwlLinkState* state) {
  if (state == nullptr) return 1;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan10x_hw& hw = Xge10Ctx(adapter)->hw;
  {
    const Running running(hw);
    lan10x_check_for_link(&hw);
    const bool up = (_HwlXge10Read32(adapter, XGE10_STATUS) & XGE10_STATUS_LINK_UP) != 0;
    state->LinkEstablished = up ? 1 : 0;
    state->LinkSpeedDuplex = up ? kSpeed10GFull : 0xFFFF;
    state->MediaPresent = state->LinkEstablished;
    state->LinkFlowControl = hw.fc_type;
    state->MediaType = 1;
    state->LoopbackMode = LoopbackFromControl(adapter);
  }
  HwlDebugPrint(XGE10_TRACE, "HwlXge10GetLinkState: returning(%08X)\n", HWL_SUCCESS);
  HwlDebugPrint(XGE10_TRACE, " LinkEstablished = %d\n", state->LinkEstablished);
  HwlDebugPrint(XGE10_TRACE, " LinkFlowControl = 0x%x\n", state->LinkFlowControl);
  HwlDebugPrint(XGE10_TRACE, " MediaPresent    = %d\n", state->MediaPresent);
  HwlDebugPrint(XGE10_TRACE, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
  return HWL_SUCCESS;
}

HWL_STATUS HwlXge10GetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings) {
  if (settings == nullptr) return 1;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const lan10x_hw& hw = Xge10Ctx(adapter)->hw;
  std::memset(settings, 0, sizeof(*settings));
  settings->Size = sizeof(HwlLinkSettings);
  settings->AutoNegAdvertisedFlowControl = hw.fc_type;
  settings->LoopbackMode = LoopbackFromControl(adapter);
  const HwlLinkSettings& cached = adapter->LinkSettings;
  if (settings->Size != cached.Size || settings->AutoNegAdvertisedFlowControl != cached.AutoNegAdvertisedFlowControl ||
      settings->LoopbackMode != cached.LoopbackMode) {
    HwlDebugPrint(XGE10_TRACE, "HwlXge10GetLinkSettings: Current link settings do no match shared code.\n");
    HwlDebugPrint(XGE10_TRACE, "              Cached Settings    Current Settings:\n");
    HwlDebugPrint(XGE10_TRACE, "---------------------------------------------------\n");
    HwlDebugPrint(XGE10_TRACE, "Size           0x%08X             0x%08X\n", cached.Size, settings->Size);
    HwlDebugPrint(XGE10_TRACE, "AutoNeg FC     0x%08X             0x%08X\n", cached.AutoNegAdvertisedFlowControl,
                  settings->AutoNegAdvertisedFlowControl);
    HwlDebugPrint(XGE10_TRACE, "LoopbackMode   0x%08X             0x%08X\n", cached.LoopbackMode,
                  settings->LoopbackMode);
  }
  settings->AutoNegAdvertisedSpeedDuplex = kSpeed10GFull;
  settings->AutoNegEnabled = 1;
  return HWL_SUCCESS;
}

HWL_STATUS HwlXge10ResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state) {
  HwlDebugPrint(XGE10_TRACE, "Entering HwlXge10ResetLink ....\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan10x_hw& hw = Xge10Ctx(adapter)->hw;
  HWL_STATUS result = HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t mode = kLoopbackUnchanged;
  if (settings != nullptr) {
    hw.fc_type = settings->AutoNegAdvertisedFlowControl;
    mode = settings->LoopbackMode;
    std::memcpy(&adapter->LinkSettings, settings, sizeof(HwlLinkSettings));
  }
  {
    const LinkTrace trace;
    if (mode == 0) {
      (void)lan10x_set_loopback_mode(&hw, 0);  // taking loopback off always succeeds
      mode = kLoopbackUnchanged;
    }
    if (mode == kLoopbackUnchanged) {
      if (settings == nullptr || lan10x_setup_fc(&hw)) result = HWL_SUCCESS;
    } else if (lan10x_set_loopback_mode(&hw, mode)) {
      result = HWL_SUCCESS;
    }
  }
  HwlLinkState local{};
  local.Size = sizeof(HwlLinkState);
  HwlLinkState* filled = state != nullptr ? state : &local;
  (void)HwlXge10GetLinkState(adapter, filled);  // 0 for a valid handle and a record
  if (filled->LinkEstablished == 0) result = HwlStatus(kHwlAdapterHasNoLink);
  HwlDebugPrint(XGE10_TRACE, "               Cached Settings    Current Settings:\n");
  HwlDebugPrint(XGE10_TRACE, "---------------------------------------------------\n");
  HwlDebugPrint(XGE10_TRACE, "AutoNeg FC     0x%08X             0x%08X\n",
                adapter->LinkSettings.AutoNegAdvertisedFlowControl, hw.fc_type);
  HwlDebugPrint(XGE10_TRACE, "LoopbackMode   0x%08X             0x%08X\n", adapter->LinkSettings.LoopbackMode,
                filled->LoopbackMode);
  return result;
}
