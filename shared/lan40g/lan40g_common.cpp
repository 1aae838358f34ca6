#include "lan40g_common.h"

#include "lan40g_adminq.h"
#include "lan40g_aq_command.h"
#include "lan40g_commands.h"
#include "lan40g_device_ids.h"
#include "lan40g_nvm.h"
#include "lan40g_osdep.h"
#include "lan40g_polls.h"

namespace {

// ---- registers ----
constexpr std::uint32_t kPfReset78E8C = 0x78E8C;   // bit 1 set before a PF reset
constexpr std::uint32_t kGlobalControl = 0xB8180;  // bits 0-5: the reset's kind
constexpr std::uint32_t kPfResetDone = 0x12A500;   // bit 0 set once the PF reset is over
constexpr std::uint32_t kLedPins = 0x88100;        // + 4 x pin
constexpr std::uint32_t kFilterSpace = 0xC20D0;    // low 16 bits: room for codes 3 and 4
constexpr std::uint32_t kHashSpace = 0xC2048;      // low 26 bits: room for codes 1 and 2
constexpr std::uint32_t kQueueMap = 0xC0800;       // + 4 x PF id, as the next two
constexpr std::uint32_t kInterruptMap = 0xC0C00;
constexpr std::uint32_t kVsiEnable = 0xC0B00;
constexpr std::uint32_t kTxConfig = 0x442F0;
constexpr std::uint32_t kRxConfig = 0xAE080;
constexpr std::uint32_t kConfigured = 0x246280;
constexpr std::uint32_t kAutoloadDone = 0x02000001;  // bits 0 and 25 of the NVM general status
constexpr std::uint32_t kPfCount = 0x1C0AB4;         // low 5 bits
constexpr std::uint32_t kMfpMode = 0xBE4C0;          // bit 1: MFP Flex10 mode
constexpr std::uint32_t kNvmUld = 0xB6008;           // bit 3: core reset done
constexpr std::uint32_t kCoreResetDone = 0x8;

constexpr std::uint32_t kPfResetWaitMs = 500;
constexpr std::uint32_t kPfResetSettleMs = 2000;
constexpr std::uint32_t kCoreResetWaitMs = 1000;
constexpr std::uint32_t kCoreResetPollMs = 50;
constexpr std::uint32_t kQueueSettleMs = 100;

// ---- link ----
// Media and PHY class of each PHY type up to 26; later types are 0 for both.
struct PhyTypeRow {
  std::uint8_t media;
  std::uint8_t phy_class;
};
constexpr std::uint8_t kFiber = 1;
constexpr std::uint8_t kCopper = 2;
constexpr std::uint8_t kBackplane = 3;
constexpr PhyTypeRow kPhyTypes[] = {
    {.media = 0, .phy_class = 2},          {.media = kBackplane, .phy_class = 2},  // 0, 1
    {.media = kBackplane, .phy_class = 3}, {.media = kBackplane, .phy_class = 3},  // 2, 3
    {.media = kBackplane, .phy_class = 4}, {.media = 0, .phy_class = 3},           // 4, 5
    {.media = 0, .phy_class = 3},          {.media = 0, .phy_class = 0},           // 6, 7
    {.media = 0, .phy_class = 4},          {.media = 0, .phy_class = 4},           // 8, 9
    {.media = kCopper, .phy_class = 4},    {.media = kCopper, .phy_class = 3},     // 10, 11
    {.media = 0, .phy_class = 0},          {.media = 0, .phy_class = 0},           // 12, 13
    {.media = 0, .phy_class = 0},          {.media = 0, .phy_class = 0},           // 14, 15
    {.media = 0, .phy_class = 0},          {.media = kCopper, .phy_class = 1},     // 16, 17
    {.media = kCopper, .phy_class = 2},    {.media = kCopper, .phy_class = 3},     // 18, 19
    {.media = kFiber, .phy_class = 3},     {.media = kFiber, .phy_class = 3},      // 20, 21
    {.media = kCopper, .phy_class = 3},    {.media = kCopper, .phy_class = 3},     // 22, 23
    {.media = kCopper, .phy_class = 4},    {.media = kFiber, .phy_class = 4},      // 24, 25
    {.media = kFiber, .phy_class = 4},                                             // 26
};
constexpr std::uint32_t kPhyTypeCount = sizeof(kPhyTypes) / sizeof(kPhyTypes[0]);

// Fetches the link status when it is due; false when that fetch failed.
bool RefreshLink(lan40g_hw* hw) {
  if (hw->get_link_info == 0) return true;
  return lan40g_aq_get_link_status(hw, true, nullptr, nullptr) == LAN40G_SUCCESS;
}

// ---- packet types ----
constexpr std::uint32_t kPtypeCount = 256;
// Bits 0-7 of entry n hold n; the decoding above them is not used here.
struct PtypeTable {
  std::uint32_t rows[kPtypeCount];
};
constexpr PtypeTable MakePtypeTable() {
  PtypeTable table{};
  for (std::uint32_t n = 0; n < kPtypeCount; ++n) table.rows[n] = n;
  return table;
}
constexpr PtypeTable kPtypeTable = MakePtypeTable();

// ---- filter control ----
struct CodeLimit {
  std::uint32_t lan40g_filter_control_settings::* code;
  std::uint32_t max;
};
// In the order they are checked.
constexpr CodeLimit kCodeLimits[] = {
    {&lan40g_filter_control_settings::code3, 5},
    {&lan40g_filter_control_settings::code4, 3},
    {&lan40g_filter_control_settings::code1, 10},
    {&lan40g_filter_control_settings::code2, 9},
};
constexpr std::uint32_t kFilterCodeFields = 0xFFFF;  // codes 1-4 in bits 0-15
constexpr std::uint32_t kFilterSelector = 0x10000;
constexpr std::uint32_t kFilterEnables[] = {0x20000, 0x40000, 0x80000};

// Reports one command of the alternate-RAM set-up under the set-up's name:
// the outer VLAN priority writes, or the final write-done.
constexpr const char* kAltRamRoutine = "lan40g_configure_alternate_structure";
void ReportAltRamStep(lan40g_hw* hw, std::int32_t status, bool write_done) {
  const std::uint16_t opcode = write_done ? LAN40G_AQC_ALT_RAM_WRITE_DONE : LAN40G_AQC_WRITE_ALT_RAM;
  if (status == LAN40G_SUCCESS) {
    lan40g_debug_print(hw, 0, "%s: AQ command sent Status : Success\n", kAltRamRoutine);
  } else if (status == LAN40G_ERR_ADMIN_QUEUE_ERROR && write_done) {
    lan40g_debug_print(hw, 0, "%s: AQ command alternate_write_done failed Opcode %x AQ Error: %d\n", kAltRamRoutine,
                       opcode, static_cast<int>(hw->asq_last_status));
  } else if (status == LAN40G_ERR_ADMIN_QUEUE_ERROR) {
    lan40g_debug_print(hw, 0, "%s: AQ command set outer vlan tag priority failed Opcode %x AQ Error: %d\n",
                       kAltRamRoutine, opcode, static_cast<int>(hw->asq_last_status));
  } else if (write_done) {
    lan40g_debug_print(hw, 0, "%s: AQ command alternate_write_done failed Opcode %x Status: %d\n", kAltRamRoutine,
                       opcode, status);
  } else {
    lan40g_debug_print(hw, 0, "%s: AQ command set outer vlan tag priority failed Opcode %x Status: %d\n",
                       kAltRamRoutine, opcode, status);
  }
}

}  // namespace

