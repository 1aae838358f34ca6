// The loopback modes: what the hardware holds, and per generation how each
// mode goes in and comes out again (registers, MDIO and the analog core's
// paged registers), plus the PHY's own loopback. The recorded mode follows
// the hardware: every apply sets it, every revert clears it.
#include "lan10g_i_loopback.h"

#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_i_phy.h"
#include "lan10g_velnik_link.h"

namespace {

constexpr std::uint32_t kMacLoopbackControl = 0x4240;
constexpr std::uint32_t kMacLoopback = 1u << 15;
constexpr std::uint32_t kMacForceLink = 0x4330;  // tessal and later
constexpr std::uint32_t kForceLinkUp = 1u << 0;
constexpr std::uint32_t kPhyLoopbackControl = 0x42B8;
constexpr std::uint32_t kPhyLoopback = 1u << 11;
constexpr std::uint32_t kSerialKind = 0x30000;  // 0x42A8 bits 16-17
constexpr std::uint32_t kSerialSfi = 0x20000;

constexpr std::uint32_t kAutocMode = LAN10G_AUTOC_LMS_MASK;  // bits 13-15
constexpr std::uint32_t kAutocMode10G = 0x2000;              // bit 13
constexpr std::uint32_t kAutocModeSerial = 0x6000;           // bits 13-14

// MDIO (device, register) and bits.
constexpr std::uint32_t kPcsDevice = 3;
constexpr std::uint32_t kPhyXsDevice = 4;
constexpr std::uint32_t kPmaDevice = 1;
constexpr std::uint32_t kAutonegDevice = 7;
constexpr std::uint32_t kControlRegister = 0;
constexpr std::uint16_t kMdioLoopback = 1u << 14;          // 3.0 and 4.0
constexpr std::uint32_t kExternalLoopbackRegister = 0xE400;  // 1.0xE400 on tessal
constexpr std::uint16_t kExternalLoopback = 1u << 15;
constexpr std::uint32_t kPhyStateRegister = 0xC810;  // 7.0xC810, bits 9-13
constexpr std::uint16_t kPhyStateShift = 9;
constexpr std::uint16_t kPhyStateMask = 0x1F;
constexpr std::uint16_t kStateLoopback = 4;
constexpr std::uint16_t kStateAutoneg = 2;

// Analog registers and bits.
constexpr std::uint8_t kTransceiverPage = 4;
constexpr std::uint32_t kDorranTransceiver = 0x24;  // bit 0; bit 4 is the MAC-loopback trim
constexpr std::uint8_t kDorranTransceiverBit = 0x01;
constexpr std::uint32_t kDorranTransceiverMore = 7;  // bit 4
constexpr std::uint32_t kVelnikTransceiver = 0x86;   // page 4, bit 1
constexpr std::uint8_t kVelnikTransceiverBit = 0x02;
constexpr std::uint32_t kVelnikTransceiverMore = 0;  // page 4, bit 0
constexpr std::uint8_t kExternalPage = 7;
constexpr std::uint32_t kExternalMarker = 3;  // page 7: the loopback table's value says external loopback
constexpr std::uint8_t kExternalMarkerValue = 0x40;
constexpr std::uint8_t kTrimBit = 0x10;          // of 0x24
constexpr std::uint8_t kTrimBits = 0xF0;         // of 11, 12 and 13
constexpr std::uint32_t kTrimRegisters[] = {11, 12, 13};

constexpr std::uint32_t kSfpAbilities[] = {0x10, 0x40};  // the module abilities the fiber loopback tables suit

constexpr std::uint32_t kPhyLoopbackSettleMs = 4000;  // the tnx PHY
constexpr std::uint32_t kExternalClearSettleMs = 2000;

// The analog settings that turn the velnik's SFP+ fiber port into its own
// far end, and the defaults that undo them, written in this order.
struct AnalogSetting {
  std::uint8_t page;
  std::uint8_t reg;
  std::uint8_t loopback;
  std::uint8_t normal;
};
constexpr AnalogSetting kExternalAnalog[] = {
    {.page = 4, .reg = 121, .loopback = 0, .normal = 52},    {.page = 4, .reg = 130, .loopback = 252, .normal = 24},
    {.page = 7, .reg = 3, .loopback = 64, .normal = 192},    {.page = 7, .reg = 7, .loopback = 0, .normal = 128},
    {.page = 7, .reg = 11, .loopback = 32, .normal = 160},   {.page = 7, .reg = 15, .loopback = 32, .normal = 160},
    {.page = 7, .reg = 19, .loopback = 32, .normal = 160},   {.page = 7, .reg = 23, .loopback = 32, .normal = 160},
    {.page = 7, .reg = 27, .loopback = 0, .normal = 128},    {.page = 7, .reg = 31, .loopback = 32, .normal = 160},
    {.page = 7, .reg = 35, .loopback = 32, .normal = 160},   {.page = 7, .reg = 39, .loopback = 0, .normal = 128},
    {.page = 7, .reg = 43, .loopback = 32, .normal = 160},   {.page = 7, .reg = 47, .loopback = 32, .normal = 160},
    {.page = 7, .reg = 51, .loopback = 32, .normal = 160},   {.page = 7, .reg = 55, .loopback = 32, .normal = 160},
    {.page = 7, .reg = 59, .loopback = 32, .normal = 160},   {.page = 13, .reg = 2, .loopback = 8, .normal = 136},
    {.page = 13, .reg = 5, .loopback = 8, .normal = 136},    {.page = 13, .reg = 8, .loopback = 8, .normal = 136},
    {.page = 13, .reg = 11, .loopback = 8, .normal = 136},   {.page = 13, .reg = 14, .loopback = 8, .normal = 136},
    {.page = 13, .reg = 17, .loopback = 8, .normal = 136},   {.page = 13, .reg = 20, .loopback = 8, .normal = 136},
    {.page = 13, .reg = 23, .loopback = 8, .normal = 136},   {.page = 13, .reg = 26, .loopback = 8, .normal = 136},
    {.page = 13, .reg = 29, .loopback = 8, .normal = 136},   {.page = 13, .reg = 32, .loopback = 16, .normal = 144},
    {.page = 13, .reg = 35, .loopback = 24, .normal = 152},  {.page = 13, .reg = 38, .loopback = 24, .normal = 152},
    {.page = 13, .reg = 41, .loopback = 24, .normal = 152},
};

void Trace(const char* text) { HwlDebugPrint(LAN10G_TRACE_LINK, "%s", text); }

HWL_STATUS NotImplemented() { return HwlStatus(kHwlNotImplemented); }

bool HasPhyLoopbacks(const lan10g_hw* hw) {
  return hw->phy.type == lan10g_phy_tn || hw->phy.type == lan10g_phy_cu_integrated;
}
bool IsVelnikSfpPlus(const lan10g_hw* hw) { return lan10g_device_id_has(hw->device_id, LAN10G_ID_SFP_PLUS); }
bool IsVelnikXaui(const lan10g_hw* hw) { return lan10g_device_id_has(hw->device_id, LAN10G_ID_XAUI); }
bool SerialSfi(HwlAdapter* adapter) { return (HwlReadRegister32(adapter, LAN10G_AUTOC2) & kSerialKind) == kSerialSfi; }

void WriteRegister(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // the register's read back tells
}
void SetRegisterBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t bits, bool on) {
  const std::uint32_t value = HwlReadRegister32(adapter, offset);
  WriteRegister(adapter, offset, on ? value | bits : value & ~bits);
}

