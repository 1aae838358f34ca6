// The sarrow family's chip file (MAC types 9 to 12).
#include "lan1g_sarrow.h"

#include <cstdint>
#include <iterator>

#include "lan1g_api.h"
#include "lan1g_link_generic.h"
#include "lan1g_mac_generic.h"
#include "lan1g_nvm_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_setup.h"

namespace {

constexpr std::uint32_t kInterruptCause = 0x000C0;
constexpr std::uint32_t kInterruptMaskClear = 0x000D8;
constexpr std::uint32_t kReceiveControl = 0x00100;
constexpr std::uint32_t kTransmitControl = 0x00400;
constexpr std::uint32_t kPacketBufferAllocation = 0x01000;
constexpr std::uint32_t kTxDescriptorHead = 0x03810;
constexpr std::uint32_t kTxDescriptorTail = 0x03818;
constexpr std::uint32_t kTxDescriptorControl = 0x03828;
constexpr std::uint32_t kTxFifoHead = 0x03410;
constexpr std::uint32_t kTxFifoTail = 0x03418;
constexpr std::uint32_t kTxFifoHeadSaved = 0x03420;
constexpr std::uint32_t kTxFifoTailSaved = 0x03428;

// Device control.
constexpr std::uint32_t kCtrlSetLinkUp = 0x00000040;
constexpr std::uint32_t kCtrlForceSpeedDuplex = 0x00001800;
constexpr std::uint32_t kCtrlDeviceReset = 0x04000000;
constexpr std::uint32_t kCtrlPhyReset = 0x80000000;
// EEPROM control: the SPI select and address-width straps.
constexpr std::uint32_t kEecdAddressBits = 0x00000400;
constexpr std::uint32_t kEecdSpi = 0x00002000;
// Others.
constexpr std::uint32_t kMancSmbusEnabled = 0x00000001;  // manageability needs the PHY
constexpr std::uint32_t kMancArpEnabled = 0x00002000;
constexpr std::uint32_t kTctlEnable = 0x00000002;
constexpr std::uint32_t kTctlPadShortPackets = 0x00000008;
constexpr std::uint32_t kTxdctlKeep = 0xFFC0FFFF;
constexpr std::uint32_t kTxdctlThresholds = 0x01010000;
// LED 1 shows link/activity, LED 3 its own mode, whatever the NVM chose.
constexpr std::uint32_t kLedctlLed1Mode = 0x00000F00;
constexpr std::uint32_t kLedctlModes = 0x07000300;

constexpr std::int32_t kOverrideSpiSmall = 1;
constexpr std::int32_t kOverrideSpiLarge = 2;
constexpr std::int32_t kOverrideMicrowireSmall = 3;
constexpr std::int32_t kOverrideMicrowireLarge = 4;
constexpr std::uint16_t kNvmSizeWord = 0x12;
constexpr std::uint16_t kNvmSizeShift = 10;
constexpr std::uint16_t kNvmSizeMask = 0x7;
constexpr std::uint16_t kNvmSizeBaseShift = 7;

constexpr std::uint32_t kQuarnPhyId = 0x02A80380;

// PHY registers (the paged ones in the quarn encoding).
constexpr std::uint32_t kPhyControl = 0;
constexpr std::uint32_t kPhyPartnerAbility = 5;
constexpr std::uint32_t kPhyAutonegExpansion = 6;
constexpr std::uint32_t kPhyIdleErrors = 10;  // 1000BASE-T status: idle errors in the low byte
constexpr std::uint32_t kPhySpecificControl = 16;
constexpr std::uint32_t kPhyPowerManagement = 20;
constexpr std::uint32_t kPhyAnalogSpare = 0x2F5B;  // transmitter gate while the analog side changes
constexpr std::uint32_t kPhyFfeSetting = 0x1F35;
constexpr std::uint32_t kPhyTtlSetting = 0x1F33;
constexpr std::uint32_t kPhyFuseStatus = 0x20D1;
constexpr std::uint32_t kPhyFuse = 0x20D0;
constexpr std::uint32_t kPhyFuseTrim = 0x20DC;
constexpr std::uint32_t kPhyFuseControl = 0x20DE;
constexpr std::uint32_t kPhyDsp[] = {0x1171, 0x1271, 0x1471, 0x1871};   // channels A-D
constexpr std::uint32_t kPhyGain[] = {0x1172, 0x1272, 0x1472, 0x1872};  // channels A-D

constexpr std::uint16_t kAnalogTransmitterOff = 0x0003;
constexpr std::uint16_t kControlAnalogHold = 0x0140;     // 1000 Mb/s full duplex, no autonegotiation
constexpr std::uint16_t kControlAnalogRelease = 0x3300;  // autonegotiation on and restarted
constexpr std::uint16_t kPartnerAutonegAble = 0x0001;
constexpr std::uint16_t kParallelDetectFault = 0x0010;
constexpr std::uint16_t kPartner100Full = 0x0100;
constexpr std::uint16_t kPartner10Full = 0x0040;
constexpr std::uint16_t kSmartSpeed = 0x0080;
constexpr std::uint16_t kD3Lplu = 0x0010;
constexpr std::uint16_t kLedSpeedMode = 0x0020;
constexpr std::uint16_t kDspFixed = 0xC000;
constexpr std::uint16_t kDspKeep = 0x3FFF;
constexpr std::uint16_t kDspDefault = 0x8000;
constexpr std::uint16_t kFfeIdleErrors = 0x0069;
constexpr std::uint16_t kFfeDefault = 0x002A;
constexpr std::uint16_t kTtlOn = 0x0002;
constexpr std::uint16_t kTtlOff = 0x0000;
constexpr std::uint16_t kFuseUntrimmed = 0x0100;
constexpr std::uint16_t kFuseKeep = 0xF000;
constexpr std::uint16_t kFuseFine = 0x0F80;
constexpr std::uint16_t kFuseCoarse = 0x0070;
constexpr std::uint16_t kCoarseThreshold = 0x0040;
constexpr std::uint16_t kCoarseStep = 0x0010;
constexpr std::uint16_t kFineStep = 0x0080;
constexpr std::uint16_t kFineStepAtThreshold = 0x0500;
constexpr std::uint16_t kFuseEnableTrim = 0x0002;

constexpr std::uint32_t kDspDisabled = 0;
constexpr std::uint32_t kDspEnabled = 1;
constexpr std::uint32_t kDspActivated = 2;
constexpr std::uint32_t kFfeEnabled = 0;
constexpr std::uint32_t kFfeActive = 1;

constexpr std::uint16_t kSpeed10 = 10;
constexpr std::uint16_t kSpeed100 = 100;
constexpr std::uint16_t kSpeed1000 = 1000;
constexpr std::uint16_t kHalfDuplex = 1;

// The DSP and FFE adaptation: a cable at least this long is "long".
constexpr std::uint16_t kLongCable = 50;
constexpr std::uint32_t kIdleErrorLimit = 5;
constexpr std::uint32_t kIdleReads = 20;
constexpr std::uint32_t kIdleReadsWithErrors = 100;

constexpr std::uint16_t kTtlToggleLimit = 10;

// The FIFO stalls when a frame wraps it; frames up to this long never do.
constexpr std::uint16_t kFifoSafeLength = 1008;
constexpr std::uint32_t kFifoPad = 992;
constexpr std::uint32_t kFifoHeaderRound = 31;
constexpr std::uint32_t kFifoAlign = 0xFFFFFFF0;

// The script's writes after the analog hold, per revision.
struct ScriptWrite {
  std::uint32_t reg;
  std::uint16_t value;
};
constexpr ScriptWrite kFirstRevisionScript[] = {
    {0x1F95, 0x0001}, {0x1F71, 0xBD21}, {0x1F79, 0x0018}, {0x1F30, 0x1600}, {0x1F31, 0x0014},
    {0x1F32, 0x161C}, {0x1F94, 0x0003}, {0x1F96, 0x003F}, {0x2010, 0x0008},
};
constexpr ScriptWrite kSecondRevisionScript[] = {{0x1F73, 0x0099}};

// Metres, by the gain index the four channels give.
constexpr std::uint8_t kCableLength[128] = {
    5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,    // 0-15
    5,   10,  10,  10,  10,  10,  10,  10,  20,  20,  20,  20,  20,  25,  25,  25,   // 16-31
    25,  25,  25,  25,  30,  30,  30,  30,  40,  40,  40,  40,  40,  40,  40,  40,   // 32-47
    40,  50,  50,  50,  50,  50,  50,  50,  60,  60,  60,  60,  60,  60,  60,  60,   // 48-63
    60,  70,  70,  70,  70,  70,  70,  80,  80,  80,  80,  80,  80,  90,  90,  90,   // 64-79
    90,  90,  90,  90,  90,  90,  100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  // 80-95
    100, 100, 100, 100, 110, 110, 110, 110, 110, 110, 110, 110, 110, 110, 110, 110,  // 96-111
    110, 110, 110, 110, 110, 110, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120,  // 112-127
};
constexpr std::uint32_t kGainLimit = 127;  // a channel's index must be below it (and not 0)
constexpr std::uint32_t kShortSum = 200;
constexpr std::uint16_t kCableMargin = 10;

lan1g_sarrow_spec& Spec(lan1g_hw* hw) { return hw->chip_spec.sarrow; }
bool IsFirstRevision(const lan1g_hw* hw) { return hw->mac.type == lan1g_sarrow || hw->mac.type == lan1g_nessil; }
bool IsSecondRevision(const lan1g_hw* hw) {
  return hw->mac.type == lan1g_sarrow_2 || hw->mac.type == lan1g_nessil_2;
}
bool IsNessil(const lan1g_hw* hw) { return hw->mac.type == lan1g_nessil; }

[[nodiscard]] std::int32_t ReadPhy(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data) {
  *data = 0;
  return lan1g_read_phy_reg(hw, reg, data);
}
[[nodiscard]] std::int32_t WritePhy(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data) {
  return lan1g_write_phy_reg(hw, reg, data);
}
// Read, change, write one PHY register; the first failure is the result.
template <typename Change>
[[nodiscard]] std::int32_t UpdatePhy(lan1g_hw* hw, std::uint32_t reg, Change change) {
  std::uint16_t data = 0;
  const std::int32_t ret_val = ReadPhy(hw, reg, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return WritePhy(hw, reg, change(data));
}

void SetLedModes(lan1g_hw* hw) {
  const std::uint32_t ledctl = lan1g_read_reg(hw, LAN1G_LEDCTL);
  lan1g_write_reg(hw, LAN1G_LEDCTL, (ledctl & ~kLedctlLed1Mode) | kLedctlModes);
}

// Runs `change` with the transmitter gated and the PHY held at 1000 full,
// then restarts autonegotiation and ungates it; any failure ends it there.
template <typename Change>
[[nodiscard]] std::int32_t WithAnalogHold(lan1g_hw* hw, Change change) {
  std::uint16_t saved = 0;
  std::int32_t ret_val = ReadPhy(hw, kPhyAnalogSpare, &saved);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = WritePhy(hw, kPhyAnalogSpare, kAnalogTransmitterOff);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  lan1g_msec_delay(20);
  ret_val = WritePhy(hw, kPhyControl, kControlAnalogHold);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = change();
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = WritePhy(hw, kPhyControl, kControlAnalogRelease);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  lan1g_msec_delay(20);
  return WritePhy(hw, kPhyAnalogSpare, saved);
}

// The nessil's analog fuse, trimmed once unless the part says it already is.
// A fuse that cannot be read is left alone rather than trimmed from 0.
void TrimFuse(lan1g_hw* hw) {
  std::uint16_t status = 0;
  if (ReadPhy(hw, kPhyFuseStatus, &status) != LAN1G_SUCCESS) return;
  if ((status & kFuseUntrimmed) != 0) return;
  std::uint16_t fuse = 0;
  if (ReadPhy(hw, kPhyFuse, &fuse) != LAN1G_SUCCESS) return;
  std::uint16_t fine = fuse & kFuseFine;
  std::uint16_t coarse = fuse & kFuseCoarse;
  if (coarse > kCoarseThreshold) {
    coarse = static_cast<std::uint16_t>(coarse - kCoarseStep);
    fine = static_cast<std::uint16_t>(fine - kFineStep);
  } else if (coarse == kCoarseThreshold) {
    fine = static_cast<std::uint16_t>(fine - kFineStepAtThreshold);
  }
  const std::uint16_t trim =
      static_cast<std::uint16_t>((fuse & kFuseKeep) | (fine & kFuseFine) | (coarse & kFuseCoarse));
  (void)WritePhy(hw, kPhyFuseTrim, trim);
  (void)WritePhy(hw, kPhyFuseControl, kFuseEnableTrim);
}

// Counts idle errors for up to 20 ms (100 once any are seen); more than a few
// on a short cable set the FFE for it.
[[nodiscard]] std::int32_t AdaptFfe(lan1g_hw* hw) {
  std::uint16_t data = 0;
  // The first read only clears the count.
  std::int32_t ret_val = ReadPhy(hw, kPhyIdleErrors, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  std::uint32_t errors = 0;
  std::uint32_t limit = kIdleReads;
  for (std::uint32_t i = 0; i < limit; ++i) {
    lan1g_usec_delay(1000);
    ret_val = ReadPhy(hw, kPhyIdleErrors, &data);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    errors += data & 0xFF;
    if (errors > kIdleErrorLimit) {
      Spec(hw).ffe_adjust_state = kFfeActive;
      return WritePhy(hw, kPhyFfeSetting, kFfeIdleErrors);
    }
    if (errors != 0) limit = kIdleReadsWithErrors;
  }
  return LAN1G_SUCCESS;
}

[[nodiscard]] std::int32_t DspAfterLinkUp(lan1g_hw* hw) {
  std::uint16_t speed = 0;
  std::uint16_t duplex = 0;
  std::int32_t ret_val = lan1g_get_speed_and_duplex(hw, &speed, &duplex);
  if (ret_val != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Error getting link speed and duplex\n");
    return ret_val;
  }
  if (speed != kSpeed1000) return LAN1G_SUCCESS;

  ret_val = lan1g_get_cable_length(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  const bool long_cable = hw->phy.min_cable_length >= kLongCable;

  if (Spec(hw).dsp_adjust_state == kDspEnabled && long_cable) {
    for (const std::uint32_t reg : kPhyDsp) {
      ret_val = UpdatePhy(hw, reg, [](std::uint16_t data) { return static_cast<std::uint16_t>(data & ~kDspFixed); });
      if (ret_val != LAN1G_SUCCESS) return ret_val;
    }
    Spec(hw).dsp_adjust_state = kDspActivated;
  }
  if (Spec(hw).ffe_adjust_state != kFfeEnabled || long_cable) return LAN1G_SUCCESS;
  return AdaptFfe(hw);
}

[[nodiscard]] std::int32_t DspAfterLinkDown(lan1g_hw* hw) {
  std::int32_t ret_val = LAN1G_SUCCESS;
  if (Spec(hw).dsp_adjust_state == kDspActivated) {
    ret_val = WithAnalogHold(hw, [hw] {
      for (const std::uint32_t reg : kPhyDsp) {
        const std::int32_t status = UpdatePhy(
            hw, reg, [](std::uint16_t data) { return static_cast<std::uint16_t>((data & kDspKeep) | kDspDefault); });
        if (status != LAN1G_SUCCESS) return status;
      }
      return LAN1G_SUCCESS;
    });
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    Spec(hw).dsp_adjust_state = kDspEnabled;
  }
  if (Spec(hw).ffe_adjust_state == kFfeActive) {
    ret_val = WithAnalogHold(hw, [hw] { return WritePhy(hw, kPhyFfeSetting, kFfeDefault); });
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    Spec(hw).ffe_adjust_state = kFfeEnabled;
  }
  return ret_val;
}

// The accessors of the adaptation states act on the quarn PHY only.
bool QuarnOnly(const lan1g_hw* hw, const char* name) {
  if (hw->phy.type == lan1g_phy_quarn) return true;
  HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Supported only on Quarn (Rev 1) PHY.\n", name);
  return false;
}

}  // namespace

// ---- parameters ---------------------------------------------------------------------------
void lan1g_init_function_pointers_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->mac.ops.init_params = lan1g_init_mac_params_sarrow;
  hw->nvm.ops.init_params = lan1g_init_nvm_params_sarrow;
  hw->phy.ops.init_params = lan1g_init_phy_params_sarrow;
}

std::int32_t lan1g_init_mac_params_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->phy.media_type = lan1g_media_type_copper;
  hw->mac.mta_reg_count = 128;
  hw->mac.rar_entry_count = 15;
  hw->mac.asf_firmware_present = true;

  lan1g_mac_ops& mac = hw->mac.ops;
  mac.get_bus_info = lan1g_get_bus_info_pci_generic;
  mac.set_lan_id = lan1g_set_lan_id_single_port;
  mac.reset_hw = lan1g_reset_hw_sarrow;
  mac.init_hw = lan1g_init_hw_sarrow;
  mac.setup_link = lan1g_setup_link_generic;
  mac.setup_media_link = lan1g_setup_copper_link_sarrow;
  mac.check_for_link = lan1g_check_for_link_sarrow;
  mac.get_link_up_info = lan1g_get_link_up_info_sarrow;
  mac.update_mc_addr_list = lan1g_update_mc_addr_list_generic;
  mac.write_vfta = lan1g_write_vfta_generic;
  mac.clear_vfta = lan1g_clear_vfta_generic;
  mac.id_led_init = lan1g_id_led_init_generic;
  mac.setup_led = lan1g_setup_led_sarrow;
  mac.cleanup_led = lan1g_cleanup_led_sarrow;
  mac.led_on = lan1g_led_on_generic;
  mac.led_off = lan1g_led_off_generic;
  mac.clear_hw_cntrs = lan1g_clear_hw_cntrs_sarrow;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_nvm_params_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_nvm_info& nvm = hw->nvm;
  std::uint32_t eecd = lan1g_read_reg(hw, LAN1G_EECD);
  // An override names the part's size whatever the strap says.
  if (nvm.override == kOverrideSpiSmall || nvm.override == kOverrideMicrowireSmall) {
    eecd &= ~kEecdAddressBits;
  } else if (nvm.override == kOverrideSpiLarge || nvm.override == kOverrideMicrowireLarge) {
    eecd |= kEecdAddressBits;
  }
  const bool large = (eecd & kEecdAddressBits) != 0;

  bool spi = false;
  if (nvm.override == kOverrideSpiSmall || nvm.override == kOverrideSpiLarge) {
    spi = true;
  } else if (nvm.override == kOverrideMicrowireSmall || nvm.override == kOverrideMicrowireLarge) {
    spi = false;
  } else {
    spi = (eecd & kEecdSpi) != 0;
  }

  nvm.ops.acquire = lan1g_acquire_nvm_generic;
  nvm.ops.release = lan1g_release_nvm_generic;
  nvm.ops.update_checksum = lan1g_update_nvm_checksum_generic;
  nvm.ops.valid_led_default = lan1g_valid_led_default_generic;
  nvm.ops.validate_checksum = lan1g_validate_nvm_checksum_generic;
  if (!spi) {
    nvm.type = lan1g_nvm_eeprom_microwire;
    nvm.address_bits = large ? 8 : 6;
    nvm.delay_usec = 50;
    nvm.opcode_bits = 3;
    nvm.word_size = large ? 256 : 64;
    nvm.ops.read = lan1g_read_nvm_microwire;
    nvm.ops.write = lan1g_write_nvm_microwire;
    return LAN1G_SUCCESS;
  }

  nvm.type = lan1g_nvm_eeprom_spi;
  nvm.address_bits = large ? 16 : 8;
  nvm.delay_usec = 1;
  nvm.opcode_bits = 8;
  nvm.page_size = large ? 32 : 8;
  nvm.ops.read = lan1g_read_nvm_spi;
  nvm.ops.write = lan1g_write_nvm_spi;
  // The smallest part until the image says how big it is.
  nvm.word_size = 64;
  std::uint16_t size_word = 0;
  const std::int32_t ret_val = nvm.ops.read(hw, kNvmSizeWord, 1, &size_word);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  const std::uint16_t size = (size_word >> kNvmSizeShift) & kNvmSizeMask;
  if (size != 0) nvm.word_size = static_cast<std::uint16_t>(1u << (size + kNvmSizeBaseShift));
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_phy_params_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_phy_info& phy = hw->phy;
  phy.type = lan1g_phy_quarn;
  phy.addr = 1;
  phy.autoneg_mask = 0x2F;
  phy.reset_delay_us = 10000;

  phy.ops.check_polarity = lan1g_check_polarity_quarn;
  phy.ops.force_speed_duplex = lan1g_phy_force_speed_duplex_quarn;
  phy.ops.get_info = lan1g_get_phy_info_quarn;
  phy.ops.get_cable_length = lan1g_get_cable_length_quarn_sarrow;
  phy.ops.get_cfg_done = lan1g_get_cfg_done_generic;
  phy.ops.read_reg = lan1g_read_phy_reg_quarn;
  phy.ops.write_reg = lan1g_write_phy_reg_quarn;
  phy.ops.hw_reset = lan1g_phy_hw_reset_sarrow;
  phy.ops.set_d3_lplu_state = lan1g_set_d3_lplu_state_sarrow;
  phy.ops.power_up = lan1g_power_up_phy_copper;
  phy.ops.power_down = lan1g_power_down_phy_copper_sarrow;

  const std::int32_t ret_val = lan1g_get_phy_id(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return phy.id == kQuarnPhyId ? LAN1G_SUCCESS : LAN1G_ERR_PHY;
}

// ---- the PHY script -------------------------------------------------------------------------
std::int32_t lan1g_phy_init_script_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (Spec(hw).run_phy_script == 0) return LAN1G_SUCCESS;

  lan1g_msec_delay(20);
  std::uint16_t saved = 0;
  const std::int32_t ret_val = ReadPhy(hw, kPhyAnalogSpare, &saved);
  // Without the value to put back the gate would end up holding whatever
  // the failed read left: touch nothing.
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  // The script runs blind from here: a failed write does not stop the rest.
  (void)WritePhy(hw, kPhyAnalogSpare, kAnalogTransmitterOff);
  lan1g_msec_delay(20);
  (void)WritePhy(hw, kPhyControl, kControlAnalogHold);
  lan1g_msec_delay(5);

  if (IsFirstRevision(hw)) {
    for (const ScriptWrite& write : kFirstRevisionScript) (void)WritePhy(hw, write.reg, write.value);
  } else {
    for (const ScriptWrite& write : kSecondRevisionScript) (void)WritePhy(hw, write.reg, write.value);
  }

  (void)WritePhy(hw, kPhyControl, kControlAnalogRelease);
  lan1g_msec_delay(20);
  (void)WritePhy(hw, kPhyAnalogSpare, saved);

  if (IsNessil(hw)) TrimFuse(hw);
  return ret_val;
}

// ---- reset and initialisation ---------------------------------------------------------------
std::int32_t lan1g_reset_hw_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  LAN1G_DIAG("%s: Masking off all interrupts\n");
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_write_reg(hw, kReceiveControl, 0);
  lan1g_write_reg(hw, kTransmitControl, kTctlPadShortPackets);
  lan1g_write_flush(hw);
  Spec(hw).fifo_fill_bytes = 0;
  // Let pending transactions end before the reset.
  lan1g_msec_delay(10);

  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  if (IsFirstRevision(hw)) {
    // The first revisions reset their PHY along with the MAC.
    lan1g_write_reg(hw, LAN1G_CTRL, ctrl | kCtrlPhyReset);
    lan1g_write_flush(hw);
    lan1g_msec_delay(5);
  }