// ---- identification and initialisation ----

std::int32_t lan40g_set_mac_type(lan40g_hw* hw) {
  std::int32_t status = LAN40G_ERR_DEVICE_NOT_SUPPORTED;
  if (hw->vendor_id == LAN40G_VENDOR_ID) {
    const lan40g_device_id_entry* entry = lan40g_find_device_id(hw->device_id);
    hw->mac_type = entry != nullptr ? entry->mac_type : LAN40G_MAC_GENERIC;
    status = LAN40G_SUCCESS;
  }
  LAN40G_DIAG(hw, "%s: lan40g_set_mac_type found mac: %d, returns: %d\n", static_cast<int>(hw->mac_type), status);
  return status;
}

std::int32_t lan40g_init_shared_code(lan40g_hw* hw) {
  LAN40G_TRACE_ENTER();
  hw->get_link_info = 1;
  (void)lan40g_set_mac_type(hw);  // the MAC type it leaves decides
  if (hw->mac_type != LAN40G_MAC_PF) return LAN40G_ERR_DEVICE_NOT_SUPPORTED;
  return lan40g_init_nvm(hw);
}

std::int32_t lan40g_pf_reset(lan40g_hw* hw) {
  lan40g_wr32(hw, kPfReset78E8C, lan40g_rd32(hw, kPfReset78E8C) | 0x2);
  lan40g_wr32(hw, kGlobalControl, (lan40g_rd32(hw, kGlobalControl) & ~0x3Fu) | 0x8);
  hw->pf_id = static_cast<std::uint8_t>(hw->bus_func);
  lan40g_wr32(hw, LAN40G_PFGEN_CTRL, lan40g_rd32(hw, LAN40G_PFGEN_CTRL) | 0x1);
  std::uint32_t control = 0;
  for (std::uint32_t i = 0; i < lan40g_polls.pf_reset; ++i) {
    control = lan40g_rd32(hw, LAN40G_PFGEN_CTRL);
    if ((control & 0x1) == 0) break;
    lan40g_msec_delay(kPfResetWaitMs);
    lan40g_usec_delay(1);
  }
  if ((control & 0x1) != 0) {
    LAN40G_DIAG(hw, "%s: PF reset polling failed to complete.\n");
    return LAN40G_ERR_RESET_FAILED;
  }
  lan40g_msec_delay(kPfResetSettleMs);
  lan40g_wr32(hw, kPfResetDone, lan40g_rd32(hw, kPfResetDone) | 0x1);
  return LAN40G_SUCCESS;
}