// AUTOC as written, kept as the shared code's current copy so that a
// pipeline restart, which writes that copy back, keeps it. Before the
// first loopback the port's own configuration becomes the boot copy when
// no reset has taken it yet: a clear puts its mode back, and a later first
// reset does not take a loopback's AUTOC for the port's.
void WriteAutoc(HwlAdapter* adapter, lan10g_hw* hw, std::uint32_t value) {
  if (hw->mac.link_config_saved == 0) {
    hw->mac.stored_autoc = HwlReadRegister32(adapter, LAN10G_AUTOC);
    hw->mac.stored_an_control2 = HwlReadRegister32(adapter, LAN10G_AUTOC2);
    hw->mac.link_config_saved = 1;
  }
  WriteRegister(adapter, LAN10G_AUTOC, value);
  hw->mac.last_autoc = value;
}
void RestartPipeline(lan10g_hw* hw) {
  (void)lan10g_reset_pipeline_velnik(hw);  // the link state shows how it went
}

HWL_STATUS SetMdioBits(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg, std::uint16_t bits, bool on) {
  std::uint16_t value = 0;
  const HWL_STATUS read = _HwlLan10gReadPhyRegister16Ex(adapter, device, reg, &value);
  if (read != HWL_SUCCESS) return read;
  value = static_cast<std::uint16_t>(on ? value | bits : value & ~bits);
  return _HwlLan10gWritePhyRegister16Ex(adapter, device, reg, value);
}

