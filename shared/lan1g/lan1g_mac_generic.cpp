// The generic MAC routines: address and filter tables, bus information,
// counters, and the small control steps of reset, initialisation and LEDs.
#include "lan1g_mac_generic.h"

#include <algorithm>
#include <cstring>

#include "lan1g_api.h"
#include "lan1g_osdep.h"
#include "lan1g_polls.h"

namespace {

// Registers of the later map used only here.
constexpr std::uint32_t kInterruptMaskClear = 0x000D8;
constexpr std::uint32_t kAdaptiveIfsThrottle = 0x00458;
constexpr std::uint32_t kReceiveAddressUpper = 0x054E0;  // entries 16 and above
constexpr std::uint32_t kPcieControl = 0x05B00;

constexpr std::uint32_t kCtrlMasterDisable = 0x00000004;
constexpr std::uint32_t kCtrlPin0Value = 0x00040000;
constexpr std::uint32_t kCtrlPin0Output = 0x00400000;
constexpr std::uint32_t kStatusLanFunction = 0x0000000C;
constexpr std::uint32_t kStatusPci66 = 0x00000800;
constexpr std::uint32_t kStatusBus64 = 0x00001000;
constexpr std::uint32_t kStatusPciX = 0x00002000;
constexpr std::uint32_t kStatusMasterPending = 0x00080000;
constexpr std::uint32_t kEecdAutoReadDone = 0x00000200;
constexpr std::uint32_t kAddressValid = 0x80000000;
constexpr std::uint32_t kSwsmSmbi = 0x1;
constexpr std::uint32_t kSwsmSwesmbi = 0x2;
constexpr std::uint32_t kSwfwFirmwareShift = 16;  // firmware's bit of a resource
constexpr std::uint32_t kSwfwRetryMs = 5;
constexpr std::uint32_t kNoSnoopBits = 0x3F;
constexpr std::uint32_t k8BitCtrlReady = 0x80000000;

constexpr std::uint32_t kLedMode = 0x0F;
constexpr std::uint32_t kLedOn = 0x0E;
constexpr std::uint32_t kLedOff = 0x0F;
constexpr std::uint32_t kLedInvert = 0x40;
constexpr std::uint32_t kLedBlink = 0x80;
constexpr std::uint16_t kLedWordDefault = 0x8911;

constexpr std::uint16_t kNvmCompatibility = 0x0003;
constexpr std::uint16_t kNvmAltMacPointer = 0x0037;
constexpr std::uint16_t kNvmIdLed = 0x0004;

constexpr std::uint32_t kReceiveAddressLowEntries = 16;
constexpr std::uint32_t kVlanTableWords = 128;
constexpr std::uint32_t kIfsMinTransmits = 1000;

constexpr std::uint32_t kPcieLinkStatus = 0x12;
constexpr std::uint32_t kPciHeaderMultiFunction = 0x80;
constexpr std::uint32_t kPcixCommand = 0xE6;
constexpr std::uint32_t kPcixStatusHigh = 0xEA;
constexpr std::uint16_t kPcixCommandReadCount = 0x000C;
constexpr std::uint16_t kPcixStatusHighReadCount = 0x0060;

constexpr std::uint32_t kStatisticsRegisters[] = {
    0x4000, 0x4008, 0x4010, 0x4014, 0x4018, 0x401C, 0x4020, 0x4028, 0x4030, 0x4038, 0x4040, 0x4048, 0x404C,
    0x4050, 0x4054, 0x4058, 0x4074, 0x4078, 0x407C, 0x4080, 0x4088, 0x408C, 0x4090, 0x4094, 0x40A0, 0x40A4,
    0x40A8, 0x40AC, 0x40B0, 0x40C0, 0x40C4, 0x40C8, 0x40CC, 0x40D0, 0x40D4, 0x40F0, 0x40F4,
};

// Statistics the base clear does not reach, in the order the chip files read
// them: each family reads a prefix of the list.
constexpr std::uint32_t kFamilyStatistics[] = {
    0x405C, 0x4060, 0x4064, 0x4068, 0x406C, 0x4070, 0x40D8, 0x40DC, 0x40E0, 0x40E4,  //
    0x40E8, 0x40EC, 0x4004, 0x400C, 0x4034, 0x403C, 0x40F8, 0x40FC, 0x40B4, 0x40B8,  //
    0x40BC, 0x4100, 0x4124, 0x4104, 0x4108, 0x410C, 0x4110, 0x4118, 0x411C, 0x4120,
};
static_assert(sizeof(kFamilyStatistics) / sizeof(kFamilyStatistics[0]) == LAN1G_FAMILY_STATS_ALL);

// PCI-X speed by status bits 14-15.
constexpr lan1g_bus_speed kPcixSpeeds[] = {lan1g_bus_speed_66, lan1g_bus_speed_100, lan1g_bus_speed_133,
                                           lan1g_bus_speed_reserved};

// Multicast table words actually used: never more than the shadow holds,
// so a bad count cannot index past it.
std::uint32_t MulticastWords(const lan1g_hw* hw) {
  return std::min<std::uint32_t>(hw->mac.mta_reg_count, std::size(hw->mac.mta_shadow));
}

// Entry `index` of the receive-address table: low at element 2i, high at 2i + 1.
void WriteReceiveAddress(lan1g_hw* hw, std::uint32_t index, bool high, std::uint32_t value) {
  const bool upper = index >= kReceiveAddressLowEntries;
  const std::uint32_t base = upper ? kReceiveAddressUpper : LAN1G_RAL0;
  const std::uint32_t entry = upper ? index - kReceiveAddressLowEntries : index;
  lan1g_write_reg_array(hw, base, entry * 2 + (high ? 1 : 0), value);
}

std::uint32_t ReplaceLedByte(std::uint32_t ledctl, std::uint32_t led, std::uint32_t mode) {
  const std::uint32_t shift = led * 8;
  return (ledctl & ~(0xFFu << shift)) | (mode << shift);
}

bool IsCopper(const lan1g_hw* hw) { return hw->phy.media_type == lan1g_media_type_copper; }
bool IsFiber(const lan1g_hw* hw) { return hw->phy.media_type == lan1g_media_type_fiber; }
bool IsPcie(const lan1g_hw* hw) { return hw->bus.type == lan1g_bus_type_pci_express; }

void RunSetLanId(lan1g_hw* hw) {
  if (hw->mac.ops.set_lan_id != nullptr) hw->mac.ops.set_lan_id(hw);
}

}  // namespace