  LAN1G_DIAG("%s: Issuing a global reset to Sarrow/Nessil MAC\n");
  if (hw->mac.type == lan1g_sarrow || hw->mac.type == lan1g_sarrow_2) {
    // The sarrows do not take the reset through memory.
    (void)lan1g_write_reg_io(hw, LAN1G_CTRL, ctrl | kCtrlDeviceReset);
  } else {
    lan1g_write_reg(hw, LAN1G_CTRL, ctrl | kCtrlDeviceReset);
  }
  lan1g_msec_delay(20);

  lan1g_write_reg(hw, LAN1G_MANC, lan1g_read_reg(hw, LAN1G_MANC) & ~kMancArpEnabled);
  if (IsFirstRevision(hw)) {
    // The PHY came out of reset: its script again. The MAC reset itself
    // succeeded whatever the script met.
    (void)lan1g_phy_init_script_sarrow(hw);
    SetLedModes(hw);
  }

  // The reset left interrupts enabled and perhaps one pending.
  LAN1G_DIAG("%s: Masking off all interrupts\n");
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_read_reg(hw, kInterruptCause);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_phy_hw_reset_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::int32_t ret_val = lan1g_phy_hw_reset_generic(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  (void)lan1g_phy_init_script_sarrow(hw);
  if (IsFirstRevision(hw)) SetLedModes(hw);
  return ret_val;
}

std::int32_t lan1g_init_hw_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // Without the identification LED the adapter still works.
  if (lan1g_id_led_init(hw) != LAN1G_SUCCESS) LAN1G_DIAG("%s: Error initializing identification LED\n");