HWL_STATUS SetAnalogBits(HwlAdapter* adapter, std::uint32_t reg, std::uint8_t bits, bool on) {
  std::uint8_t value = 0;
  const HWL_STATUS read = _HwlLan10gReadAnalogRegister8(adapter, reg, &value);
  if (read != HWL_SUCCESS) return read;
  value = static_cast<std::uint8_t>(on ? value | bits : value & ~bits);
  return _HwlLan10gWriteAnalogRegister8(adapter, reg, value);
}

// Runs `sequence` on the analog core's pages under the semaphore firmware
// shares, taken once for the whole sequence; the semaphore's refusal is
// the answer and nothing is written.
template <typename Sequence>
HWL_STATUS UnderSemaphore(lan10g_hw* hw, Sequence sequence) {
  const std::int32_t taken = lan10g_acquire_swfw_sync_api(hw, kLan10gAnalogSemaphore);
  if (taken != LAN10G_SUCCESS) return static_cast<HWL_STATUS>(taken);
  const HWL_STATUS status = sequence();
  lan10g_release_swfw_sync_api(hw, kLan10gAnalogSemaphore);
  return status;
}

HWL_STATUS SelectPage(HwlAdapter* adapter, std::uint8_t page) {
  return _HwlLan10gWriteAnalogRegister8(adapter, kLan10gAnalogPageSelect, page);
}

HWL_STATUS ReadOnPage(HwlAdapter* adapter, lan10g_hw* hw, std::uint8_t page, std::uint32_t reg, std::uint8_t* value) {
  return UnderSemaphore(hw, [&] {
    const HWL_STATUS selected = SelectPage(adapter, page);
    return selected != HWL_SUCCESS ? selected : _HwlLan10gReadAnalogRegister8(adapter, reg, value);
  });
}

// The table's loopback or default values, a page select before each page.
HWL_STATUS WriteExternalAnalog(HwlAdapter* adapter, bool loopback) {
  int page = -1;
  for (const AnalogSetting& setting : kExternalAnalog) {
    if (setting.page != page) {
      const HWL_STATUS selected = SelectPage(adapter, setting.page);
      if (selected != HWL_SUCCESS) return selected;
      page = setting.page;
    }
    const HWL_STATUS written =
        _HwlLan10gWriteAnalogRegister8(adapter, setting.reg, loopback ? setting.loopback : setting.normal);
    if (written != HWL_SUCCESS) return written;
  }
  return HWL_SUCCESS;
}

// Velnik's transceiver loopback bits on page 4.
HWL_STATUS SetVelnikTransceiver(HwlAdapter* adapter, lan10g_hw* hw, bool on) {
  return UnderSemaphore(hw, [&] {
    HWL_STATUS status = SelectPage(adapter, kTransceiverPage);
    if (status == HWL_SUCCESS) status = SetAnalogBits(adapter, kVelnikTransceiver, kVelnikTransceiverBit, on);
    if (status == HWL_SUCCESS) status = SetAnalogBits(adapter, kVelnikTransceiverMore, 0x01, on);
    return status;
  });
}

// Dorran's analog trim for MAC loopback: 0x24 bit 4 and bits 4-7 of 11-13.
HWL_STATUS SetDorranTrim(HwlAdapter* adapter, bool on) {
  HWL_STATUS status = SetAnalogBits(adapter, kDorranTransceiver, kTrimBit, on);
  for (const std::uint32_t reg : kTrimRegisters) {
    if (status == HWL_SUCCESS) status = SetAnalogBits(adapter, reg, kTrimBits, on);
  }
  return status;
}

