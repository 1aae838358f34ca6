#include "lan10g_module.h"

#include "hwl_status.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "shared/lan10g/lan10g_mbx.h"
#include "shared/lan10g/lan10g_osdep.h"
#include "shared/lan10g/lan10g_nvm.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kBar0 = 4;  // configuration dword 4, at 0x10
constexpr std::uint32_t kWindowBytes = 0x20000;
constexpr std::uint32_t kOrvikWindowBytes = 0x40000;
constexpr std::uint32_t kVfWindowBytes = 0x4000;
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

bool IsVf(std::int32_t type) {
  return type == lan10g_mac_velnik_vf || type == lan10g_mac_tessal_vf || type == lan10g_mac_orvik_vf;
}

// A VF's initialisation does not reset it: the reset handshake with its
// parent comes first.
HWL_STATUS Reset(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::int32_t status = IsVf(hw->mac.type) ? lan10g_reset_hw(hw) : LAN10G_SUCCESS;
  if (status == LAN10G_SUCCESS) status = lan10g_init_hw(hw);
  return Lan10gModule::StatusOf(status, HwlStatus(kHwlAdapterResetFailed));
}

// ---- the parent's mailbox ----
constexpr std::uint32_t kMailboxReceivePollMs = 5;

HWL_STATUS SendMailboxMessage(HwlAdapter* adapter, std::uint32_t* message) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (message == nullptr) return 1;
  const auto vf = static_cast<std::uint16_t>(message[0] & 0xFFFF);
  const auto words = static_cast<std::uint16_t>(message[0] >> 16);
  return lan10g_write_mbx(hw, message + 1, words, vf) == LAN10G_SUCCESS ? HWL_SUCCESS : HwlStatus(kHwlTimeoutError);
}

// Waits for the VF's message bit, then reads the message. The bit is VF n's
// own (bit n % 16 of cause register n / 16): bit n & 31 of the first cause
// register would be another VF's acknowledgement for VFs 16 to 31 and
// nothing for the rest.
HWL_STATUS ReceiveMailboxMessage(HwlAdapter* adapter, std::uint32_t* message) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (message == nullptr) return 1;
  const auto vf = static_cast<std::uint16_t>(message[0] & 0xFFFF);
  const auto words = static_cast<std::uint16_t>(message[0] >> 16);
  if (vf >= LAN10G_MAX_VFS) return HwlStatus(kHwlTimeoutError);
  const std::uint32_t bit = 1u << (vf % 16);
  for (std::uint32_t attempt = 0; attempt < lan10g_module_polls.mailbox_receive; ++attempt) {
    if ((lan10g_read_reg(hw, LAN10G_PFMBICR(vf / 16u)) & bit) != 0) {
      return lan10g_read_mbx(hw, message + 1, words, vf) == LAN10G_SUCCESS ? HWL_SUCCESS
                                                                          : HwlStatus(kHwlTimeoutError);
    }
    HwlDelayMilliseconds(kMailboxReceivePollMs);
  }
  return HwlStatus(kHwlTimeoutError);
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

// The link set up again with the port's own settings, every speed it can
// run, without waiting, as the adapter module does when no new settings
// come; then, when asked, the state it reached. Other settings are not
// this stand-in's.
HWL_STATUS ResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (settings != nullptr) return HwlStatus(kHwlNotImplemented);
  std::uint32_t speeds = 0;
  bool autoneg = false;
  std::int32_t status = lan10g_get_link_capabilities(hw, &speeds, &autoneg);
  if (status == LAN10G_SUCCESS) status = lan10g_setup_link(hw, speeds, false);
  if (status != LAN10G_SUCCESS) return Lan10gModule::StatusOf(status, HwlStatus(kHwlHardwareFailure));
  return state != nullptr ? GetLinkState(adapter, state) : HWL_SUCCESS;
}