// ---- receive addresses --------------------------------------------------------------
std::int32_t lan1g_rar_set_generic(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t low = static_cast<std::uint32_t>(address[0]) | static_cast<std::uint32_t>(address[1]) << 8 |
                            static_cast<std::uint32_t>(address[2]) << 16 |
                            static_cast<std::uint32_t>(address[3]) << 24;
  std::uint32_t high = static_cast<std::uint32_t>(address[4]) | static_cast<std::uint32_t>(address[5]) << 8;
  // An all-zero address leaves the entry invalid, which is how entries are cleared.
  if (low != 0 || high != 0) high |= kAddressValid;
  WriteReceiveAddress(hw, index, false, low);
  lan1g_write_flush(hw);
  WriteReceiveAddress(hw, index, true, high);
  lan1g_write_flush(hw);
  return LAN1G_SUCCESS;
}

void lan1g_init_rx_addrs_generic(lan1g_hw* hw, std::uint16_t count) {
  LAN1G_TRACE_ENTER();
  LAN1G_DIAG("%s: Programming MAC Address into RAR[0]\n");
  lan1g_rar_set(hw, hw->mac.addr, 0);
  LAN1G_DIAG("%s: Clearing RAR[1-%u]\n", static_cast<std::uint32_t>(count - 1));
  std::uint8_t zero[6] = {};
  for (std::uint32_t i = 1; i < count; ++i) lan1g_rar_set(hw, zero, i);
}