HWL_STATUS UndoDorranTrim(HwlAdapter* adapter) {
  std::uint8_t value = 0;
  const HWL_STATUS read = _HwlLan10gReadAnalogRegister8(adapter, kDorranTransceiver, &value);
  if (read != HWL_SUCCESS) return read;
  return (value & kTrimBit) != 0 ? SetDorranTrim(adapter, false) : HWL_SUCCESS;
}

// AUTOC with its mode (bits 13-15) replaced, `clear` cleared, `set` set and
// negotiation restarted; velnik's pipeline then takes it.
void WriteAutocMode(HwlAdapter* adapter, lan10g_hw* hw, std::uint32_t mode, std::uint32_t clear, std::uint32_t set) {
  const std::uint32_t kept = HwlReadRegister32(adapter, LAN10G_AUTOC) & ~(kAutocMode | clear);
  WriteAutoc(adapter, hw, kept | mode | set | LAN10G_AUTOC_AN_RESTART);
  if (Lan10gIsVelnik(adapter->MacType)) RestartPipeline(hw);
}
// The port's own mode, as the boot copy holds it.
std::uint32_t BootMode(const lan10g_hw* hw) { return hw->mac.stored_autoc & kAutocMode; }

// The loopback's way in (`on`) or out; on success the recorded mode
// follows: `mode` in, none out.
HWL_STATUS Recorded(Lan10gAdapterContext* context, HWL_STATUS status, bool on, std::uint32_t mode) {
  if (status == HWL_SUCCESS) context->AppliedLoopbackMode = on ? mode : LAN10G_LOOPBACK_NONE;
  return status;
}

// ---- MAC loopback ---------------------------------------------------------------------------

HWL_STATUS SetMacLoopback(HwlAdapter* adapter, Lan10gAdapterContext* context, bool on) {
  lan10g_hw* hw = &context->Hw;
  const bool early = Lan10gIsEarly(adapter->MacType);
  if (on) {
    Trace("Entering MAC loopback\n");
    if (early) {
      const bool gigabit = adapter->LinkSettings.ForcedSpeedDuplex == HWL_SPEED_1000_FULL;
      WriteAutocMode(adapter, hw, gigabit ? 0 : kAutocMode10G, 0, LAN10G_AUTOC_FORCE_LINK_UP);
    }
  } else {
    SetRegisterBits(adapter, kMacLoopbackControl, kMacLoopback, false);
    if (early) WriteAutocMode(adapter, hw, BootMode(hw), LAN10G_AUTOC_FORCE_LINK_UP, 0);
  }
  if (!early) SetRegisterBits(adapter, kMacForceLink, kForceLinkUp, on);
  if (on) {
    SetRegisterBits(adapter, kMacLoopbackControl, kMacLoopback, true);
    if (Lan10gIsDorran(adapter->MacType)) (void)SetDorranTrim(adapter, true);  // the loopback runs without it too
  }
  Trace(on ? "Applied MAC loopback mode.\n" : "Cleared MAC loopback mode.\n");
  return Recorded(context, HWL_SUCCESS, on, LAN10G_LOOPBACK_MAC);
}

// ---- PHY loopback ---------------------------------------------------------------------------

HWL_STATUS SetPhyLoopbackMode(HwlAdapter* adapter, Lan10gAdapterContext* context, bool on) {
  if (!HasPhyLoopbacks(&context->Hw)) return NotImplemented();
  const bool tessal = Lan10gIsTessal(adapter->MacType);
  Trace(on ? "Setting up PHY 10G PCS DSQ System Loopback\n" : "Undo PHY 10G PCS DSQ System Loopback\n");
  if (tessal && !on) SetRegisterBits(adapter, kMacForceLink, kForceLinkUp, false);
  const HWL_STATUS status = SetMdioBits(adapter, kPcsDevice, kControlRegister, kMdioLoopback, on);
  if (status != HWL_SUCCESS) return status;
  if (on) {
    if (tessal) SetRegisterBits(adapter, kMacForceLink, kForceLinkUp, true);
    if (context->Hw.phy.type == lan10g_phy_tn) HwlDelayMilliseconds(kPhyLoopbackSettleMs);
  }
  Trace(on ? "Applied PHY loopback mode.\n" : "Cleared PHY loopback mode.\n");
  return Recorded(context, HWL_SUCCESS, on, LAN10G_LOOPBACK_PHY);
}

