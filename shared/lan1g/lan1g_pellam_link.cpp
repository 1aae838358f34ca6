// The server family's operations after set-up: link state for copper,
// SerDes and SGMII ports (with the PCS and the two-port media swap), the two
// reset sequences, initialisation, copper and SerDes link set-up, the reset
// script, counters, the receive FIFO flush, the completion time-out, the
// per-function NVM checksums, EEE, the VLAN table writes, the pool controls
// and the protected-block tables.
#include <cstdint>
#include <iterator>

#include "lan1g_link_generic.h"
#include "lan1g_mac_generic.h"
#include "lan1g_manage.h"
#include "lan1g_nvm_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_pellam.h"
#include "lan1g_phy_generic.h"
#include "lan1g_phy_setup.h"
#include "lan1g_polls.h"

namespace {

constexpr std::uint32_t kInterruptCause = 0x000C0;
constexpr std::uint32_t kInterruptMaskClear = 0x000D8;
constexpr std::uint32_t kReceiveControl = 0x00100;
constexpr std::uint32_t kTransmitControl = 0x00400;
constexpr std::uint32_t kTransmitControlExt = 0x00404;
constexpr std::uint32_t kRegister0024 = 0x00024;
constexpr std::uint32_t kPhyPowerManagement = 0x00E14;
constexpr std::uint32_t kEeeControl = 0x00E30;
constexpr std::uint32_t kEeeSetup = 0x00E34;
constexpr std::uint32_t kEeeAdvertisement = 0x00E38;
constexpr std::uint32_t kRxDescriptorControl = 0x02828;  // + 0x100 per queue
constexpr std::uint32_t kPoolSwitchCalbrin = 0x03500;
constexpr std::uint32_t kPcsConfig = 0x04200;
constexpr std::uint32_t kPcsLinkControl = 0x04208;
constexpr std::uint32_t kPcsLinkStatus = 0x0420C;
constexpr std::uint32_t kPcsAdvertisement = 0x04218;
constexpr std::uint32_t kRegister5004 = 0x05004;
constexpr std::uint32_t kRegister5008 = 0x05008;
constexpr std::uint32_t kPoolControl = 0x0581C;
constexpr std::uint32_t kPoolSwitchTamsin = 0x05ACC;
constexpr std::uint32_t kPcieControl = 0x05B00;
constexpr std::uint32_t kUnicastTable = 0x0A000;

constexpr std::uint32_t kCtrlFullDuplex = 0x00000001;
constexpr std::uint32_t kCtrlSetLinkUp = 0x00000040;
constexpr std::uint32_t kCtrlSpeed1000 = 0x00000200;
constexpr std::uint32_t kCtrlForceSpeed = 0x00000800;
constexpr std::uint32_t kCtrlForceDuplex = 0x00001000;
constexpr std::uint32_t kCtrlSerdesBits = 0x000C0000;  // bits 18-19, types 25 and 26
constexpr std::uint32_t kCtrlSoftwareReset = 0x04000000;
constexpr std::uint32_t kCtrlDeviceReset = 0x20000000;
constexpr std::uint32_t kStatus2500Part = 0x00001000;
constexpr std::uint32_t kStatus2500Override = 0x00002000;
constexpr std::uint32_t kStatusDeviceResetDone = 0x00100000;
constexpr std::uint32_t kEecdPresent = 0x00000100;
constexpr std::uint32_t kCtrlExtSerdesLowPower = 0x00000080;
constexpr std::uint32_t kCtrlExtLinkMode = 0x00C00000;
constexpr std::uint32_t kLinkModeKx = 0x00400000;
constexpr std::uint32_t kLinkModeSgmii = 0x00800000;
constexpr std::uint32_t kPhyPowerBit5 = 0x00000020;
constexpr std::uint32_t kRctlEnable = 0x00000002;
constexpr std::uint32_t kRctlBit2 = 0x00000004;
constexpr std::uint32_t kRctlBit5 = 0x00000020;
constexpr std::uint32_t kQueueEnable = 0x02000000;
constexpr std::uint32_t kRegister5008Bit18 = 0x00040000;
constexpr std::uint32_t kManageabilityReceive = 0x00020000;
constexpr std::uint32_t kPcsEnable = 0x00000008;
constexpr std::uint32_t kPoolBits = 0x0000FFFF;
constexpr std::uint32_t kPoolSwitchFlag = 0x80000000;
constexpr std::uint32_t kPoolControlFlag = 0x40000000;
constexpr std::uint32_t kCompletionTimeoutValue = 0x0000F000;
constexpr std::uint32_t kCompletionTimeoutDefault = 0x00001000;
constexpr std::uint32_t kCompletionTimeoutResend = 0x00010000;
constexpr std::uint32_t kCompletionTimeoutKeepZero = 0x00040000;

// PCS link control and status.
constexpr std::uint32_t kPcsForcedLinkValue = 0x00000001;
constexpr std::uint32_t kPcsForcedSpeed1000 = 0x00000004;
constexpr std::uint32_t kPcsForcedFullDuplex = 0x00000008;
constexpr std::uint32_t kPcsForceLink = 0x00000010;
constexpr std::uint32_t kPcsForceLinkState = 0x00000020;
constexpr std::uint32_t kPcsForceFlowControl = 0x00000080;
constexpr std::uint32_t kPcsAutonegEnable = 0x00010000;
constexpr std::uint32_t kPcsAutonegRestart = 0x00020000;
constexpr std::uint32_t kPcsAutonegTimeout = 0x00040000;
constexpr std::uint32_t kPcsStatusLink = 0x00000001;
constexpr std::uint32_t kPcsStatusSpeed100 = 0x00000002;
constexpr std::uint32_t kPcsStatusSpeed1000 = 0x00000004;
constexpr std::uint32_t kPcsStatusFullDuplex = 0x00000008;
constexpr std::uint32_t kPcsAdvertisePause = 0x00000080;
constexpr std::uint32_t kPcsAdvertiseAsymPause = 0x00000100;

// EEE.
constexpr std::uint32_t kEeeAdvertiseBits = 0x0000000C;
constexpr std::uint32_t kEeeEnableBits = 0x00070000;
constexpr std::uint32_t kEeeLpiClockStop = 0x00800000;
constexpr std::uint16_t kMmdEeeAdvertisement = 0x003C;
constexpr std::uint8_t kMmdAutoneg = 7;
constexpr std::uint16_t kMmdPcsStatus = 0x0001;
constexpr std::uint8_t kMmdPcs = 3;
constexpr std::uint16_t kMmdEeeAdvertiseBits = 0x0006;
constexpr std::uint16_t kMmdLpiReceived = 0x0C00;

// PHY registers.
constexpr std::uint32_t kPhyControl = 0;
constexpr std::uint32_t kPhyStatus = 1;
constexpr std::uint32_t kPhyPage = 22;
constexpr std::uint16_t kPhyStatusLink = 0x0004;
constexpr std::uint16_t kPhyPageEee = 18;
constexpr std::uint32_t kEmiAddress = 0x10;
constexpr std::uint32_t kEmiData = 0x11;

constexpr std::uint16_t kSwFwDeviceReset = 0x0100;
constexpr std::uint16_t kNvmInitControl3 = 0x0003;
constexpr std::uint16_t kNvmPcsAutonegOff = 0x4000;
constexpr std::uint16_t kNvmChecksumAllSections = 0x8000;
constexpr std::uint16_t kChecksumSum = 0xBABA;
constexpr std::uint16_t kSectionWords = 64;
constexpr std::uint16_t kSectionOffsets[] = {0x0000, 0x0080, 0x00C0, 0x0100};

constexpr std::uint32_t kQueues = 4;
constexpr std::uint32_t kVftaWords = 128;
constexpr std::uint32_t kVftaRepeats = 10;
constexpr std::uint32_t kLastPool = 24;  // pool + 7 must stay a bit of the register

// Read to clear, after the generic set, in this order.
constexpr std::uint32_t kFamilyCounters[] = {
    0x405C, 0x4060, 0x4064, 0x4068, 0x406C, 0x4070, 0x40D8, 0x40DC, 0x40E0, 0x40E4, 0x40E8, 0x40EC,
    0x4004, 0x400C, 0x4034, 0x403C, 0x40F8, 0x40FC, 0x40B4, 0x40B8, 0x40BC, 0x4100, 0x4124, 0x4104,
    0x4108, 0x410C, 0x4110, 0x4118, 0x411C, 0x4120, 0x402C, 0x403C, 0x40FC, 0x4104, 0x4108, 0x410C,
    0x4110, 0x411C, 0x4118, 0x4124, 0x4128, 0x412C, 0x4130, 0x4134, 0x4138,
};
constexpr std::uint32_t kSerdesCounter = 0x4228;
// Error counts a FIFO flush produces.
constexpr std::uint32_t kFlushCounters[] = {0x40AC, 0x40A0, 0x4010};

struct ScriptWrite {
  std::uint32_t reg;
  std::uint8_t offset;
  std::uint8_t value;
};
constexpr ScriptWrite kResetScript[] = {
    {.reg = 0x0024, .offset = 0x00, .value = 0x0C}, {.reg = 0x0024, .offset = 0x01, .value = 0x78},
    {.reg = 0x0024, .offset = 0x1B, .value = 0x23}, {.reg = 0x0024, .offset = 0x23, .value = 0x15},
    {.reg = 0x5B48, .offset = 0x14, .value = 0x00}, {.reg = 0x5B48, .offset = 0x10, .value = 0x00},
    {.reg = 0x5B44, .offset = 0x00, .value = 0xEC}, {.reg = 0x5B44, .offset = 0x61, .value = 0xDF},
    {.reg = 0x5B44, .offset = 0x34, .value = 0x05}, {.reg = 0x5B44, .offset = 0x2F, .value = 0x81},
    {.reg = 0x5B4C, .offset = 0x02, .value = 0x47}, {.reg = 0x5B4C, .offset = 0x14, .value = 0x00},
    {.reg = 0x5B4C, .offset = 0x10, .value = 0x00},
};

constexpr std::uint16_t kRxBufferSizes[] = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140};