std::int32_t lan1g_check_alt_mac_addr_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t word = 0;
  std::int32_t status = lan1g_read_nvm(hw, kNvmCompatibility, 1, &word);
  if (status != LAN1G_SUCCESS) return status;

  const lan1g_mac_type type = hw->mac.type;
  if (type <= lan1g_nessil_2 || type == lan1g_ombrey || type >= lan1g_trevant) return LAN1G_SUCCESS;

  std::uint16_t pointer = 0;
  status = lan1g_read_nvm(hw, kNvmAltMacPointer, 1, &pointer);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: NVM Read Error\n");
    return status;
  }
  if (pointer == 0 || pointer == 0xFFFF) return LAN1G_SUCCESS;

  // Three words per LAN function. The pointer comes from the image: a block
  // that would run past the word space is refused, not wrapped to word 0.
  const std::uint32_t block = pointer + 3u * (hw->bus.func & 0x3);
  if (block + 2 > 0xFFFF) {
    LAN1G_DIAG("%s: NVM Read Error\n");
    return LAN1G_ERR_NVM;
  }
  std::uint8_t address[6] = {};
  for (std::uint32_t i = 0; i < 3; ++i) {
    status = lan1g_read_nvm(hw, static_cast<std::uint16_t>(block + i), 1, &word);
    if (status != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: NVM Read Error\n");
      return status;
    }
    address[2 * i] = static_cast<std::uint8_t>(word);
    address[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  if ((address[0] & 0x01) != 0) {
    LAN1G_DIAG("%s: Ignoring Alternate Mac Address with MC bit set\n");
    return LAN1G_SUCCESS;
  }
  lan1g_rar_set(hw, address, 0);
  return LAN1G_SUCCESS;
}

void lan1g_get_mac_addr_generic(lan1g_hw* hw, std::uint8_t* address) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t low = lan1g_read_reg_array(hw, LAN1G_RAL0, 0);
  const std::uint32_t high = lan1g_read_reg_array(hw, LAN1G_RAL0, 1);
  for (int i = 0; i < 4; ++i) address[i] = static_cast<std::uint8_t>(low >> (8 * i));
  address[4] = static_cast<std::uint8_t>(high);
  address[5] = static_cast<std::uint8_t>(high >> 8);
}

// ---- multicast and VLAN tables --------------------------------------------------------
std::uint32_t lan1g_hash_mc_addr_generic(lan1g_hw* hw, std::uint8_t* address) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t words = MulticastWords(hw);
  if (words == 0) return 0;  // no table to hash into
  const std::uint32_t mask = words * 32 - 1;
  // The shift that leaves 8 bits of the mask: 4 for 128 words, 2 for 32.
  std::uint32_t shift = 0;
  while ((mask >> shift) > 0xFF) ++shift;
  switch (hw->mac.mc_filter_type) {
    case 1: shift += 1; break;
    case 2: shift += 2; break;
    case 3: shift += 4; break;
    default: break;
  }
  return mask & ((static_cast<std::uint32_t>(address[4]) >> (8 - shift)) |
                 (static_cast<std::uint32_t>(address[5]) << shift));
}

void lan1g_update_mc_addr_list_generic(lan1g_hw* hw, std::uint8_t* addresses, std::uint32_t count) {
  LAN1G_TRACE_ENTER();
  std::memset(hw->mac.mta_shadow, 0, sizeof(hw->mac.mta_shadow));
  const std::uint32_t words = MulticastWords(hw);
  for (std::uint32_t i = 0; i < count && words != 0; ++i) {
    const std::uint32_t hash = lan1g_hash_mc_addr_generic(hw, addresses + 6 * i);
    hw->mac.mta_shadow[(hash >> 5) & (words - 1)] |= 1u << (hash & 0x1F);
  }
  for (std::uint32_t i = words; i-- > 0;) lan1g_write_reg_array(hw, LAN1G_MTA, i, hw->mac.mta_shadow[i]);
  lan1g_write_flush(hw);
}

void lan1g_clear_vfta_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  for (std::uint32_t i = 0; i < kVlanTableWords; ++i) {
    lan1g_write_reg_array(hw, LAN1G_VFTA, i, 0);
    lan1g_write_flush(hw);
  }
}

void lan1g_write_vfta_generic(lan1g_hw* hw, std::uint32_t offset, std::uint32_t value) {
  LAN1G_TRACE_ENTER();
  lan1g_write_reg_array(hw, LAN1G_VFTA, offset, value);
  lan1g_write_flush(hw);
}