// ---- transceiver loopback -------------------------------------------------------------------

HWL_STATUS SetTransceiverLoopback(HwlAdapter* adapter, Lan10gAdapterContext* context, bool on) {
  lan10g_hw* hw = &context->Hw;
  HWL_STATUS status = HWL_SUCCESS;
  if (Lan10gIsDorran(adapter->MacType)) {
    Trace(on ? "Setting up Brevik loopback\n" : "Clearing Brevik loopback\n");
    status = SetAnalogBits(adapter, kDorranTransceiver, kDorranTransceiverBit, on);
    if (status == HWL_SUCCESS) status = SetAnalogBits(adapter, kDorranTransceiverMore, 0x10, on);
  } else if (Lan10gIsVelnik(adapter->MacType)) {
    Trace(on ? "Setting up Talvo loopback\n" : "Clearing Talvo loopback\n");
    // The link's mode changes whatever the analog core answers.
    if (on) WriteAutocMode(adapter, hw, kAutocModeSerial, 0, 0);
    status = SetVelnikTransceiver(adapter, hw, on);
    if (!on) WriteAutocMode(adapter, hw, BootMode(hw), 0, 0);
    if (status == HWL_SUCCESS) Trace(on ? "Applied transceiver loopback mode.\n" : "Cleared transceiver loopback mode.\n");
  } else {
    return NotImplemented();
  }
  return Recorded(context, status, on, LAN10G_LOOPBACK_TRANSCEIVER);
}

// ---- external loopback ----------------------------------------------------------------------

bool SfpSuitsAnalogLoopback(HwlAdapter* adapter) {
  std::uint32_t abilities = 0;
  if (HwlGetPhySpeedAbilities(adapter, &abilities) != HWL_SUCCESS) return false;
  for (const std::uint32_t suited : kSfpAbilities) {
    if (abilities == suited) return true;
  }
  return false;
}

// The velnik's analog table under the semaphore, then the pipeline restart,
// which runs even when the semaphore was refused.
HWL_STATUS WriteVelnikExternalAnalog(HwlAdapter* adapter, lan10g_hw* hw, bool loopback) {
  const HWL_STATUS status = UnderSemaphore(hw, [&] {
    Trace(loopback ? "Applying analog settings for external loopback\n" : "Applying default analog settings\n");
    return WriteExternalAnalog(adapter, loopback);
  });
  RestartPipeline(hw);
  return status;
}

std::uint16_t PhyState(HwlAdapter* adapter) {
  std::uint16_t value = 0;
  // An unanswered read shows no state: the trace then says NOT.
  if (_HwlLan10gReadPhyRegister16Ex(adapter, kAutonegDevice, kPhyStateRegister, &value) != HWL_SUCCESS) return 0xFF;
  return static_cast<std::uint16_t>(value >> kPhyStateShift & kPhyStateMask);
}

HWL_STATUS ApplyExternalLoopback(HwlAdapter* adapter, Lan10gAdapterContext* context) {
  lan10g_hw* hw = &context->Hw;
  HWL_STATUS status = HWL_SUCCESS;
  if (HwlGetMediaType(adapter) == 1) {
    Trace("Setting external loopback for fiber\n");
    if (IsVelnikSfpPlus(hw) && SerialSfi(adapter) && SfpSuitsAnalogLoopback(adapter)) {
      status = WriteVelnikExternalAnalog(adapter, hw, true);
    }
    if (status == HWL_SUCCESS) Trace("Applied external loopback mode.\n");
  } else if (IsVelnikXaui(hw)) {
    Trace("Setting external loopback for XAUI\n");
    Trace("Applied external loopback mode.\n");
  } else if (Lan10gIsTessal(adapter->MacType) && HwlGetMediaType(adapter) == 0) {
    Trace("Setting external loopback for copper\n");
    status = SetMdioBits(adapter, kPmaDevice, kExternalLoopbackRegister, kExternalLoopback, true);
    if (status == HWL_SUCCESS) {
      Trace("Applied external loopback mode.\n");
      HwlDebugPrint(LAN10G_TRACE_LINK, "External loopback mode %s established.\n",
                    PhyState(adapter) == kStateLoopback ? "" : "NOT");
    }
  } else {
    return NotImplemented();
  }
  if (status != HWL_SUCCESS) return status;
  context->AppliedLoopbackMode = LAN10G_LOOPBACK_EXTERNAL;
  return HWL_SUCCESS;
}