constexpr lan1g_nvm_protected_block Block(std::uint32_t word_address, std::uint32_t kind, bool indirect,
                                          std::uint32_t size_words, std::uint16_t merge_mask) {
  return {.word_address = word_address, .kind = kind, .indirect = indirect, .pointer_offset = 0,
          .size_words = size_words, .merge_mask = merge_mask, .data = nullptr};
}
constexpr lan1g_nvm_protected_block kCalbrinBlocks[] = {
    Block(0x00, 0x1, false, 3, 0xFFFF),   Block(0x14, 0x8, false, 1, 0x0480),   Block(0x24, 0x8, false, 1, 0x0480),
    Block(0x30, 0x40, false, 7, 0xFFFF),  Block(0x38, 0x40, false, 4, 0xFFFF),  Block(0x37, 0x2, true, 3, 0xFFFF),
    Block(0x3D, 0x80, true, 0, 0xFFFF),   Block(0x14, 0x100, false, 1, 0x2000), Block(0x24, 0x100, false, 1, 0x2000),
    Block(0x0F, 0x100, false, 1, 0x0700),
};
constexpr lan1g_nvm_protected_block kTrevantBlocks[] = {
    Block(0x00, 0x1, false, 3, 0xFFFF),  Block(0x80, 0x1, false, 3, 0xFFFF),   Block(0xC0, 0x1, false, 3, 0xFFFF),
    Block(0x100, 0x1, false, 3, 0xFFFF), Block(0x24, 0x8, false, 1, 0x0480),   Block(0xA4, 0x8, false, 1, 0x0480),
    Block(0xE4, 0x8, false, 1, 0x0480),  Block(0x124, 0x8, false, 1, 0x0480),  Block(0x30, 0x40, false, 7, 0xFFFF),
    Block(0x38, 0x40, false, 4, 0xFFFF), Block(0x37, 0x2, true, 12, 0xFFFF),   Block(0x3D, 0x80, true, 0, 0xFFFF),
    Block(0x0F, 0x100, false, 1, 0x0720),
};