// ---- bus information ------------------------------------------------------------------
std::int32_t lan1g_get_bus_info_pci_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t status = lan1g_read_reg(hw, LAN1G_STATUS);
  lan1g_bus_info& bus = hw->bus;
  if ((status & kStatusPciX) != 0) {
    bus.type = lan1g_bus_type_pcix;
    bus.speed = kPcixSpeeds[(status >> 14) & 0x3];
  } else {
    bus.type = lan1g_bus_type_pci;
    bus.speed = (status & kStatusPci66) != 0 ? lan1g_bus_speed_66 : lan1g_bus_speed_33;
  }
  bus.width = (status & kStatusBus64) != 0 ? lan1g_bus_width_64 : lan1g_bus_width_32;
  RunSetLanId(hw);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_get_bus_info_pcie_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_bus_info& bus = hw->bus;
  bus.type = lan1g_bus_type_pci_express;
  std::uint16_t link = 0;
  if (lan1g_read_pcie_capability(hw, kPcieLinkStatus, &link) != 0) {
    bus.speed = lan1g_bus_speed_unknown;
    bus.width = lan1g_bus_width_unknown;
  } else {
    switch (link & 0xF) {
      case 1: bus.speed = lan1g_bus_speed_2500; break;
      case 2: bus.speed = lan1g_bus_speed_5000; break;
      default: bus.speed = lan1g_bus_speed_unknown; break;
    }
    bus.width = static_cast<lan1g_bus_width>((link & 0x03F0) >> 4);
  }
  RunSetLanId(hw);
  return LAN1G_SUCCESS;
}

void lan1g_set_lan_id_multi_port_pcie(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->bus.func = static_cast<std::uint16_t>((lan1g_read_reg(hw, LAN1G_STATUS) & kStatusLanFunction) >> 2);
}

void lan1g_set_lan_id_multi_port_pci(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t header = 0;
  lan1g_read_pci_cfg(hw, LAN1G_PCI_HEADER_TYPE, &header);
  hw->bus.func = (header & kPciHeaderMultiFunction) != 0
                     ? static_cast<std::uint16_t>((lan1g_read_reg(hw, LAN1G_STATUS) & kStatusLanFunction) >> 2)
                     : 0;
}

void lan1g_set_lan_id_single_port(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->bus.func = 0;
}

void lan1g_clear_hw_cntrs_base_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  for (const std::uint32_t reg : kStatisticsRegisters) lan1g_read_reg(hw, reg);
}

void lan1g_clear_family_hw_cntrs(lan1g_hw* hw, std::uint32_t count) {
  const std::uint32_t n = count < LAN1G_FAMILY_STATS_ALL ? count : LAN1G_FAMILY_STATS_ALL;
  for (std::uint32_t i = 0; i < n; ++i) lan1g_read_reg(hw, kFamilyStatistics[i]);
}

// ---- stop, bus mastering, semaphore, auto-read ------------------------------------------
void lan1g_stop_adapter(lan1g_hw* hw, bool* stopped) {
  LAN1G_TRACE_ENTER();
  if (*stopped) {
    LAN1G_DIAG("%s: Exiting because the adapter is already stopped!!!\n");
    return;
  }
  LAN1G_DIAG("%s: Masking off all interrupts\n");
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  *stopped = true;
  // The interrupts are masked and the flag set whatever the reset answers.
  (void)lan1g_reset_hw(hw);
}

std::int32_t lan1g_disable_pcie_master_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!IsPcie(hw)) return LAN1G_SUCCESS;
  lan1g_write_reg(hw, LAN1G_CTRL, lan1g_read_reg(hw, LAN1G_CTRL) | kCtrlMasterDisable);
  for (std::uint32_t i = 0; i < lan1g_polls.master_disable; ++i) {
    if ((lan1g_read_reg(hw, LAN1G_STATUS) & kStatusMasterPending) == 0) return LAN1G_SUCCESS;
    lan1g_usec_delay(100);
  }
  LAN1G_DIAG("%s: Master requests are pending.\n");
  return LAN1G_ERR_MASTER_REQUESTS_PENDING;
}

std::int32_t lan1g_enable_pcie_master_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!IsPcie(hw)) return LAN1G_SUCCESS;
  lan1g_write_reg(hw, LAN1G_CTRL, lan1g_read_reg(hw, LAN1G_CTRL) & ~kCtrlMasterDisable);
  return LAN1G_SUCCESS;
}

void lan1g_set_pcie_no_snoop_generic(lan1g_hw* hw, std::uint32_t no_snoop) {
  LAN1G_TRACE_ENTER();
  if (!IsPcie(hw) || no_snoop == 0) return;
  lan1g_write_reg(hw, kPcieControl, (lan1g_read_reg(hw, kPcieControl) & ~kNoSnoopBits) | no_snoop);
}