// The physical layers the shared code reports, each by its bit number in
// the shared code's mask (the library's room holds all 32); asking for them
// identifies the first generation's module, as the adapter module's
// feature update at open does.
HWL_STATUS GetSupportedPhysicalLayers(HwlAdapter* adapter, std::uint32_t* codes, std::uint32_t* count) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (codes == nullptr || count == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint32_t layers = lan10g_get_supported_physical_layer(hw);
  std::uint32_t number = 0;
  for (std::uint32_t bit = 0; bit < 32; ++bit) {
    if ((layers >> bit & 1) != 0) codes[number++] = bit;
  }
  *count = number;
  return HWL_SUCCESS;
}

HWL_STATUS ReadMacAddress(HwlAdapter* adapter, std::uint8_t* address) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return Lan10gModule::StatusOf(lan10g_get_mac_addr(hw, address), HwlStatus(kHwlHardwareFailure));
}

// ---- NVM words, checksum, PBA ----
// Words past the NVM (or the 16-bit word space before its size is known)
// are refused before the shared code sees them.
bool WordInside(const lan10g_hw& hw, std::uint32_t offset) {
  return offset <= 0xFFFF && (hw.eeprom.size_words == 0 || offset < hw.eeprom.size_words);
}

HWL_STATUS ReadEeprom16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  if (!WordInside(*hw, offset)) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  return Lan10gModule::StatusOf(lan10g_read_eeprom(hw, static_cast<std::uint16_t>(offset), value),
                                HwlStatus(kHwlFailedToReadEepromOrEepromImage));
}

HWL_STATUS WriteEeprom16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!WordInside(*hw, offset)) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  return Lan10gModule::StatusOf(lan10g_write_eeprom(hw, static_cast<std::uint16_t>(offset), value),
                                HwlStatus(kHwlEepromWriteFailure));
}

HWL_STATUS UpdateEepromChecksum(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return Lan10gModule::StatusOf(lan10g_update_eeprom_checksum(hw), HwlStatus(kHwlEepromWriteFailure));
}

// The validation computes the checksum; a stored word that differs is not
// a failure to compute it.
HWL_STATUS CalculateEepromChecksum(HwlAdapter* adapter, std::uint16_t* checksum) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (checksum == nullptr) return HWL_INVALID_PARAMETER;
  const std::int32_t status = lan10g_validate_eeprom_checksum(hw, checksum);
  if (status == LAN10G_ERR_EEPROM_CHECKSUM) return HWL_SUCCESS;
  return Lan10gModule::StatusOf(status, HwlStatus(kHwlEepromImageIsBad));
}

// The room comes in `length`; too little gives the room the number form needs.
HWL_STATUS ReadPbaString(HwlAdapter* adapter, std::uint8_t* text, std::uint32_t* length) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (text == nullptr || length == nullptr) return HWL_INVALID_PARAMETER;
  const std::int32_t status = lan10g_read_pba_string(hw, text, *length);
  if (status == LAN10G_ERR_NO_SPACE) {
    *length = LAN10G_PBA_NUMBER_TEXT_BYTES;
    return HwlStatus(kHwlNotEnoughSpace);
  }
  return Lan10gModule::StatusOf(status, HwlStatus(kHwlFailedToReadEepromOrEepromImage));
}

// ---- PHY ----
// A register number of the slots without a page carries the MMD in bits
// 16-20, as the MDIO command register does; the paged slots take the MMD
// as the page.
constexpr std::uint32_t kMmdShift = 16;

HWL_STATUS ResetPhy(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return Lan10gModule::StatusOf(lan10g_reset_phy(hw), HwlStatus(kHwlHardwareFailure));
}

HWL_STATUS GetPhyId(HwlAdapter* adapter, std::uint32_t* id) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (id == nullptr) return HWL_INVALID_PARAMETER;
  const std::int32_t status = lan10g_identify_phy(hw);
  if (status != LAN10G_SUCCESS) return Lan10gModule::StatusOf(status, HwlStatus(kHwlHardwareFailure));
  *id = hw->phy.id;
  return HWL_SUCCESS;
}

HWL_STATUS ReadPhyRegister16Ex(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg, std::uint16_t* value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  if (page > 0x1F || reg > 0xFFFF) return HWL_INVALID_PARAMETER;
  return Lan10gModule::StatusOf(lan10g_read_phy_reg(hw, reg, page, value), HwlStatus(kHwlHardwareFailure));
}