  std::int32_t ret_val = ReadPhy(hw, kPhyPowerManagement, &Spec(hw).saved_phy_reg20);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  const std::uint32_t pba = lan1g_read_reg(hw, kPacketBufferAllocation);
  Spec(hw).fifo_start = (pba & 0xFFFF) << 7;
  Spec(hw).fifo_bytes = (pba >> 16) * 1024;

  LAN1G_DIAG("%s: Initializing the IEEE VLAN\n");
  lan1g_clear_vfta(hw);
  lan1g_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);

  LAN1G_DIAG("%s: Zeroing the MTA\n");
  for (std::uint32_t i = 0; i < hw->mac.mta_reg_count; ++i) {
    lan1g_write_reg_array(hw, LAN1G_MTA, i, 0);
    lan1g_write_flush(hw);
  }

  ret_val = lan1g_setup_link(hw);

  const std::uint32_t txdctl = lan1g_read_reg(hw, kTxDescriptorControl);
  lan1g_write_reg(hw, kTxDescriptorControl, (txdctl & kTxdctlKeep) | kTxdctlThresholds);
  // Counters start from zero whether or not the link came up.
  lan1g_clear_hw_cntrs_sarrow(hw);
  return ret_val;
}

// ---- link ---------------------------------------------------------------------------------
std::int32_t lan1g_setup_copper_link_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  // The MAC follows the PHY's resolved speed and duplex.
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  ctrl |= kCtrlSetLinkUp;
  ctrl &= ~kCtrlForceSpeedDuplex;
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);

  hw->phy.reset_disable = false;
  if (IsFirstRevision(hw)) {
    Spec(hw).dsp_adjust_state = kDspDisabled;
    hw->phy.mdix = 1;  // the first revisions link reliably on MDI only
  } else {
    Spec(hw).dsp_adjust_state = kDspEnabled;
  }

  std::int32_t ret_val = lan1g_copper_link_setup_quarn(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  if (hw->mac.autoneg && Spec(hw).ffe_adjust_state == kFfeActive) Spec(hw).ffe_adjust_state = kFfeEnabled;
  SetLedModes(hw);
  return lan1g_setup_copper_link_generic(hw);
}