// Each phase waits at most one round per NVM word and one more.
std::int32_t lan1g_get_hw_semaphore_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t rounds = static_cast<std::uint32_t>(hw->nvm.word_size) + 1;
  std::uint32_t i = 0;
  for (; i < rounds; ++i) {
    if ((lan1g_read_reg(hw, LAN1G_SWSM) & kSwsmSmbi) == 0) break;
    lan1g_usec_delay(50);
  }
  if (i == rounds) {
    LAN1G_DIAG("%s: Driver can't access device - SMBI bit is set.\n");
    return LAN1G_ERR_NVM;
  }
  for (i = 0; i < rounds; ++i) {
    lan1g_write_reg(hw, LAN1G_SWSM, lan1g_read_reg(hw, LAN1G_SWSM) | kSwsmSwesmbi);
    if ((lan1g_read_reg(hw, LAN1G_SWSM) & kSwsmSwesmbi) != 0) break;
    lan1g_usec_delay(50);
  }
  if (i == rounds) {
    lan1g_put_hw_semaphore_generic(hw);
    LAN1G_DIAG("%s: Driver can't access the NVM\n");
    return LAN1G_ERR_NVM;
  }
  return LAN1G_SUCCESS;
}

void lan1g_put_hw_semaphore_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_write_reg(hw, LAN1G_SWSM, lan1g_read_reg(hw, LAN1G_SWSM) & ~(kSwsmSmbi | kSwsmSwesmbi));
}

std::int32_t lan1g_acquire_swfw_sync_with(lan1g_hw* hw, std::uint16_t mask, std::uint32_t tries,
                                          std::int32_t (*take)(lan1g_hw*), const char* caller) {
  const std::uint32_t bits = std::uint32_t{mask} | std::uint32_t{mask} << kSwfwFirmwareShift;
  std::uint32_t swfw = 0;
  std::uint32_t tried = 0;
  for (; tried < tries; ++tried) {
    if (take(hw) != LAN1G_SUCCESS) return LAN1G_ERR_SWFW_SYNC;
    swfw = lan1g_read_reg(hw, LAN1G_SW_FW_SYNC);
    if ((swfw & bits) == 0) break;
    // Someone owns it: let them at the register while we wait.
    lan1g_put_hw_semaphore_generic(hw);
    lan1g_msec_delay(kSwfwRetryMs);
  }
  if (tried == tries) {
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Driver can't access resource, SW_FW_SYNC timeout.\n", caller);
    return LAN1G_ERR_SWFW_SYNC;
  }
  lan1g_write_reg(hw, LAN1G_SW_FW_SYNC, swfw | mask);
  lan1g_put_hw_semaphore_generic(hw);
  return LAN1G_SUCCESS;
}

void lan1g_release_swfw_sync_with(lan1g_hw* hw, std::uint16_t mask, std::int32_t (*take)(lan1g_hw*),
                                  const char* caller) {
  // A hardware semaphore that never comes must not hang the caller: the
  // bits stay set and the trace says so.
  std::uint32_t tried = 0;
  while (take(hw) != LAN1G_SUCCESS) {
    if (++tried == lan1g_polls.swfw_release) {
      HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Hardware semaphore not granted, SW_FW_SYNC bits 0x%04x left set.\n",
                    caller, mask);
      return;
    }
  }
  lan1g_write_reg(hw, LAN1G_SW_FW_SYNC, lan1g_read_reg(hw, LAN1G_SW_FW_SYNC) & ~std::uint32_t{mask});
  lan1g_put_hw_semaphore_generic(hw);
}

std::int32_t lan1g_get_auto_rd_done_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  for (std::uint32_t i = 0; i < lan1g_polls.auto_read_done; ++i) {
    if ((lan1g_read_reg(hw, LAN1G_EECD) & kEecdAutoReadDone) != 0) return LAN1G_SUCCESS;
    lan1g_msec_delay(1);
  }
  LAN1G_DIAG("%s: Auto read by HW from NVM has not completed.\n");
  return LAN1G_ERR_RESET;
}