bool IsSerdesPath(const lan1g_hw* hw) {
  return hw->phy.media_type == lan1g_media_type_internal_serdes || hw->chip_spec.pellam.sgmii_active;
}

// The pool switch register of the type, or 0 where there is none.
std::uint32_t PoolSwitchRegister(const lan1g_hw* hw) {
  if (hw->mac.type == lan1g_calbrin) return kPoolSwitchCalbrin;
  if (hw->mac.type == lan1g_tamsin || hw->mac.type == lan1g_wexley) return kPoolSwitchTamsin;
  return 0;
}

// Traced with the name of the reset that runs it.
void MaskInterrupts(lan1g_hw* hw, const char* caller) {
  HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Masking off all interrupts\n", caller);
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_write_reg(hw, kReceiveControl, 0);
  lan1g_write_reg(hw, kTransmitControl, 0x8);
  lan1g_write_flush(hw);
  lan1g_msec_delay(10);
}

// One section's checksum, or the walk over sections stopping at the first
// failure.
template <typename Section>
std::int32_t EachSection(std::uint32_t sections, Section section) {
  for (std::uint32_t i = 0; i < sections; ++i) {
    const std::int32_t ret = section(kSectionOffsets[i]);
    if (ret != LAN1G_SUCCESS) return ret;
  }
  return LAN1G_SUCCESS;
}

// A fresh copy each call: the walk fills in sizes. A null count is refused
// before the walk.
template <std::size_t N>
std::int32_t ProtectedBlocks(lan1g_hw* hw, const lan1g_nvm_protected_block (&table)[N],
                             lan1g_nvm_protected_block* blocks, std::uint16_t* count, std::uint32_t type_mask,
                             std::uint16_t* image, std::uint32_t image_words) {
  lan1g_nvm_protected_block fresh[N];
  for (std::size_t i = 0; i < N; ++i) fresh[i] = table[i];
  return lan1g_get_protected_blocks_from_table(hw, fresh, static_cast<std::uint16_t>(N), blocks, count, type_mask,
                                               image, image_words);
}

}  // namespace

// ---- link state -----------------------------------------------------------------------------
std::int32_t lan1g_get_link_up_info_pellam(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.media_type == lan1g_media_type_copper) {
    return lan1g_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  }
  return lan1g_get_pcs_speed_and_duplex_pellam(hw, speed, duplex);
}

std::int32_t lan1g_get_pcs_speed_and_duplex_pellam(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t pcs = lan1g_read_reg(hw, kPcsLinkStatus);
  if ((pcs & kPcsStatusLink) == 0) {
    hw->mac.serdes_has_link = false;
    *speed = 0;
    *duplex = 0;
    return LAN1G_SUCCESS;
  }
  hw->mac.serdes_has_link = true;
  *speed = (pcs & kPcsStatusSpeed1000) != 0 ? 1000 : (pcs & kPcsStatusSpeed100) != 0 ? 100 : 10;
  *duplex = (pcs & kPcsStatusFullDuplex) != 0 ? 2 : 1;
  if (hw->mac.type == lan1g_wexley) {
    const std::uint32_t status = lan1g_read_reg(hw, LAN1G_STATUS);
    if ((status & kStatus2500Part) != 0 && (status & kStatus2500Override) == 0) {
      *speed = 2500;
      *duplex = 2;
      LAN1G_DIAG("%s: 2500 Mbs, ");
      LAN1G_DIAG("%s: Full Duplex\n");
    }
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_check_for_link_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.media_type == lan1g_media_type_copper) return lan1g_check_for_copper_link_generic(hw);
  std::uint16_t speed = 0;
  std::uint16_t duplex = 0;
  (void)lan1g_get_pcs_speed_and_duplex_pellam(hw, &speed, &duplex);  // never fails
  hw->mac.get_link_status = !hw->mac.serdes_has_link;
  const std::int32_t ret = lan1g_config_fc_after_link_up_generic(hw);
  if (ret != LAN1G_SUCCESS) LAN1G_DIAG("%s: Error configuring flow control\n");
  return ret;
}

