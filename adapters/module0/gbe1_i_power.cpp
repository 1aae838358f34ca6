// The link interface's physical layer, the MSI-X window, EEE fields and
// switches, K1 and the MAC control bit.
#include "gbe1_i_power.h"
#include "gbe1_context.h"
#include "gbe1_register_access.h"
#include "hwl_features.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_baltreelan.h"
#include "lan1g_pellam.h"
#include "lan1g_phy_generic.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kPowerTrace = 0x100000;

constexpr std::uint32_t kDeviceControl = 0x0000;
constexpr std::uint32_t kEepromControl = 0x0010;
constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kSerdesSelect = 0x0034;
constexpr std::uint32_t kPcsLinkControl = 0x4208;
constexpr std::uint32_t kMacControl = 0x100C;

constexpr std::uint32_t kLinkModeMask = 0xC00000;
constexpr std::uint32_t kLinkModeKx = 0x400000;
constexpr std::uint32_t kLinkModeSgmii = 0x800000;
constexpr std::uint32_t kLinkModeSerdes = 0xC00000;

constexpr std::uint32_t kLayerUnknown = 0;
constexpr std::uint32_t kLayerCopper = 2;
constexpr std::uint32_t kLayerSgmii = 3;
constexpr std::uint32_t kLayerSerdes = 4;
constexpr std::uint32_t kLayerKx = 5;

struct LayerName {
  std::uint32_t code;
  const char* name;
};
// By link-mode field (bits 22-23 of the extended control).
constexpr LayerName kLayerOfMode[] = {
    {kLayerCopper, "Copper"},
    {kLayerKx, "1000BASE-KX"},
    {kLayerSgmii, "SGMII"},
    {kLayerSerdes, "SerDes"},
};

constexpr std::uint32_t kMsixWindowSize = 0x4000;

// EEE fields by item number (index 0 unused).
constexpr std::uint32_t kEeeControl = 0x0E30;
constexpr std::uint32_t kEeeTimers = 0x0E34;
struct EeeField {
  std::uint32_t reg;
  std::uint8_t shift;
  std::uint8_t width;
  bool writable;
};
constexpr EeeField kEeeFields[] = {
    {.reg = 0, .shift = 0, .width = 0, .writable = false},
    {.reg = kEeeControl, .shift = 16, .width = 1, .writable = true},
    {.reg = kEeeControl, .shift = 17, .width = 1, .writable = true},
    {.reg = kEeeControl, .shift = 18, .width = 1, .writable = true},
    {.reg = kEeeControl, .shift = 19, .width = 1, .writable = true},
    {.reg = kEeeControl, .shift = 28, .width = 1, .writable = true},
    {.reg = kEeeControl, .shift = 29, .width = 1, .writable = false},
    {.reg = kEeeControl, .shift = 31, .width = 1, .writable = false},
    {.reg = kEeeControl, .shift = 30, .width = 1, .writable = false},
    {.reg = kEeeTimers, .shift = 8, .width = 8, .writable = true},
    {.reg = kEeeTimers, .shift = 0, .width = 8, .writable = true},
    {.reg = kEeeTimers, .shift = 16, .width = 6, .writable = true},
    {.reg = kEeeTimers, .shift = 22, .width = 1, .writable = true},
    {.reg = kEeeTimers, .shift = 23, .width = 1, .writable = true},
    {.reg = kEeeTimers, .shift = 24, .width = 2, .writable = true},
    {.reg = kEeeTimers, .shift = 26, .width = 6, .writable = true},
};
constexpr std::uint32_t kEeeItems = std::size(kEeeFields) - 1;

constexpr std::uint32_t FieldMask(const EeeField& field) {
  return static_cast<std::uint32_t>(((1ULL << field.width) - 1) << field.shift);
}

struct EeeDefault {
  std::uint32_t item;
  std::uint32_t value;
};
constexpr EeeDefault kEeeDefaults[] = {
    {10, 0x21}, {10, 0x3C}, {11, 0}, {12, 1}, {13, 1}, {14, 3}, {15, 2},
};

constexpr std::uint16_t kEeeAdvertisement = 60;
constexpr std::uint8_t kEeeDevice = 7;

}  // namespace