std::int32_t lan1g_check_for_link_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!hw->mac.get_link_status) return LAN1G_SUCCESS;

  bool link = false;
  std::int32_t ret_val = lan1g_phy_has_link_generic(hw, 1, 0, &link);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (!link) return lan1g_config_dsp_after_link_change_sarrow(hw, false);

  hw->mac.get_link_status = false;
  // The downshift flag only informs; the link is up either way.
  (void)lan1g_check_downshift_generic(hw);

  // Forced speed/duplex: the caller configures the rest itself.
  if (!hw->mac.autoneg) return LAN1G_ERR_CONFIG;

  const std::int32_t dsp = lan1g_config_dsp_after_link_change_sarrow(hw, true);
  lan1g_config_collision_dist(hw);
  ret_val = lan1g_config_fc_after_link_up_generic(hw);
  if (ret_val != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Error configuring flow control\n");
    return ret_val;
  }
  return dsp;
}

std::int32_t lan1g_config_dsp_after_link_change_sarrow(lan1g_hw* hw, bool link_up) {
  LAN1G_TRACE_ENTER();
  return link_up ? DspAfterLinkUp(hw) : DspAfterLinkDown(hw);
}

std::int32_t lan1g_get_link_up_info_sarrow(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex) {
  LAN1G_TRACE_ENTER();
  std::int32_t ret_val = lan1g_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  if (ret_val != LAN1G_SUCCESS || !hw->phy.speed_downgraded) return ret_val;

  // A downshifted link may have lost full duplex with the speed: the
  // partner's abilities tell.
  std::uint16_t expansion = 0;
  ret_val = ReadPhy(hw, kPhyAutonegExpansion, &expansion);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if ((expansion & kPartnerAutonegAble) == 0) {
    *duplex = kHalfDuplex;
    return LAN1G_SUCCESS;
  }
  std::uint16_t partner = 0;
  ret_val = ReadPhy(hw, kPhyPartnerAbility, &partner);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if ((*speed == kSpeed100 && (partner & kPartner100Full) == 0) ||
      (*speed == kSpeed10 && (partner & kPartner10Full) == 0)) {
    *duplex = kHalfDuplex;
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_get_cable_length_quarn_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t sum = 0;
  std::uint32_t smallest = kGainLimit;
  for (const std::uint32_t reg : kPhyGain) {
    std::uint16_t data = 0;
    const std::int32_t ret_val = ReadPhy(hw, reg, &data);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    const std::uint32_t gain = data >> 7;
    if (gain == 0 || gain >= kGainLimit) return LAN1G_ERR_PHY;
    sum += gain;
    if (gain < smallest) smallest = gain;
  }
  // On a short cable one channel's gain says little: the others are averaged.
  std::uint32_t index = sum < kShortSum ? (sum - smallest) / 3 : sum / 4;
  // Four indexes below 127 keep it inside the table; kept so for any change.
  if (index >= std::size(kCableLength)) index = std::size(kCableLength) - 1;
  const std::uint16_t metres = kCableLength[index];
  hw->phy.min_cable_length = metres > kCableMargin ? static_cast<std::uint16_t>(metres - kCableMargin) : 0;
  hw->phy.max_cable_length = static_cast<std::uint16_t>(metres + kCableMargin);
  hw->phy.cable_length = static_cast<std::uint16_t>((hw->phy.min_cable_length + hw->phy.max_cable_length) / 2);
  return LAN1G_SUCCESS;
}

// ---- power --------------------------------------------------------------------------------
std::int32_t lan1g_set_d3_lplu_state_sarrow(lan1g_hw* hw, bool active) {
  LAN1G_TRACE_ENTER();
  if (!IsSecondRevision(hw)) return lan1g_set_d3_lplu_state_generic(hw, active);

  std::uint16_t power = 0;
  std::int32_t ret_val = ReadPhy(hw, kPhyPowerManagement, &power);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  if (active) {
    const std::uint16_t advertised = hw->phy.autoneg_advertised;
    // Only when the lowest speed stays advertised.
    if (advertised != 0x2F && advertised != 0x0F && advertised != 0x03) return LAN1G_SUCCESS;
    ret_val = WritePhy(hw, kPhyPowerManagement, static_cast<std::uint16_t>(power | kD3Lplu));
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    // Smart speed would fight the low-power link: off.
    return UpdatePhy(hw, kPhySpecificControl,
                     [](std::uint16_t data) { return static_cast<std::uint16_t>(data & ~kSmartSpeed); });
  }

  ret_val = WritePhy(hw, kPhyPowerManagement, static_cast<std::uint16_t>(power & ~kD3Lplu));
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (hw->phy.smart_speed == 1) {
    return UpdatePhy(hw, kPhySpecificControl,
                     [](std::uint16_t data) { return static_cast<std::uint16_t>(data | kSmartSpeed); });
  }
  if (hw->phy.smart_speed == 2) {
    return UpdatePhy(hw, kPhySpecificControl,
                     [](std::uint16_t data) { return static_cast<std::uint16_t>(data & ~kSmartSpeed); });
  }
  return LAN1G_SUCCESS;
}

void lan1g_power_down_phy_copper_sarrow(lan1g_hw* hw) {
  if ((lan1g_read_reg(hw, LAN1G_MANC) & kMancSmbusEnabled) != 0) return;
  lan1g_power_down_phy_copper(hw);
}

// ---- LEDs and counters --------------------------------------------------------------------
std::int32_t lan1g_setup_led_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t ret_val = ReadPhy(hw, kPhyPowerManagement, &Spec(hw).saved_phy_reg20);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  // The PHY's own speed LED mode would override the MAC's LED control.
  ret_val = WritePhy(hw, kPhyPowerManagement, static_cast<std::uint16_t>(Spec(hw).saved_phy_reg20 & ~kLedSpeedMode));
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  lan1g_write_reg(hw, LAN1G_LEDCTL, hw->mac.ledctl_mode1);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_cleanup_led_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::int32_t ret_val = WritePhy(hw, kPhyPowerManagement, Spec(hw).saved_phy_reg20);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  lan1g_write_reg(hw, LAN1G_LEDCTL, hw->mac.ledctl_default);
  return LAN1G_SUCCESS;
}