// The PHY's two ports: page 0 is copper, page 1 the other; the port whose
// link is up wins, the other port over copper. A change is recorded and
// reported as done; the ordinary check runs the next time.
std::int32_t lan1g_check_for_link_media_swap(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint8_t port = 0;
  for (std::uint16_t page = 0; page < 2; ++page) {
    std::int32_t ret = hw->phy.ops.write_reg(hw, kPhyPage, page);
    if (ret != LAN1G_SUCCESS) return ret;
    std::uint16_t status = 0;
    ret = hw->phy.ops.read_reg(hw, kPhyStatus, &status);
    if (ret != LAN1G_SUCCESS) return ret;
    if ((status & kPhyStatusLink) != 0) port = static_cast<std::uint8_t>(page + 1);
  }
  lan1g_pellam_spec& spec = hw->chip_spec.pellam;
  if (port != 0 && port != spec.media_port) {
    spec.media_port = port;
    spec.media_changed = true;
  } else {
    (void)lan1g_check_for_link_pellam(hw);  // its status is the link state's, not the swap's
  }
  return LAN1G_SUCCESS;
}

// ---- SerDes power -----------------------------------------------------------------------------
void lan1g_power_up_serdes_link_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!IsSerdesPath(hw)) return;
  lan1g_write_reg(hw, kPcsConfig, lan1g_read_reg(hw, kPcsConfig) | kPcsEnable);
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, lan1g_read_reg(hw, LAN1G_CTRL_EXT) & ~kCtrlExtSerdesLowPower);
  lan1g_write_flush(hw);
  lan1g_msec_delay(1);
}

void lan1g_shutdown_serdes_link_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!IsSerdesPath(hw) || lan1g_enable_mng_pass_thru(hw)) return;
  lan1g_write_reg(hw, kPcsConfig, lan1g_read_reg(hw, kPcsConfig) & ~kPcsEnable);
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, lan1g_read_reg(hw, LAN1G_CTRL_EXT) | kCtrlExtSerdesLowPower);
  lan1g_write_flush(hw);
  lan1g_msec_delay(1);
}

// ---- resets -----------------------------------------------------------------------------------
std::int32_t lan1g_reset_hw_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (lan1g_disable_pcie_master_generic(hw) != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: PCI-E Master disable polling has failed.\n");
  }
  if (lan1g_adjust_completion_timeout(hw) != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: PCI-E Set completion timeout has failed.\n");
  }
  MaskInterrupts(hw, __func__);
  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  LAN1G_DIAG("%s: Issuing a global reset to MAC\n");
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl | kCtrlSoftwareReset);
  if (lan1g_get_auto_rd_done_generic(hw) != LAN1G_SUCCESS) LAN1G_DIAG("%s: Auto Read Done did not complete\n");
  if ((lan1g_read_reg(hw, LAN1G_EECD) & kEecdPresent) == 0) (void)lan1g_reset_init_script_pellam(hw);  // always 0
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  (void)lan1g_read_reg(hw, kInterruptCause);  // the read clears it
  return lan1g_check_alt_mac_addr_generic(hw);
}

// The device-level reset is used only while firmware is kept off it through
// SW_FW_SYNC 0x0100; without the resource it falls back to the software
// reset. Whenever the resource was taken the reset waits and gives it back.
std::int32_t lan1g_reset_hw_trevant(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  bool device_reset = hw->chip_spec.pellam.device_reset_wanted && hw->mac.type != lan1g_trevant;
  hw->chip_spec.pellam.device_reset_wanted = false;
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  if (lan1g_disable_pcie_master_generic(hw) != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: PCI-E Master disable polling has failed.\n");
  }
  MaskInterrupts(hw, __func__);
  if (device_reset && hw->mac.ops.acquire_swfw_sync(hw, kSwFwDeviceReset) != LAN1G_SUCCESS) device_reset = false;
  if (device_reset && (lan1g_read_reg(hw, LAN1G_STATUS) & kStatusDeviceResetDone) == 0) {
    ctrl |= kCtrlDeviceReset;
  } else {
    ctrl |= kCtrlSoftwareReset;
  }
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  lan1g_write_flush(hw);
  if (device_reset) lan1g_msec_delay(5);
  if (lan1g_get_auto_rd_done_generic(hw) != LAN1G_SUCCESS) LAN1G_DIAG("%s: Auto Read Done did not complete\n");
  lan1g_write_reg(hw, LAN1G_STATUS, kStatusDeviceResetDone);
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  (void)lan1g_read_reg(hw, kInterruptCause);  // the read clears it
  if (lan1g_reset_mdicnfg_trevant(hw) != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Could not reset MDICNFG based on EEPROM\n");
  }
  const std::int32_t ret = lan1g_check_alt_mac_addr_generic(hw);
  if (device_reset) hw->mac.ops.release_swfw_sync(hw, kSwFwDeviceReset);
  return ret;
}