// ---- physical layer ----------------------------------------------------------------------------
std::uint32_t HwlGbe1GetPhysicalLayer(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || Gbe1Generation(Gbe1MacCode(adapter)) < 3) {
    return HwlRegisterPhysicalLayerName(kLayerUnknown, "Unknown");
  }
  // A failed read answers 0: the copper mode.
  const std::uint32_t control = ReadMac(adapter, kExtendedControl);
  const LayerName& layer = kLayerOfMode[(control & kLinkModeMask) >> 22];
  return HwlRegisterPhysicalLayerName(layer.code, layer.name);
}

HWL_STATUS HwlGbe1SetPhysicalLayer(HwlAdapter* adapter, std::uint32_t code) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t mac = Gbe1MacCode(adapter);
  if (Gbe1Generation(mac) < 3) return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  // Unread registers count as 0, as the hardware's reset values would.
  std::uint32_t control = ReadMac(adapter, kExtendedControl);
  std::uint32_t serdes = ReadMac(adapter, kSerdesSelect);
  std::uint32_t pcs = ReadMac(adapter, kPcsLinkControl);
  std::uint32_t device = ReadMac(adapter, kDeviceControl);
  control &= ~kLinkModeMask;
  const auto eeprom_bit8_clear = [adapter] { return (ReadMac(adapter, kEepromControl) & 0x100) == 0; };
  const bool older = mac <= GBE1_CODE_CALBRIN;
  switch (code) {
    case kLayerCopper:
      if (older && eeprom_bit8_clear()) control &= ~0x400U;
      break;
    case kLayerSgmii:
      control |= kLinkModeSgmii;
      if (older && eeprom_bit8_clear()) {
        control |= 0x400;
        WriteMac(adapter, kExtendedControl, control);  // the final write answers
        control &= ~0x40U;
      } else if (Gbe1IsLaterServer(mac)) {
        serdes &= ~0x4U;
        pcs = (pcs | 0x10000) & ~0x40000U;
        WriteMac(adapter, kSerdesSelect, serdes);
        WriteMac(adapter, kPcsLinkControl, pcs);
      }
      break;
    case kLayerSerdes:
      if (Gbe1IsLaterServer(mac)) {
        control |= kLinkModeSerdes;
        pcs |= 0x50000;
        serdes |= 0x4;
        device |= 0x80;
        WriteMac(adapter, kDeviceControl, device);
        WriteMac(adapter, kSerdesSelect, serdes);
        WriteMac(adapter, kPcsLinkControl, pcs);
      }
      break;
    case kLayerKx:
      if (!Gbe1IsLaterServer(mac)) return 1;
      control |= kLinkModeKx;
      pcs &= ~0x50000U;
      serdes &= ~0x4U;
      device |= 0x0A40;
      WriteMac(adapter, kDeviceControl, device);
      WriteMac(adapter, kSerdesSelect, serdes);
      WriteMac(adapter, kPcsLinkControl, pcs);
      break;
    default:
      break;
  }
  return HwlWriteMacRegister32(adapter, kExtendedControl, control);
}

HWL_STATUS HwlGbe1GetSupportedPhysicalLayers(HwlAdapter* adapter, std::uint32_t* codes, std::uint32_t* count) {
  const std::uint32_t mac = Gbe1MacCode(adapter);
  if (Gbe1Generation(mac) < 3) return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  if (codes == nullptr || count == nullptr) return 1;
  std::uint32_t n = 0;
  codes[n++] = HwlRegisterPhysicalLayerName(kLayerCopper, "Copper");
  codes[n++] = HwlRegisterPhysicalLayerName(kLayerSgmii, "SGMII");
  codes[n++] = HwlRegisterPhysicalLayerName(kLayerSerdes, "SerDes");
  if (Gbe1IsLaterServer(mac)) codes[n++] = HwlRegisterPhysicalLayerName(kLayerKx, "1000BASE-KX");
  *count = n;
  return HWL_SUCCESS;
}

// ---- MSI-X window ------------------------------------------------------------------------------
// Without a mapping there is no window: size 0, and the accessors refuse
// rather than answer success over a value never read; nothing past the
// window is reached.
std::uint32_t HwlGbe1GetMsixBarSize(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (adapter->MsixWindow == 0) return 0;
  return Gbe1HasMsixWindow(code) ? kMsixWindowSize : 0;
}