void lan1g_clear_hw_cntrs_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_clear_hw_cntrs_base_generic(hw);
  lan1g_clear_family_hw_cntrs(hw, LAN1G_FAMILY_STATS_LOMREY);
}

// ---- entry points for callers outside the tables --------------------------------------------
void lan1g_init_script_state_sarrow(lan1g_hw* hw, bool state) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.type != lan1g_phy_quarn) {
    LAN1G_DIAG("%s: Initialization script not necessary.\n");
    return;
  }
  Spec(hw).run_phy_script = state ? 1 : 0;
}

void lan1g_get_dsp_config_sarrow(lan1g_hw* hw, std::uint32_t* state) {
  LAN1G_TRACE_ENTER();
  if (!QuarnOnly(hw, __func__) || state == nullptr) return;
  *state = Spec(hw).dsp_adjust_state;
}

void lan1g_get_ffe_config_sarrow(lan1g_hw* hw, std::uint32_t* state) {
  LAN1G_TRACE_ENTER();
  if (!QuarnOnly(hw, __func__) || state == nullptr) return;
  *state = Spec(hw).ffe_adjust_state;
}

void lan1g_set_dsp_config_sarrow(lan1g_hw* hw, std::uint32_t state) {
  LAN1G_TRACE_ENTER();
  if (QuarnOnly(hw, __func__)) Spec(hw).dsp_adjust_state = state;
}