// ---- LEDs ----------------------------------------------------------------------------------
std::int32_t lan1g_valid_led_default_generic(lan1g_hw* hw, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (lan1g_read_nvm(hw, kNvmIdLed, 1, data) != LAN1G_SUCCESS) *data = 0xFFFF;
  if (*data == 0x0000 || *data == 0xFFFF) *data = kLedWordDefault;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_id_led_init_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->nvm.ops.valid_led_default == nullptr) return LAN1G_ERR_CONFIG;
  std::uint16_t word = 0;
  const std::int32_t status = hw->nvm.ops.valid_led_default(hw, &word);
  if (status != LAN1G_SUCCESS) return status;

  lan1g_mac_info& mac = hw->mac;
  mac.ledctl_default = lan1g_read_reg(hw, LAN1G_LEDCTL);
  mac.ledctl_mode1 = mac.ledctl_default;
  mac.ledctl_mode2 = mac.ledctl_default;
  // Field values 1-9: state 1 default/on/off in groups of three, state 2
  // default/on/off within each group.
  for (std::uint32_t led = 0; led < 4; ++led) {
    const std::uint32_t field = (word >> (4 * led)) & 0xF;
    if (field < 1 || field > 9) continue;
    const std::uint32_t state1 = (field - 1) / 3;
    const std::uint32_t state2 = (field - 1) % 3;
    if (state1 != 0) mac.ledctl_mode1 = ReplaceLedByte(mac.ledctl_mode1, led, state1 == 1 ? kLedOn : kLedOff);
    if (state2 != 0) mac.ledctl_mode2 = ReplaceLedByte(mac.ledctl_mode2, led, state2 == 1 ? kLedOn : kLedOff);
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_setup_led_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.ops.setup_led != lan1g_setup_led_generic) return LAN1G_ERR_CONFIG;
  if (IsFiber(hw)) {
    hw->mac.ledctl_default = lan1g_read_reg(hw, LAN1G_LEDCTL);
    const std::uint32_t led0 = kLedInvert | kLedBlink | kLedMode;
    lan1g_write_reg(hw, LAN1G_LEDCTL, (hw->mac.ledctl_default & ~led0) | kLedOff);
  } else if (IsCopper(hw)) {
    lan1g_write_reg(hw, LAN1G_LEDCTL, hw->mac.ledctl_mode1);
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_cleanup_led_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_write_reg(hw, LAN1G_LEDCTL, hw->mac.ledctl_default);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_blink_led_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (IsFiber(hw)) {
    lan1g_write_reg(hw, LAN1G_LEDCTL, kLedBlink | kLedOn);
    return LAN1G_SUCCESS;
  }
  std::uint32_t ledctl = hw->mac.ledctl_mode2;
  for (std::uint32_t led = 0; led < 4; ++led) {
    const std::uint32_t shift = led * 8;
    const std::uint32_t mode = (hw->mac.ledctl_mode2 >> shift) & kLedMode;
    const bool inverted = ((hw->mac.ledctl_default >> shift) & kLedInvert) != 0;
    // Blink every LED that is lit in state 2, whichever way it is wired.
    if ((mode == kLedOn && !inverted) || (mode == kLedOff && inverted)) {
      ledctl = (ledctl & ~(kLedMode << shift)) | ((kLedBlink | kLedOn) << shift);
    }
  }
  lan1g_write_reg(hw, LAN1G_LEDCTL, ledctl);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_led_on_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (IsCopper(hw)) {
    lan1g_write_reg(hw, LAN1G_LEDCTL, hw->mac.ledctl_mode2);
  } else if (IsFiber(hw)) {
    const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
    lan1g_write_reg(hw, LAN1G_CTRL, (ctrl & ~kCtrlPin0Value) | kCtrlPin0Output);
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_led_off_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (IsCopper(hw)) {
    lan1g_write_reg(hw, LAN1G_LEDCTL, hw->mac.ledctl_mode1);
  } else if (IsFiber(hw)) {
    lan1g_write_reg(hw, LAN1G_CTRL, lan1g_read_reg(hw, LAN1G_CTRL) | kCtrlPin0Value | kCtrlPin0Output);
  }
  return LAN1G_SUCCESS;
}

// ---- adaptive inter-frame spacing ----------------------------------------------------------
void lan1g_reset_adaptive_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_mac_info& mac = hw->mac;
  if (!mac.adaptive_ifs) {
    LAN1G_DIAG("%s: Not in Adaptive IFS mode!\n");
    return;
  }
  mac.current_ifs_val = 0;
  mac.ifs_min_val = 40;
  mac.ifs_max_val = 80;
  mac.ifs_step_size = 10;
  mac.ifs_ratio = 4;
  mac.in_ifs_mode = false;
  lan1g_write_reg(hw, kAdaptiveIfsThrottle, 0);
}