HWL_STATUS ClearExternalLoopback(HwlAdapter* adapter, Lan10gAdapterContext* context) {
  lan10g_hw* hw = &context->Hw;
  HWL_STATUS status = HWL_SUCCESS;
  if (Lan10gIsTessal(adapter->MacType)) {
    status = SetMdioBits(adapter, kPmaDevice, kExternalLoopbackRegister, kExternalLoopback, false);
    if (status == HWL_SUCCESS) {
      Trace("Cleared external loopback mode.\n");
      HwlDelayMilliseconds(kExternalClearSettleMs);
      HwlDebugPrint(LAN10G_TRACE_LINK, "PHY state %s moved to autonegotiation.\n",
                    PhyState(adapter) == kStateAutoneg ? "" : "NOT");
    }
  } else if (Lan10gIsVelnik(adapter->MacType)) {
    status = WriteVelnikExternalAnalog(adapter, hw, false);
    if (status == HWL_SUCCESS) Trace("Cleared external loopback mode.\n");
  } else {
    status = NotImplemented();
  }
  context->AppliedLoopbackMode = LAN10G_LOOPBACK_NONE;
  return status;
}

// The mode the analog core and the PHY hold, once the MAC's is ruled out.
HWL_STATUS ReadOutsideLoopback(HwlAdapter* adapter, lan10g_hw* hw, std::uint32_t* mode) {
  if (HwlGetMediaType(adapter) != 0) {
    std::uint8_t value = 0;
    if (Lan10gIsDorran(adapter->MacType)) {
      const HWL_STATUS status = _HwlLan10gReadAnalogRegister8(adapter, kDorranTransceiver, &value);
      if (status != HWL_SUCCESS) return status;
      if ((value & kDorranTransceiverBit) != 0) *mode = LAN10G_LOOPBACK_TRANSCEIVER;
      return HWL_SUCCESS;
    }
    if (!Lan10gIsVelnik(adapter->MacType)) return HWL_SUCCESS;
    HWL_STATUS status = ReadOnPage(adapter, hw, kTransceiverPage, kVelnikTransceiver, &value);
    if (status != HWL_SUCCESS) return status;
    if ((value & kVelnikTransceiverBit) != 0) {
      *mode = LAN10G_LOOPBACK_TRANSCEIVER;
      return HWL_SUCCESS;
    }
    if (!IsVelnikSfpPlus(hw) || !SerialSfi(adapter)) return HWL_SUCCESS;
    status = ReadOnPage(adapter, hw, kExternalPage, kExternalMarker, &value);
    if (status == HWL_SUCCESS && value == kExternalMarkerValue) *mode = LAN10G_LOOPBACK_EXTERNAL;
    return status;
  }
  if (!HasPhyLoopbacks(hw)) return NotImplemented();
  std::uint16_t value = 0;
  if (Lan10gIsTessal(adapter->MacType)) {
    const HWL_STATUS status = _HwlLan10gReadPhyRegister16Ex(adapter, kPmaDevice, kExternalLoopbackRegister, &value);
    if (status != HWL_SUCCESS) return status;
    if ((value & kExternalLoopback) != 0) {
      *mode = LAN10G_LOOPBACK_EXTERNAL;
      return HWL_SUCCESS;
    }
  }
  const HWL_STATUS status = _HwlLan10gReadPhyRegister16Ex(adapter, kPcsDevice, kControlRegister, &value);
  if (status == HWL_SUCCESS && (value & kMdioLoopback) != 0) *mode = LAN10G_LOOPBACK_PHY;
  return status;
}

}  // namespace

