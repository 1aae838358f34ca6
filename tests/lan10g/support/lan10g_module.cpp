#include "lan10g_module.h"

#include "hwl_status.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_device_ids.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kBar0 = 4;  // configuration dword 4, at 0x10
constexpr std::uint32_t kWindowBytes = 0x20000;
constexpr std::uint32_t kOrvikWindowBytes = 0x40000;
constexpr std::uint32_t kNoSemaphoresFlag = 0x40000000;  // InitFlags bit 30

// The media as the link state reports it: 0 copper, 1 fiber, 3 SerDes.
std::uint32_t LinkMedia(lan10g_media media) {
  switch (media) {
    case lan10g_media_copper:
      return 0;
    case lan10g_media_backplane:
      return 3;
    case lan10g_media_unknown:
      return HWL_UNKNOWN;
    default:
      return 1;
  }
}

HWL_STATUS Start(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return Lan10gModule::StatusOf(lan10g_start_hw(hw), HwlStatus(kHwlAdapterInitializationFailed));
}

HWL_STATUS Stop(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return Lan10gModule::StatusOf(lan10g_stop_adapter(hw), HwlStatus(kHwlHardwareFailure));
}

HWL_STATUS Reset(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return Lan10gModule::StatusOf(lan10g_init_hw(hw), HwlStatus(kHwlAdapterResetFailed));
}

HWL_STATUS SetLed(HwlAdapter* adapter, std::uint8_t on) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::int32_t status = on != 0 ? lan10g_led_on(hw, Lan10gModule::kLed) : lan10g_led_off(hw, Lan10gModule::kLed);
  return Lan10gModule::StatusOf(status, HwlStatus(kHwlHardwareFailure));
}

HWL_STATUS GetLinkState(HwlAdapter* adapter, HwlLinkState* state) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t speed = 0;
  bool up = false;
  const std::int32_t status = lan10g_check_link(hw, &speed, &up, false);
  if (status != LAN10G_SUCCESS) return Lan10gModule::StatusOf(status, HwlStatus(kHwlHardwareFailure));
  state->LinkEstablished = up ? 1 : 0;
  state->LinkSpeedDuplex = up ? speed : 0;  // the speed bits are the library's full-duplex ones
  state->LinkFlowControl = static_cast<std::uint32_t>(hw->fc.mode_in_force);
  state->MediaPresent = 1;
  state->MediaType = LinkMedia(lan10g_get_media_type(hw));
  state->LoopbackMode = 0;
  return HWL_SUCCESS;
}

HWL_STATUS ReadMacAddress(HwlAdapter* adapter, std::uint8_t* address) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return Lan10gModule::StatusOf(lan10g_get_mac_addr(hw, address), HwlStatus(kHwlHardwareFailure));
}

}  // namespace

Lan10gModuleState::Lan10gModuleState(HwlAdapter* adapter) : ModuleState(adapter) { hw.adapter = adapter; }

lan10g_hw* Lan10gHw(HwlAdapter* adapter) {
  Lan10gModuleState* state = test::ModuleState::Of<Lan10gModuleState>(adapter);
  return state != nullptr ? &state->hw : nullptr;
}

Lan10gModule::Lan10gModule() : TestModule(kSlot) {
  test::UseWindowRegisters32(operations);
  operations.StartAdapter = Start;
  operations.StopAdapter = Stop;
  operations.ResetAdapter = Reset;
  operations.SetLed = SetLed;
  operations.GetLinkState = GetLinkState;
  operations.ReadAdapterMacAddress = ReadMacAddress;
}

HWL_STATUS Lan10gModule::StatusOf(std::int32_t status, HWL_STATUS failure) {
  if (status == LAN10G_SUCCESS) return HWL_SUCCESS;
  if (status == LAN10G_NOT_IMPLEMENTED) return HwlStatus(kHwlNotImplemented);
  return failure;
}

bool Lan10gModule::Claims(std::uint16_t vendor, std::uint16_t device) const {
  return vendor == LAN10G_VENDOR_ID && lan10g_find_device_id(device) != nullptr;
}

HWL_STATUS Lan10gModule::Open(HwlAdapter* adapter) {
  const HWL_STATUS opened = TestModule::Open(adapter);
  auto* state = AttachState<Lan10gModuleState>(adapter);
  if (state == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  const lan10g_device_id_entry* id = lan10g_find_device_id(adapter->DeviceId);
  const bool orvik = id != nullptr && id->type == lan10g_mac_orvik;
  if (!state->MapMemoryBar(kBar0, orvik ? kOrvikWindowBytes : kWindowBytes)) {
    return HwlStatus(kHwlAdapterInitializationFailed);
  }
  lan10g_hw& hw = state->hw;
  hw.register_base = adapter->RegisterWindow;
  hw.vendor_id = adapter->VendorId;
  hw.device_id = adapter->DeviceId;
  hw.subsystem_vendor_id = adapter->SubsystemVendorId;
  hw.subsystem_device_id = adapter->SubsystemId;
  hw.revision_id = adapter->RevisionId;
  hw.is_stopped = 1;
  hw.fc.fc_autoneg_off = 1;
  hw.phy.downshift_mode = 2;
  hw.skip_link_check_on_reset = 1;
  if (lan10g_init_shared_code(&hw) != LAN10G_SUCCESS) return HwlStatus(kHwlAdapterInitializationFailed);
  hw.eeprom.busy_wait_ms = 0;
  // A register that takes writes where it should not tells of a device
  // whose semaphores cannot be trusted.
  if ((last_init_flags & kNoSemaphoresFlag) != 0) {
    const std::uint32_t before = HwlReadRegister32(adapter, kNoSemaphoresProbe);
    (void)HwlWriteMacRegister32(adapter, kNoSemaphoresProbe, ~before);  // the read back tells
    if (HwlReadRegister32(adapter, kNoSemaphoresProbe) != before) {
      hw.mac.no_semaphores = 1;
      (void)HwlWriteMacRegister32(adapter, kNoSemaphoresProbe, before);  // as it was; nothing to do on a refusal
    }
  }
  adapter->MacType = slot() << 16 | static_cast<std::uint32_t>(hw.mac.type);
  return opened;
}

}  // namespace lan10g_test