HWL_STATUS HwlGbe1ReadMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t* value) {
  if (adapter->MsixWindow == 0 || value == nullptr || index >= kMsixWindowSize / 4) return 1;
  *value = HwlReadMmio32(adapter->MsixWindow + 4 * static_cast<HWL_DEVICE_ADDRESS>(index));
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1WriteMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t value) {
  if (adapter->MsixWindow == 0 || index >= kMsixWindowSize / 4) return 1;
  (void)HwlWriteMmio32(adapter->MsixWindow + 4 * static_cast<HWL_DEVICE_ADDRESS>(index), value);  // posted
  return HWL_SUCCESS;
}

// ---- EEE -----------------------------------------------------------------------------------------
HWL_STATUS HwlGbe1SetEeeSetting(HwlAdapter* adapter, std::uint32_t item, std::uint32_t value) {
  if (item < 1 || item > kEeeItems || !kEeeFields[item].writable) return 1;
  std::uint32_t control = ReadMac(adapter, kEeeControl);
  std::uint32_t timers = ReadMac(adapter, kEeeTimers);
  const EeeField& field = kEeeFields[item];
  std::uint32_t& target = field.reg == kEeeControl ? control : timers;
  target = (target & ~FieldMask(field)) | ((value << field.shift) & FieldMask(field));
  WriteMac(adapter, kEeeTimers, timers);
  WriteMac(adapter, kEeeControl, control);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetEeeSetting(HwlAdapter* adapter, std::uint32_t item, std::uint32_t* value) {
  if (item < 1 || item > kEeeItems || value == nullptr) return 1;
  const std::uint32_t control = ReadMac(adapter, kEeeControl);
  const std::uint32_t timers = ReadMac(adapter, kEeeTimers);
  const EeeField& field = kEeeFields[item];
  *value = ((field.reg == kEeeControl ? control : timers) & FieldMask(field)) >> field.shift;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetEeeDefaults(HwlAdapter* adapter) {
  for (const EeeDefault& setting : kEeeDefaults) {
    (void)HwlGbe1SetEeeSetting(adapter, setting.item, setting.value);  // every default is a writable field: 0
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetEeeAdvertisement(HwlAdapter* adapter, std::uint8_t* advertised) {
  if (advertised == nullptr) return 1;
  std::uint16_t value = 0;
  if (lan1g_read_xmdio_reg(Gbe1Hw(adapter), kEeeAdvertisement, kEeeDevice, &value) != 0) return 1;
  *advertised = (value & 0x6) != 0 ? 1 : 0;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetEee(HwlAdapter* adapter, std::uint8_t enable) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  hw->chip_spec.pellam.eee_disabled = enable == 0;
  const bool wexley = Gbe1MacCode(adapter) == GBE1_CODE_WEXLEY;
  (void)(wexley ? lan1g_set_eee_wexley(hw) : lan1g_set_eee_tamsin(hw));  // the switch is recorded either way
  return HWL_SUCCESS;
}

bool _HwlGbe1GetEeeStateFlag(HwlAdapter* adapter) {
  if (Gbe1Generation(Gbe1MacCode(adapter)) < 3) return false;
  return Gbe1Hw(adapter)->chip_spec.pellam.sfp_module_present;
}

// ---- K1 and the MAC control bit --------------------------------------------------------------------
HWL_STATUS HwlGbe1SetK1(HwlAdapter* adapter, std::uint8_t enable) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(kPowerTrace, "K1 %s\n", enable != 0 ? "enabled" : "disabled");
  lan1g_hw* hw = Gbe1Hw(adapter);
  // The interconnect's K1 setting is a PHY register: hold the PHY around it.
  std::int32_t status = lan1g_acquire_phy(hw);
  if (status == 0) {
    status = lan1g_configure_k1_baltreelan(hw, enable != 0);
    lan1g_release_phy(hw);
  }
  return status == 0 ? HWL_SUCCESS : HwlStatus(kHwlAdapterHandleIsInvalid);
}

HWL_STATUS HwlGbe1SetMacControlBit(HwlAdapter* adapter, std::uint8_t enable) {
  std::uint32_t value = 0;
  const HWL_STATUS status = HwlReadMacRegister32(adapter, kMacControl, &value);
  if (status != HWL_SUCCESS) return status;
  value = enable != 0 ? value | 0x10000 : value & 0xFFFEFFFF;
  return HwlWriteMacRegister32(adapter, kMacControl, value);
}