HWL_STATUS WritePhyRegister16Ex(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg, std::uint16_t value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (page > 0x1F || reg > 0xFFFF) return HWL_INVALID_PARAMETER;
  return Lan10gModule::StatusOf(lan10g_write_phy_reg(hw, reg, page, value), HwlStatus(kHwlHardwareFailure));
}

HWL_STATUS ReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value) {
  return ReadPhyRegister16Ex(adapter, reg >> kMmdShift, reg & 0xFFFF, value);
}

HWL_STATUS WritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  return WritePhyRegister16Ex(adapter, reg >> kMmdShift, reg & 0xFFFF, value);
}

HWL_STATUS GetPhyFirmwareVersion(HwlAdapter* adapter, std::uint32_t* version) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (version == nullptr) return HWL_INVALID_PARAMETER;
  std::uint16_t word = 0;
  const std::int32_t status = lan10g_get_phy_firmware_version(hw, &word);
  if (status == LAN10G_SUCCESS) *version = word;
  return Lan10gModule::StatusOf(status, HwlStatus(kHwlHardwareFailure));
}

// ---- SFP module EEPROM and I2C ----
HWL_STATUS ReadSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t* value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  return Lan10gModule::StatusOf(lan10g_read_i2c_eeprom(hw, offset, value), HwlStatus(kHwlHardwareFailure));
}

HWL_STATUS WriteSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return Lan10gModule::StatusOf(lan10g_write_i2c_eeprom(hw, offset, value), HwlStatus(kHwlHardwareFailure));
}

HWL_STATUS ReadI2cByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t device, std::uint8_t* value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  return Lan10gModule::StatusOf(lan10g_read_i2c_byte(hw, offset, device, value), HwlStatus(kHwlHardwareFailure));
}

HWL_STATUS WriteI2cByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t device, std::uint8_t value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return Lan10gModule::StatusOf(lan10g_write_i2c_byte(hw, offset, device, value), HwlStatus(kHwlHardwareFailure));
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
  operations.ResetLink = ResetLink;
  operations.GetSupportedPhysicalLayers = GetSupportedPhysicalLayers;
  operations.ReadAdapterMacAddress = ReadMacAddress;
  operations.SendMailboxMessage = SendMailboxMessage;
  operations.ReceiveMailboxMessage = ReceiveMailboxMessage;
  operations.ReadEeprom16 = ReadEeprom16;
  operations.WriteEeprom16 = WriteEeprom16;
  operations.UpdateEepromChecksum = UpdateEepromChecksum;
  operations.CalculateEepromChecksum = CalculateEepromChecksum;
  operations.ReadPbaString = ReadPbaString;
  // PHY
  operations.ResetPhy = ResetPhy;
  operations.GetPhyId = GetPhyId;
  operations.ReadPhyRegister16 = ReadPhyRegister16;
  operations.ReadPhyRegister16Ex = ReadPhyRegister16Ex;
  operations.WritePhyRegister16 = WritePhyRegister16;
  operations.WritePhyRegister16Ex = WritePhyRegister16Ex;
  operations.GetPhyFirmwareVersion = GetPhyFirmwareVersion;
  // SFP module EEPROM and I2C
  operations.ReadSfpEepromByte = ReadSfpEepromByte;
  operations.WriteSfpEepromByte = WriteSfpEepromByte;
  operations.ReadI2cByte = ReadI2cByte;
  operations.WriteI2cByte = WriteI2cByte;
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
  const bool vf = id != nullptr && IsVf(id->type);
  const std::uint32_t window = orvik ? kOrvikWindowBytes : vf ? kVfWindowBytes : kWindowBytes;
  if (!state->MapMemoryBar(kBar0, window)) {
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
  // The mailbox end the set chose (a parent's or a VF's; none on dorran).
  if (hw.mbx.ops.init_mbx_params != nullptr) hw.mbx.ops.init_mbx_params(&hw);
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