std::int32_t lan1g_reset_init_script_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_pellam) return LAN1G_SUCCESS;
  LAN1G_DIAG("%s: Running reset init script for Pellam\n");
  for (const ScriptWrite& write : kResetScript) {
    (void)lan1g_write_8bit_ctrl_reg_generic(hw, write.reg, write.offset, write.value);  // a script step never stops it
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_adjust_completion_timeout(lan1g_hw* hw) {
  std::uint32_t gcr = lan1g_read_reg(hw, kPcieControl);
  if ((gcr & kCompletionTimeoutValue) == 0 && (gcr & kCompletionTimeoutKeepZero) == 0) {
    gcr |= kCompletionTimeoutDefault;
  }
  gcr &= ~kCompletionTimeoutResend;
  lan1g_write_reg(hw, kPcieControl, gcr);
  return LAN1G_SUCCESS;
}

// ---- initialisation and link set-up ------------------------------------------------------------
std::int32_t lan1g_init_hw_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.ops.id_led_init(hw) != LAN1G_SUCCESS) LAN1G_DIAG("%s: Error initializing identification LED\n");
  LAN1G_DIAG("%s: Initializing the IEEE VLAN\n");
  hw->mac.ops.clear_vfta(hw);
  lan1g_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
  LAN1G_DIAG("%s: Zeroing the MTA\n");
  for (std::uint32_t i = 0; i < hw->mac.mta_reg_count; ++i) lan1g_write_reg_array(hw, LAN1G_MTA, i, 0);
  LAN1G_DIAG("%s: Zeroing the UTA\n");
  for (std::uint32_t i = 0; i < hw->mac.uta_reg_count; ++i) lan1g_write_reg_array(hw, kUnicastTable, i, 0);
  const std::int32_t ret = hw->mac.ops.setup_link(hw);
  hw->chip_spec.pellam.mtu = 1500;
  lan1g_clear_hw_cntrs_pellam(hw);
  return ret;
}

std::int32_t lan1g_setup_copper_link_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  ctrl |= kCtrlSetLinkUp;
  ctrl &= ~(kCtrlForceSpeed | kCtrlForceDuplex);
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  if (hw->mac.type >= lan1g_trevant) {
    lan1g_write_reg(hw, kPhyPowerManagement, lan1g_read_reg(hw, kPhyPowerManagement) & ~kPhyPowerBit5);
  }
  std::int32_t ret = lan1g_setup_serdes_link_pellam(hw);
  if (ret != LAN1G_SUCCESS) return ret;
  if (hw->chip_spec.pellam.sgmii_active && !hw->phy.reset_disable) {
    lan1g_msec_delay(300);  // the SGMII PHY settles after the link set-up
    ret = hw->phy.ops.hw_reset(hw);
    if (ret != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: Error resetting the PHY.\n");
      return ret;
    }
  }
  switch (hw->phy.type) {
    case lan1g_phy_m88:
    case lan1g_phy_wimbrel:
      switch (hw->phy.id) {
        case LAN1G_PHY_ID_WIMBREL:
        case LAN1G_PHY_ID_M88_C90:
        case LAN1G_PHY_ID_M88_DC0:
        case LAN1G_PHY_ID_M88_DF0:
        case LAN1G_PHY_ID_M88_EA0: ret = lan1g_copper_link_setup_m88_gen2(hw); break;
        default: ret = lan1g_copper_link_setup_m88(hw); break;
      }
      break;
    case lan1g_phy_quarn3: ret = lan1g_copper_link_setup_quarn(hw); break;
    case lan1g_phy_trevant: ret = lan1g_copper_link_setup_harbold(hw); break;
    default: return LAN1G_ERR_PHY;
  }
  if (ret != LAN1G_SUCCESS) return ret;
  return lan1g_setup_copper_link_generic(hw);
}