void lan40g_internally_validate_ptype_table() {
  LAN40G_DIAG(nullptr, "%s: internally_validate_ptype_table\n");
  LAN40G_DIAG(nullptr, "%s: Table size:  0x%lx\n", static_cast<unsigned long>(kPtypeCount));
  for (std::uint32_t n = 0; n < kPtypeCount; ++n) {
    const std::uint32_t ptype = kPtypeTable.rows[n] & 0xFF;
    if (ptype != n) LAN40G_DIAG(nullptr, "%s: Row 0x%X contains ptype 0x%X\n", n, ptype);
  }
}

// ---- MAC address ----

std::int32_t lan40g_validate_mac_addr(const std::uint8_t* address) {
  LAN40G_TRACE_ENTER();
  if (address == nullptr) return LAN40G_ERR_PARAM;
  if ((address[0] & 0x1) != 0) {
    LAN40G_DIAG(nullptr, "%s: MAC address is multicast\n");
    return LAN40G_ERR_MAC_ADDR;
  }
  for (std::uint32_t i = 0; i < 6; ++i) {
    if (address[i] != 0) return LAN40G_SUCCESS;
  }
  LAN40G_DIAG(nullptr, "%s: MAC address is all zeros\n");
  return LAN40G_ERR_MAC_ADDR;
}

std::int32_t lan40g_get_mac_address(lan40g_hw* hw, std::uint8_t* address) {
  return lan40g_aq_access_mac_address(hw, false, address, nullptr);
}

// ---- link ----

std::int32_t lan40g_aq_get_link_status(lan40g_hw* hw, bool enable_events, lan40g_link_state* state,
                                       lan40g_aq_send_options* options) {
  lan40g_aq_command command(LAN40G_AQC_GET_LINK_STATUS);
  command.put16(16, enable_events ? 3 : 2);
  const std::int32_t status = command.send(hw, options);
  if (status != LAN40G_SUCCESS) return status;
  hw->link_old = hw->link;
  hw->link.phy_type = command.get8(18);
  hw->link.link_speed = command.get8(19);
  hw->link.link_info = command.get8(20);
  hw->link.an_info = command.get8(21);
  hw->link.ext_info = command.get8(22);
  hw->link.lse_enabled = (command.get16(16) & 0x3) != 0 ? 1 : 0;
  lan40g_aq_command::out(state, hw->link);
  hw->get_link_info = 0;
  return status;
}