void lan1g_set_ffe_config_sarrow(lan1g_hw* hw, std::uint32_t state) {
  LAN1G_TRACE_ENTER();
  if (QuarnOnly(hw, __func__)) Spec(hw).ffe_adjust_state = state;
}

void lan1g_set_ttl_workaround_state_sarrow(lan1g_hw* hw, bool state) {
  LAN1G_TRACE_ENTER();
  if (IsFirstRevision(hw)) Spec(hw).ttl_fix_enabled = state ? 1 : 0;
}

bool lan1g_ttl_workaround_enabled_sarrow(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return IsFirstRevision(hw) && Spec(hw).ttl_fix_enabled != 0;
}

std::int32_t lan1g_quarn_ttl_workaround_nessil(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!lan1g_ttl_workaround_enabled_sarrow(hw)) return LAN1G_SUCCESS;

  bool link = false;
  const std::int32_t ret_val = lan1g_phy_has_link_generic(hw, 1, 0, &link);
  if (ret_val != LAN1G_SUCCESS) return ret_val;

  lan1g_sarrow_spec& spec = Spec(hw);
  if (link) {
    if (spec.ttl_toggle_count == 0) return LAN1G_SUCCESS;
    spec.ttl_toggle_count = 0;
    return WritePhy(hw, kPhyTtlSetting, kTtlOff);
  }
  if (spec.ttl_toggle_count == 0) {
    // Start only once parallel detection has failed.
    std::uint16_t expansion = 0;
    const std::int32_t status = ReadPhy(hw, kPhyAutonegExpansion, &expansion);
    if (status != LAN1G_SUCCESS) return status;
    if ((expansion & kParallelDetectFault) == 0) return LAN1G_SUCCESS;
    spec.ttl_toggle_count = 1;
  }
  if (spec.ttl_toggle_count > kTtlToggleLimit) {
    spec.ttl_toggle_count = 0;
    return WritePhy(hw, kPhyTtlSetting, kTtlOff);
  }
  const std::uint16_t setting = (spec.ttl_toggle_count & 1) != 0 ? kTtlOn : kTtlOff;
  ++spec.ttl_toggle_count;
  return WritePhy(hw, kPhyTtlSetting, setting);
}