std::int32_t lan1g_setup_serdes_link_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!IsSerdesPath(hw)) return LAN1G_SUCCESS;
  lan1g_write_reg(hw, kRegister0024, 0x400);
  const std::uint32_t ctrl_ext = lan1g_read_reg(hw, LAN1G_CTRL_EXT) & ~kCtrlExtSerdesLowPower;
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, ctrl_ext);
  const bool older = hw->mac.type == lan1g_pellam || hw->mac.type == lan1g_calbrin;
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL) | kCtrlSetLinkUp;
  if (older) ctrl |= kCtrlSerdesBits;
  std::uint32_t pcs = lan1g_read_reg(hw, kPcsLinkControl);
  bool autoneg = hw->mac.autoneg;
  const std::uint32_t mode = ctrl_ext & kCtrlExtLinkMode;
  if (mode == kLinkModeSgmii) {
    autoneg = true;
    pcs &= ~kPcsAutonegTimeout;
  } else {
    if (mode == kLinkModeKx) autoneg = false;
    if (older) {
      std::uint16_t word = 0;
      const std::int32_t ret = hw->nvm.ops.read(hw, kNvmInitControl3, 1, &word);
      if (ret != LAN1G_SUCCESS) {
        LAN1G_DIAG("%s: NVM Read Error\n");
        return ret;
      }
      if ((word & kNvmPcsAutonegOff) != 0) autoneg = false;
    }
    ctrl |= kCtrlFullDuplex | kCtrlSpeed1000 | kCtrlForceSpeed | kCtrlForceDuplex;
    pcs |= kPcsForcedSpeed1000 | kPcsForcedFullDuplex;
  }
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  pcs &= ~(kPcsForcedLinkValue | kPcsForceLink | kPcsForceLinkState | kPcsAutonegEnable);
  if (autoneg) {
    pcs |= kPcsAutonegEnable | kPcsAutonegRestart;
    pcs &= ~kPcsForceFlowControl;
    std::uint32_t advertisement = lan1g_read_reg(hw, kPcsAdvertisement) & ~(kPcsAdvertisePause | kPcsAdvertiseAsymPause);
    switch (hw->fc.requested_mode) {
      case lan1g_fc_rx_pause:
      case lan1g_fc_full: advertisement |= kPcsAdvertisePause | kPcsAdvertiseAsymPause; break;
      case lan1g_fc_tx_pause: advertisement |= kPcsAdvertiseAsymPause; break;
      default: break;
    }
    lan1g_write_reg(hw, kPcsAdvertisement, advertisement);
    LAN1G_DIAG("%s: Configuring Autoneg:PCS_LCTL=0x%08X\n", pcs);
  } else {
    pcs |= kPcsForceLink | kPcsForceFlowControl;
    LAN1G_DIAG("%s: Configuring Forced Link:PCS_LCTL=0x%08X\n", pcs);
  }
  lan1g_write_reg(hw, kPcsLinkControl, pcs);
  if (!autoneg && !hw->chip_spec.pellam.sgmii_active) {
    (void)lan1g_force_mac_fc_generic(hw);  // the forced link comes up whatever flow control it gets
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_read_mac_addr_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::int32_t ret = lan1g_check_alt_mac_addr_generic(hw);
  if (ret != LAN1G_SUCCESS) return ret;
  return lan1g_read_mac_addr_generic(hw);
}

void lan1g_config_collision_dist_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t tctl_ext = lan1g_read_reg(hw, kTransmitControlExt);
  lan1g_write_reg(hw, kTransmitControlExt, (tctl_ext & 0xFFF003FF) | 0xFC00);
  lan1g_write_flush(hw);
}

void lan1g_clear_hw_cntrs_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_clear_hw_cntrs_base_generic(hw);
  for (std::uint32_t counter : kFamilyCounters) (void)lan1g_read_reg(hw, counter);
  if (IsSerdesPath(hw)) (void)lan1g_read_reg(hw, kSerdesCounter);
}

// Empties the receive FIFO with the queues stopped and the receiver briefly
// on in a mode that drops everything, then puts every register back.
void lan1g_rx_fifo_flush_pellam(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type != lan1g_pellam || (lan1g_read_reg(hw, LAN1G_MANC) & kManageabilityReceive) == 0) return;
  std::uint32_t rxdctl[kQueues];
  for (std::uint32_t q = 0; q < kQueues; ++q) {
    rxdctl[q] = lan1g_read_reg(hw, kRxDescriptorControl + 0x100 * q);
    lan1g_write_reg(hw, kRxDescriptorControl + 0x100 * q, rxdctl[q] & ~kQueueEnable);
  }
  bool stopped = false;
  for (std::uint32_t i = 0; i < lan1g_polls.rx_queues_stopped && !stopped; ++i) {
    lan1g_msec_delay(1);
    std::uint32_t any = 0;
    for (std::uint32_t q = 0; q < kQueues; ++q) any |= lan1g_read_reg(hw, kRxDescriptorControl + 0x100 * q);
    stopped = (any & kQueueEnable) == 0;
  }
  if (!stopped) LAN1G_DIAG("%s: Queue disable timed out after 10ms\n");
  const std::uint32_t rfctl = lan1g_read_reg(hw, kRegister5008);
  lan1g_write_reg(hw, kRegister5008, rfctl & ~kRegister5008Bit18);
  const std::uint32_t rlpml = lan1g_read_reg(hw, kRegister5004);
  lan1g_write_reg(hw, kRegister5004, 0);
  const std::uint32_t rctl = lan1g_read_reg(hw, kReceiveControl);
  const std::uint32_t temp = (rctl & ~(kRctlEnable | kRctlBit2)) | kRctlBit5;
  lan1g_write_reg(hw, kReceiveControl, temp);
  lan1g_write_reg(hw, kReceiveControl, temp | kRctlEnable);
  lan1g_write_flush(hw);
  lan1g_msec_delay(2);
  for (std::uint32_t q = 0; q < kQueues; ++q) lan1g_write_reg(hw, kRxDescriptorControl + 0x100 * q, rxdctl[q]);
  lan1g_write_reg(hw, kReceiveControl, rctl);
  lan1g_write_flush(hw);
  lan1g_write_reg(hw, kRegister5004, rlpml);
  lan1g_write_reg(hw, kRegister5008, rfctl);
  for (std::uint32_t counter : kFlushCounters) (void)lan1g_read_reg(hw, counter);
}

// ---- pools --------------------------------------------------------------------------------
// A pool past 24 would put its second bit beyond bit 31: nothing changes.
void lan1g_set_pool_filter_bits(lan1g_hw* hw, bool enable, std::uint32_t pool) {
  const std::uint32_t reg = PoolSwitchRegister(hw);
  if (reg == 0 || (enable && pool > kLastPool)) return;
  std::uint32_t value = lan1g_read_reg(hw, reg);
  if (enable) {
    value |= kPoolBits;
    value ^= (1u << pool) | (1u << (pool + 7));
  } else {
    value &= ~kPoolBits;
  }
  lan1g_write_reg(hw, reg, value);
}