std::uint32_t lan40g_get_link_up(lan40g_hw* hw) {
  if (!RefreshLink(hw)) return 0;
  return hw->link.link_info & LAN40G_AQ_LINK_UP;
}

std::uint32_t lan40g_get_media_type(lan40g_hw* hw) {
  (void)RefreshLink(hw);  // a failed fetch leaves the type last fetched
  return hw->link.phy_type < kPhyTypeCount ? kPhyTypes[hw->link.phy_type].media : 0;
}

std::uint32_t lan40g_get_phy_class(lan40g_hw* hw) {
  if (!RefreshLink(hw)) return 0;
  return hw->link.phy_type < kPhyTypeCount ? kPhyTypes[hw->link.phy_type].phy_class : 0;
}

// ---- LEDs ----

std::uint32_t lan40g_led_get(lan40g_hw* hw) {
  for (std::uint32_t pin = 0; pin < LAN40G_CAPABILITY_PINS; ++pin) {
    if (hw->func_caps.led_pins[pin] == 0) continue;
    const std::uint32_t value = lan40g_rd32(hw, kLedPins + 4 * pin);
    if ((value & 0x3) == hw->port) return (value >> 12) & 0xF;
  }
  return 0;
}

void lan40g_led_set(lan40g_hw* hw, std::uint32_t mode) {
  for (std::uint32_t pin = 0; pin < LAN40G_CAPABILITY_PINS; ++pin) {
    if (hw->func_caps.led_pins[pin] == 0) continue;
    const std::uint32_t value = lan40g_rd32(hw, kLedPins + 4 * pin);
    if ((value & 0x3) != hw->port) continue;
    lan40g_wr32(hw, kLedPins + 4 * pin, (value & ~0xF000u) | (mode & 0xF) << 12);
  }
}

// ---- filter control ----