HWL_STATUS _HwlLan10gGetLoopbackMode(HwlAdapter* adapter, std::uint32_t* mode) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (mode == nullptr) return HWL_INVALID_PARAMETER;
  *mode = LAN10G_LOOPBACK_NONE;
  if ((HwlReadRegister32(adapter, kMacLoopbackControl) & kMacLoopback) != 0) {
    *mode = LAN10G_LOOPBACK_MAC;
    return HWL_SUCCESS;
  }
  if (hw->mac.reduced_platform != 0) return HWL_SUCCESS;
  return ReadOutsideLoopback(adapter, hw, mode);
}

HWL_STATUS _HwlLan10gRevertLoopbackMode(HwlAdapter* adapter, std::uint32_t mode) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS status = HWL_SUCCESS;
  switch (mode) {
    case LAN10G_LOOPBACK_NONE: break;
    case LAN10G_LOOPBACK_MAC: status = SetMacLoopback(adapter, context, false); break;
    case LAN10G_LOOPBACK_PHY: status = SetPhyLoopbackMode(adapter, context, false); break;
    case LAN10G_LOOPBACK_TRANSCEIVER: status = SetTransceiverLoopback(adapter, context, false); break;
    case LAN10G_LOOPBACK_EXTERNAL: status = ClearExternalLoopback(adapter, context); break;
    default: status = NotImplemented(); break;
  }
  context->AppliedLoopbackMode = LAN10G_LOOPBACK_NONE;
  return status;
}

HWL_STATUS _HwlLan10gApplyLoopbackMode(HwlAdapter* adapter, std::uint32_t mode) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  switch (mode) {
    case LAN10G_LOOPBACK_NONE: return HWL_SUCCESS;
    case LAN10G_LOOPBACK_MAC: return SetMacLoopback(adapter, context, true);
    case LAN10G_LOOPBACK_PHY: return SetPhyLoopbackMode(adapter, context, true);
    case LAN10G_LOOPBACK_TRANSCEIVER: return SetTransceiverLoopback(adapter, context, true);
    case LAN10G_LOOPBACK_EXTERNAL: return ApplyExternalLoopback(adapter, context);
    default: return NotImplemented();
  }
}

HWL_STATUS _HwlLan10gSetLoopbackMode(HwlAdapter* adapter, const HwlLinkSettings* settings) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (settings == nullptr) return HWL_INVALID_PARAMETER;
  if (Lan10gIsDorran(adapter->MacType)) (void)UndoDorranTrim(adapter);  // a trim left is harmless to the modes
  std::uint32_t current = LAN10G_LOOPBACK_NONE;
  // A mode that cannot be read (a PHY without loopbacks) counts as none, so
  // the MAC's loopback still comes and goes there.
  if (_HwlLan10gGetLoopbackMode(adapter, &current) != HWL_SUCCESS) Trace("_HwlLan10gGetLoopbackMode failed!\n");
  if (current == settings->LoopbackMode) {
    context->AppliedLoopbackMode = current;
    return HWL_SUCCESS;
  }
  HWL_STATUS status = _HwlLan10gRevertLoopbackMode(adapter, current);
  if (status != HWL_SUCCESS) {
    Trace("_HwlLan10gRevertLoopbackMode failed!\n");
    return status;
  }
  status = _HwlLan10gApplyLoopbackMode(adapter, settings->LoopbackMode);
  if (status != HWL_SUCCESS) Trace("_HwlLan10gApplyLoopbackMode failed!\n");
  return status;
}

HWL_STATUS _HwlLan10gSetPhyLoopback(HwlAdapter* adapter, std::uint32_t on) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlLinkState state{};
  (void)HwlGetLinkState(adapter, &state);  // always answers 0
  if (hw->phy.type == lan10g_phy_tn) {
    std::uint16_t value = 0;
    HWL_STATUS status = HwlReadPhyRegister16Ex(adapter, kPhyXsDevice, kControlRegister, &value);
    if (status != HWL_SUCCESS) return status;
    value = static_cast<std::uint16_t>(on != 0 ? value | kMdioLoopback : value & ~kMdioLoopback);
    return HwlWritePhyRegister16Ex(adapter, kPhyXsDevice, kControlRegister, value);
  }
  if (on != 0 && state.LoopbackMode != LAN10G_LOOPBACK_NONE) return NotImplemented();
  SetRegisterBits(adapter, kPhyLoopbackControl, kPhyLoopback, on != 0);
  return HWL_SUCCESS;
}