void lan1g_set_pool_switch_flag(lan1g_hw* hw, bool enable) {
  const std::uint32_t reg = PoolSwitchRegister(hw);
  if (reg == 0) return;
  const std::uint32_t value = lan1g_read_reg(hw, reg);
  lan1g_write_reg(hw, reg, enable ? value | kPoolSwitchFlag : value & ~kPoolSwitchFlag);
}

void lan1g_set_pool_control_flag(lan1g_hw* hw, bool enable) {
  const std::uint32_t value = lan1g_read_reg(hw, kPoolControl);
  lan1g_write_reg(hw, kPoolControl, enable ? value | kPoolControlFlag : value & ~kPoolControlFlag);
}

std::uint16_t lan1g_rx_buffer_size_for_code_trevant(std::uint32_t code) {
  return code < std::size(kRxBufferSizes) ? kRxBufferSizes[code] : 0;
}

// ---- per-function NVM checksums --------------------------------------------------------------
std::int32_t lan1g_validate_nvm_checksum_with_offset(lan1g_hw* hw, std::uint16_t offset) {
  LAN1G_TRACE_ENTER();
  std::uint16_t sum = 0;
  for (std::uint16_t i = 0; i < kSectionWords; ++i) {
    std::uint16_t word = 0;
    const std::int32_t ret = hw->nvm.ops.read(hw, static_cast<std::uint16_t>(offset + i), 1, &word);
    if (ret != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: NVM Read Error\n");
      return ret;
    }
    sum = static_cast<std::uint16_t>(sum + word);
  }
  if (sum != kChecksumSum) {
    LAN1G_DIAG("%s: NVM Checksum Invalid\n");
    return LAN1G_ERR_NVM;
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_update_nvm_checksum_with_offset(lan1g_hw* hw, std::uint16_t offset) {
  LAN1G_TRACE_ENTER();
  std::uint16_t sum = 0;
  for (std::uint16_t i = 0; i < kSectionWords - 1; ++i) {
    std::uint16_t word = 0;
    const std::int32_t ret = hw->nvm.ops.read(hw, static_cast<std::uint16_t>(offset + i), 1, &word);
    if (ret != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: NVM Read Error while updating checksum.\n");
      return ret;
    }
    sum = static_cast<std::uint16_t>(sum + word);
  }
  std::uint16_t checksum = static_cast<std::uint16_t>(kChecksumSum - sum);
  const std::int32_t ret = hw->nvm.ops.write(hw, static_cast<std::uint16_t>(offset + kSectionWords - 1), 1, &checksum);
  if (ret != LAN1G_SUCCESS) LAN1G_DIAG("%s: NVM Write Error while updating checksum.\n");
  return ret;
}

// Word 3 bit 15 says every LAN function's section carries a checksum; an
// older image checks section 0 only.
std::int32_t lan1g_validate_nvm_checksum_trevant(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t word = 0;
  const std::int32_t ret = hw->nvm.ops.read(hw, kNvmInitControl3, 1, &word);
  if (ret != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: NVM Read Error\n");
    return ret;
  }
  const std::uint32_t sections = (word & kNvmChecksumAllSections) != 0 ? std::size(kSectionOffsets) : 1;
  return EachSection(sections, [hw](std::uint16_t offset) { return lan1g_validate_nvm_checksum_with_offset(hw, offset); });
}

std::int32_t lan1g_update_nvm_checksum_trevant(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t word = 0;
  std::int32_t ret = hw->nvm.ops.read(hw, kNvmInitControl3, 1, &word);
  if (ret != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: NVM Read Error while updating checksum compatibility bit.\n");
    return ret;
  }
  if ((word & kNvmChecksumAllSections) == 0) {
    word |= kNvmChecksumAllSections;
    ret = hw->nvm.ops.write(hw, kNvmInitControl3, 1, &word);
    if (ret != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: NVM Write Error while updating checksum compatibility bit.\n");
      return ret;
    }
  }
  return EachSection(std::size(kSectionOffsets),
                     [hw](std::uint16_t offset) { return lan1g_update_nvm_checksum_with_offset(hw, offset); });
}

std::int32_t lan1g_validate_nvm_checksum_tamsin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return EachSection(std::size(kSectionOffsets),
                     [hw](std::uint16_t offset) { return lan1g_validate_nvm_checksum_with_offset(hw, offset); });
}

std::int32_t lan1g_update_nvm_checksum_tamsin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return EachSection(std::size(kSectionOffsets),
                     [hw](std::uint16_t offset) { return lan1g_update_nvm_checksum_with_offset(hw, offset); });
}

// ---- EMI and EEE --------------------------------------------------------------------------
std::int32_t lan1g_access_emi_reg(lan1g_hw* hw, std::uint16_t address, std::uint16_t* data, bool read) {
  LAN1G_TRACE_ENTER();
  const std::int32_t ret = hw->phy.ops.write_reg(hw, kEmiAddress, address);
  if (ret != LAN1G_SUCCESS) return ret;
  return read ? hw->phy.ops.read_reg(hw, kEmiData, data) : hw->phy.ops.write_reg(hw, kEmiData, *data);
}