// One step per update, so the spacing follows the traffic over several updates.
void lan1g_update_adaptive_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_mac_info& mac = hw->mac;
  if (!mac.adaptive_ifs) {
    LAN1G_DIAG("%s: Not in Adaptive IFS mode!\n");
    return;
  }
  // 64-bit so a large collision count cannot wrap into "few collisions".
  if (std::uint64_t{mac.collision_delta} * mac.ifs_ratio > mac.tx_packet_delta) {
    if (mac.tx_packet_delta > kIfsMinTransmits) {
      mac.in_ifs_mode = true;
      if (mac.current_ifs_val < mac.ifs_max_val) {
        mac.current_ifs_val = mac.current_ifs_val == 0
                                  ? mac.ifs_min_val
                                  : static_cast<std::uint16_t>(mac.current_ifs_val + mac.ifs_step_size);
        lan1g_write_reg(hw, kAdaptiveIfsThrottle, mac.current_ifs_val);
      }
    }
  } else if (mac.in_ifs_mode && mac.tx_packet_delta <= kIfsMinTransmits) {
    mac.current_ifs_val = 0;
    mac.in_ifs_mode = false;
    lan1g_write_reg(hw, kAdaptiveIfsThrottle, 0);
  }
}

// ---- MDI, PCI-X read count, 8-bit control registers ------------------------------------------
std::int32_t lan1g_validate_mdi_setting_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!hw->mac.autoneg && (hw->phy.mdix == 0 || hw->phy.mdix == 3)) {
    LAN1G_DIAG("%s: Invalid MDI setting detected\n");
    hw->phy.mdix = 1;
    return LAN1G_ERR_CONFIG;
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_validate_mdi_setting_crossover_generic(lan1g_hw*) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

void lan1g_pcix_mmrbc_workaround_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->bus.type != lan1g_bus_type_pcix) return;
  std::uint16_t command = 0;
  std::uint16_t status = 0;
  lan1g_read_pci_cfg(hw, kPcixCommand, &command);
  lan1g_read_pci_cfg(hw, kPcixStatusHigh, &status);
  const std::uint16_t requested = (command & kPcixCommandReadCount) >> 2;
  std::uint16_t supported = (status & kPcixStatusHighReadCount) >> 5;
  if (supported == 3) supported = 2;
  if (requested <= supported) return;
  command = static_cast<std::uint16_t>((command & ~kPcixCommandReadCount) | (supported << 2));
  // A read count the bus does not take leaves the old one, which still works.
  (void)lan1g_write_pci_cfg(hw, kPcixCommand, &command);
}

std::int32_t lan1g_write_8bit_ctrl_reg_generic(lan1g_hw* hw, std::uint32_t reg, std::uint32_t offset,
                                               std::uint8_t data) {
  LAN1G_TRACE_ENTER();
  lan1g_write_reg(hw, reg, (offset << 8) | data);
  for (std::uint32_t i = 0; i < lan1g_polls.ctrl_8bit_ready; ++i) {
    lan1g_usec_delay(5);
    if ((lan1g_read_reg(hw, reg) & k8BitCtrlReady) != 0) return LAN1G_SUCCESS;
  }
  LAN1G_DIAG("%s: Reg %08x did not indicate ready\n", reg);
  return LAN1G_ERR_PHY;
}

// ---- station address ------------------------------------------------------------------
std::int32_t lan1g_read_mac_addr_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t high = lan1g_read_reg_array(hw, LAN1G_RAL0, 1);
  const std::uint32_t low = lan1g_read_reg_array(hw, LAN1G_RAL0, 0);
  for (int i = 0; i < 4; ++i) hw->mac.perm_addr[i] = static_cast<std::uint8_t>(low >> (8 * i));
  hw->mac.perm_addr[4] = static_cast<std::uint8_t>(high);
  hw->mac.perm_addr[5] = static_cast<std::uint8_t>(high >> 8);
  std::memcpy(hw->mac.addr, hw->mac.perm_addr, sizeof(hw->mac.addr));
  return LAN1G_SUCCESS;
}