std::int32_t lan40g_validate_filter_settings(lan40g_hw* hw, const lan40g_filter_control_settings* settings) {
  if (settings == nullptr) return LAN40G_ERR_PARAM;
  for (const CodeLimit& limit : kCodeLimits) {
    if (settings->*limit.code > limit.max) return LAN40G_ERR_PARAM;
  }
  const std::uint32_t filters = (1024u << settings->code3) + (512u << settings->code4);
  if ((lan40g_rd32(hw, kFilterSpace) & 0xFFFF) < filters) return LAN40G_ERR_INVALID_SIZE;
  const std::uint32_t hashes = (1024u << settings->code1) + (512u << settings->code2);
  if ((lan40g_rd32(hw, kHashSpace) & 0x3FFFFFF) < hashes) return LAN40G_ERR_INVALID_SIZE;
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_set_filter_control(lan40g_hw* hw, const lan40g_filter_control_settings* settings) {
  if (settings == nullptr) return LAN40G_ERR_PARAM;
  const std::int32_t status = lan40g_validate_filter_settings(hw, settings);
  if (status != LAN40G_SUCCESS) return status;
  std::uint32_t value = lan40g_rd32(hw, LAN40G_PRTQF_CTL) & ~(kFilterCodeFields | kFilterSelector);
  value |= settings->code1 | settings->code2 << 5 | settings->code3 << 10 | settings->code4 << 14;
  if (settings->selector == 1) value |= kFilterSelector;
  const std::uint8_t enables[] = {settings->enable1, settings->enable2, settings->enable3};
  for (std::uint32_t i = 0; i < 3; ++i) {
    if (enables[i] != 0) value |= kFilterEnables[i];  // a clear enable leaves its bit as it was
  }
  lan40g_wr32(hw, LAN40G_PRTQF_CTL, value);
  return LAN40G_SUCCESS;
}

// ---- hardware configuration ----

std::int32_t lan40g_configure_hw(lan40g_hw* hw) {
  const std::uint32_t pf = hw->pf_id;
  lan40g_wr32(hw, kGlobalControl, 8);
  lan40g_wr32(hw, kQueueMap + 4 * pf, pf + 0x10000);
  lan40g_wr32(hw, kInterruptMap + 4 * pf, pf);
  lan40g_wr32(hw, kVsiEnable + 4 * pf, 0x80000000);
  lan40g_wr32(hw, kTxConfig, (lan40g_rd32(hw, kTxConfig) & ~0xFu) | 1);
  lan40g_wr32(hw, kRxConfig, (lan40g_rd32(hw, kRxConfig) & ~0xFu) | 1);
  if ((lan40g_rd32(hw, LAN40G_GLNVM_GENS) & kAutoloadDone) == kAutoloadDone) {
    lan40g_wr32(hw, kConfigured, 2);
    return LAN40G_SUCCESS;
  }
  LAN40G_DIAG(hw, "%s: NVM Autoload failed : Error Configuring HW\n");
  return LAN40G_ERR_NVM;
}

// ---- alternate RAM (MFP) ----

std::int32_t lan40g_configure_alternate_structure(lan40g_hw* hw, std::uint32_t pf_count) {
  LAN40G_DIAG(hw, "%s: Start alt ram config for %d pfs\n", static_cast<int>(pf_count));
  std::int32_t status = LAN40G_SUCCESS;
  for (std::uint32_t i = 0; i < pf_count; ++i) {
    status = lan40g_aq_write_alt_ram(hw, 30 * i + 41, (i + 1) | 0x80000000, 30 * i + 38, 0x80000000, nullptr);
    ReportAltRamStep(hw, status, false);
    if (status == LAN40G_SUCCESS) {
      LAN40G_DIAG(hw, "%s: PF[%d], after alternate_set_outer _vlan_user_priority , status = 0x%x\n",
                  static_cast<int>(i), static_cast<unsigned>(status));
    }
  }
  status = lan40g_aq_alt_ram_write_done(hw, nullptr);
  ReportAltRamStep(hw, status, true);
  LAN40G_DIAG(hw, "%s: end atr ram config , status = 0x%x\n", static_cast<unsigned>(status));
  return status;
}

std::int32_t lan40g_init_mfp_altram(lan40g_hw* hw, std::uint32_t request) {
  if (hw->pf_id != 0) return LAN40G_SUCCESS;
  if (request != 1) return LAN40G_ERR_CONFIG;
  const std::uint32_t pf_count = lan40g_rd32(hw, kPfCount) & 0x1F;
  if ((lan40g_rd32(hw, kMfpMode) & 0x2) == 0) {
    LAN40G_DIAG(hw, "%s: MFP Flex10 mode disabled\n");
    return LAN40G_SUCCESS;
  }
  LAN40G_DIAG(hw, "%s: MFP Flex10 mode enabled\n");
  std::int32_t status = lan40g_configure_alternate_structure(hw, pf_count);
  if (status != LAN40G_SUCCESS) return status;

  lan40g_disable_admin_queue(hw);
  lan40g_wr32(hw, LAN40G_GLGEN_RTRIG, 1);
  lan40g_msec_delay(kCoreResetWaitMs);
  for (std::uint32_t waits = 0;; ++waits) {
    const std::uint32_t uld = lan40g_rd32(hw, kNvmUld);
    if ((uld & kCoreResetDone) != 0) {
      LAN40G_DIAG(hw, "%s: wait for CoreR done #%d\n", static_cast<int>(waits));
      LAN40G_DIAG(hw, "%s: LAN40G_GLNVM_ULD = 0x%x\n", uld);
      break;
    }
    if (waits == lan40g_polls.core_reset_done) {
      LAN40G_DIAG(hw, "%s: wait for Reset done timeout\n");
      LAN40G_DIAG(hw, "%s: LAN40G_GLNVM_ULD = 0x%x\n", uld);
      status = LAN40G_ERR_TIMEOUT;
      break;
    }
    lan40g_msec_delay(kCoreResetPollMs);
  }
  // The queue comes back after the reset whether or not it reported done.
  lan40g_msec_delay(kQueueSettleMs);
  lan40g_reprogram_admin_queue(hw);
  lan40g_msec_delay(kQueueSettleMs);
  return status;
}