std::int32_t lan1g_read_emi_reg(lan1g_hw* hw, std::uint16_t address, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  return lan1g_access_emi_reg(hw, address, data, true);
}

std::int32_t lan1g_set_eee_tamsin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type <= lan1g_trevant || hw->phy.media_type != lan1g_media_type_copper) return LAN1G_SUCCESS;
  std::uint32_t advertisement = lan1g_read_reg(hw, kEeeAdvertisement);
  std::uint32_t control = lan1g_read_reg(hw, kEeeControl);
  if (hw->chip_spec.pellam.eee_disabled) {
    advertisement &= ~kEeeAdvertiseBits;
    control &= ~kEeeEnableBits;
  } else {
    if ((lan1g_read_reg(hw, kEeeSetup) & kEeeLpiClockStop) != 0) {
      LAN1G_DIAG("%s: LPI Clock Stop Bit should not be set!\n");
    }
    advertisement |= kEeeAdvertiseBits;
    control |= kEeeEnableBits;
  }
  lan1g_write_reg(hw, kEeeAdvertisement, advertisement);
  lan1g_write_reg(hw, kEeeControl, control);
  (void)lan1g_read_reg(hw, kEeeAdvertisement);  // read back to push the writes out
  (void)lan1g_read_reg(hw, kEeeControl);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_set_eee_wexley(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.media_type != lan1g_media_type_copper || hw->phy.id != LAN1G_PHY_ID_M88_EA0) return LAN1G_SUCCESS;
  std::uint16_t value = 0;
  std::int32_t ret = LAN1G_SUCCESS;
  if (hw->chip_spec.pellam.eee_disabled) {
    ret = lan1g_read_xmdio_reg(hw, kMmdEeeAdvertisement, kMmdAutoneg, &value);
    if (ret != LAN1G_SUCCESS) return ret;
    return lan1g_write_xmdio_reg(hw, kMmdEeeAdvertisement, kMmdAutoneg,
                                 static_cast<std::uint16_t>(value & ~kMmdEeeAdvertiseBits));
  }
  // The PHY's own EEE enable sits in register 0 of page 18.
  ret = hw->phy.ops.write_reg(hw, kPhyPage, kPhyPageEee);
  if (ret != LAN1G_SUCCESS) return ret;
  ret = hw->phy.ops.read_reg(hw, kPhyControl, &value);
  if (ret != LAN1G_SUCCESS) return ret;
  ret = hw->phy.ops.write_reg(hw, kPhyControl, static_cast<std::uint16_t>(value | 0x0001));
  if (ret != LAN1G_SUCCESS) return ret;
  ret = hw->phy.ops.write_reg(hw, kPhyPage, 0);
  if (ret != LAN1G_SUCCESS) return ret;
  ret = lan1g_read_xmdio_reg(hw, kMmdEeeAdvertisement, kMmdAutoneg, &value);
  if (ret != LAN1G_SUCCESS) return ret;
  return lan1g_write_xmdio_reg(hw, kMmdEeeAdvertisement, kMmdAutoneg,
                               static_cast<std::uint16_t>(value | kMmdEeeAdvertiseBits));
}

std::int32_t lan1g_get_eee_status_wexley(lan1g_hw* hw, bool* status) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.media_type != lan1g_media_type_copper || hw->phy.id != LAN1G_PHY_ID_M88_EA0) return LAN1G_SUCCESS;
  std::uint16_t value = 0;
  const std::int32_t ret = lan1g_read_xmdio_reg(hw, kMmdPcsStatus, kMmdPcs, &value);
  if (ret == LAN1G_SUCCESS) *status = (value & kMmdLpiReceived) != 0;
  return ret;
}

// ---- VLAN filter table ----------------------------------------------------------------------
// Each word is written ten times: one write may not take on these parts.
void lan1g_clear_vfta_tamsin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  for (std::uint32_t word = 0; word < kVftaWords; ++word) {
    for (std::uint32_t i = 0; i < kVftaRepeats; ++i) lan1g_write_reg_array(hw, LAN1G_VFTA, word, 0);
    lan1g_write_flush(hw);
  }
}

void lan1g_write_vfta_tamsin(lan1g_hw* hw, std::uint32_t offset, std::uint32_t value) {
  LAN1G_TRACE_ENTER();
  for (std::uint32_t i = 0; i < kVftaRepeats; ++i) lan1g_write_reg_array(hw, LAN1G_VFTA, offset, value);
  lan1g_write_flush(hw);
}

// ---- protected blocks -------------------------------------------------------------------------
std::int32_t lan1g_get_protected_blocks_calbrin(lan1g_hw* hw, lan1g_nvm_protected_block* blocks, std::uint16_t* count,
                                                std::uint32_t type_mask, std::uint16_t* image,
                                                std::uint32_t image_words) {
  LAN1G_TRACE_ENTER();
  return ProtectedBlocks(hw, kCalbrinBlocks, blocks, count, type_mask, image, image_words);
}

std::int32_t lan1g_get_protected_blocks_trevant(lan1g_hw* hw, lan1g_nvm_protected_block* blocks, std::uint16_t* count,
                                                std::uint32_t type_mask, std::uint16_t* image,
                                                std::uint32_t image_words) {
  LAN1G_TRACE_ENTER();
  return ProtectedBlocks(hw, kTrevantBlocks, blocks, count, type_mask, image, image_words);
}