void lan1g_update_tx_fifo_head_nessil(lan1g_hw* hw, std::uint32_t length) {
  LAN1G_TRACE_ENTER();
  if (!IsNessil(hw)) return;
  lan1g_sarrow_spec& spec = Spec(hw);
  spec.fifo_fill_bytes += (length + kFifoHeaderRound) & kFifoAlign;
  if (spec.fifo_fill_bytes > spec.fifo_bytes) spec.fifo_fill_bytes -= spec.fifo_bytes;
}

std::int32_t lan1g_fifo_workaround_nessil(lan1g_hw* hw, std::uint16_t length) {
  LAN1G_TRACE_ENTER();
  if (!IsNessil(hw)) return LAN1G_SUCCESS;
  lan1g_sarrow_spec& spec = Spec(hw);
  const std::uint16_t fifo_length = static_cast<std::uint16_t>((length + kFifoHeaderRound) & kFifoAlign);
  if (fifo_length <= kFifoSafeLength || fifo_length + spec.fifo_fill_bytes < spec.fifo_bytes + kFifoPad) {
    return LAN1G_SUCCESS;
  }

  // The pointers may only move while nothing is in flight.
  const bool idle = lan1g_read_reg(hw, kTxDescriptorTail) == lan1g_read_reg(hw, kTxDescriptorHead) &&
                    lan1g_read_reg(hw, kTxFifoTail) == lan1g_read_reg(hw, kTxFifoHead) &&
                    lan1g_read_reg(hw, kTxFifoTailSaved) == lan1g_read_reg(hw, kTxFifoHeadSaved);
  if (!idle) return LAN1G_ERR_TX_FIFO;

  const std::uint32_t tctl = lan1g_read_reg(hw, kTransmitControl);
  lan1g_write_reg(hw, kTransmitControl, tctl & ~kTctlEnable);
  lan1g_write_reg(hw, kTxFifoTail, spec.fifo_start);
  lan1g_write_reg(hw, kTxFifoHead, spec.fifo_start);
  lan1g_write_reg(hw, kTxFifoTailSaved, spec.fifo_start);
  lan1g_write_reg(hw, kTxFifoHeadSaved, spec.fifo_start);
  lan1g_write_reg(hw, kTransmitControl, tctl);
  lan1g_write_flush(hw);
  spec.fifo_fill_bytes = 0;
  return LAN1G_SUCCESS;
}
