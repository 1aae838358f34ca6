#include "lan10g_sfp.h"

#include "lan10g_api.h"
#include "lan10g_device_ids.h"
#include "lan10g_osdep.h"

namespace {

// The bytes identification decides by.
struct ModuleBytes {
  std::uint8_t identifier = 0;
  std::uint8_t comp_1g = 0;
  std::uint8_t comp_10g = 0;
  std::uint8_t cable = 0;
};

bool ReadModuleByte(lan10g_hw* hw, std::uint8_t offset, std::uint8_t* value) {
  return lan10g_read_i2c_eeprom(hw, offset, value) == LAN10G_SUCCESS;
}

// No module answers: its kind is "not present", and the PHY type and
// identifier are cleared for a new identification (the `nl` PHY keeps its own).
std::int32_t NoModule(lan10g_hw* hw) {
  hw->phy.module_kind = lan10g_module_not_present;
  if (hw->phy.type != lan10g_phy_nl) {
    hw->phy.id = 0;
    hw->phy.type = lan10g_phy_unknown;
  }
  return LAN10G_ERR_SFP_NOT_PRESENT;
}

bool Passive(const ModuleBytes& b) { return (b.cable & LAN10G_SFF_DA_PASSIVE_CABLE) != 0; }
bool Active(const ModuleBytes& b) { return (b.cable & LAN10G_SFF_DA_ACTIVE_CABLE) != 0; }

// The later generations' kinds of port 0, in the order they are tried; port
// 1's kind is one more.
struct KindByCode {
  std::uint8_t byte;  // the 10 Gb or the 1 Gb compliance codes
  std::uint8_t bits;
  std::int32_t port0_kind;
};
constexpr KindByCode kKindsByCode[] = {
    {.byte = LAN10G_SFF_10GBE_COMP_CODES,
     .bits = LAN10G_SFF_10GBASESR_CAPABLE | LAN10G_SFF_10GBASELR_CAPABLE,
     .port0_kind = lan10g_module_srlr_port0},
    {.byte = LAN10G_SFF_10GBE_COMP_CODES,
     .bits = LAN10G_SFF_10GBASEER_CAPABLE,
     .port0_kind = lan10g_module_er_port0},
    {.byte = LAN10G_SFF_1GBE_COMP_CODES,
     .bits = LAN10G_SFF_1GBASET_CAPABLE,
     .port0_kind = lan10g_module_1g_cu_port0},
    {.byte = LAN10G_SFF_1GBE_COMP_CODES,
     .bits = LAN10G_SFF_1GBASESX_CAPABLE,
     .port0_kind = lan10g_module_1g_sx_port0},
    {.byte = LAN10G_SFF_1GBE_COMP_CODES,
     .bits = LAN10G_SFF_1GBASELX_CAPABLE,
     .port0_kind = lan10g_module_1g_lx_port0},
};

// The module kind by the MAC type; false when a byte it needs cannot be read.
bool ModuleKind(lan10g_hw* hw, const ModuleBytes& b, std::int32_t* kind) {
  if (hw->mac.type == lan10g_mac_dorran) {
    if (Passive(b)) {
      *kind = lan10g_module_da_cu;
    } else if ((b.comp_10g & LAN10G_SFF_10GBASESR_CAPABLE) != 0) {
      *kind = lan10g_module_sr;
    } else if ((b.comp_10g & LAN10G_SFF_10GBASELR_CAPABLE) != 0) {
      *kind = lan10g_module_lr;
    } else {
      *kind = lan10g_module_unknown;
    }
    return true;
  }
  if (hw->mac.type != lan10g_mac_velnik) return true;  // others keep the kind they had
  const std::int32_t port = hw->bus.port_index == 0 ? 0 : 1;
  if (Passive(b)) {
    *kind = lan10g_module_da_cu_port0 + port;
    return true;
  }
  if (Active(b)) {
    std::uint8_t spec = 0;
    if (!ReadModuleByte(hw, LAN10G_SFF_CABLE_SPEC_COMP, &spec)) return false;
    *kind = (spec & LAN10G_SFF_DA_SPEC_ACTIVE_LIMITING) != 0 ? lan10g_module_da_active_port0 + port
                                                             : lan10g_module_unknown;
    return true;
  }
  for (const KindByCode& row : kKindsByCode) {
    const std::uint8_t code = row.byte == LAN10G_SFF_10GBE_COMP_CODES ? b.comp_10g : b.comp_1g;
    if ((code & row.bits) != 0) {
      *kind = row.port0_kind + port;
      return true;
    }
  }
  *kind = lan10g_module_unknown;
  return true;
}

// The PHY type by the vendor; `current` when the vendor's rule keeps it.
std::int32_t TypeOfVendor(std::uint32_t oui, const ModuleBytes& b, std::int32_t current) {
  switch (oui) {
    case LAN10G_SFF_VENDOR_OUI_A:
      return Passive(b) ? lan10g_phy_sfp_passive_oui_a : current;
    case LAN10G_SFF_VENDOR_OUI_C:
      return Active(b) ? lan10g_phy_sfp_oui_c_active : lan10g_phy_sfp_oui_c;
    case LAN10G_SFF_VENDOR_OUI_B:
      return lan10g_phy_sfp_oui_b;
    case LAN10G_OWN_SFP_OUI:
      return lan10g_phy_sfp_own_brand;
    default:
      if (Passive(b)) return lan10g_phy_sfp_passive_unknown;
      if (Active(b)) return lan10g_phy_sfp_active_unknown;
      return lan10g_phy_sfp_unknown;
  }
}

bool AnyModuleAllowed(lan10g_hw* hw) {
  std::uint16_t caps = 0;  // an empty slot or a failed read allows nothing more
  (void)lan10g_get_device_caps(hw, &caps);
  return (caps & LAN10G_DEVICE_CAPS_ALLOW_ANY_SFP) != 0;
}

bool KindAlwaysAccepted(std::int32_t kind) {
  return kind >= lan10g_module_1g_cu_port0 && kind <= lan10g_module_er_port1;
}

}  // namespace

std::int32_t lan10g_identify_module_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  switch (lan10g_get_media_type(hw)) {
    case lan10g_media_fiber:
      return lan10g_identify_sfp_module_generic(hw);
    case lan10g_media_qsfp:
      return lan10g_identify_qsfp_module_generic(hw);
    default:
      hw->phy.module_kind = lan10g_module_not_present;
      return LAN10G_ERR_SFP_NOT_PRESENT;
  }
}

std::int32_t lan10g_identify_qsfp_module_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (lan10g_get_media_type(hw) == lan10g_media_qsfp) return LAN10G_SUCCESS;
  hw->phy.module_kind = lan10g_module_not_present;
  return LAN10G_ERR_SFP_NOT_PRESENT;
}

std::int32_t lan10g_identify_sfp_module_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const std::int32_t kind_before = hw->phy.module_kind;
  if (lan10g_get_media_type(hw) != lan10g_media_fiber) {
    hw->phy.module_kind = lan10g_module_not_present;
    return LAN10G_ERR_SFP_NOT_PRESENT;
  }

  ModuleBytes b;
  if (!ReadModuleByte(hw, LAN10G_SFF_IDENTIFIER, &b.identifier)) return NoModule(hw);
  if (hw->mac.ops.set_lan_id != nullptr) hw->mac.ops.set_lan_id(hw);  // the port decides the kind
  if (b.identifier != LAN10G_SFF_IDENTIFIER_SFP) {
    hw->phy.type = lan10g_phy_sfp_unsupported;
    return LAN10G_ERR_SFP_NOT_SUPPORTED;
  }
  if (!ReadModuleByte(hw, LAN10G_SFF_1GBE_COMP_CODES, &b.comp_1g) ||
      !ReadModuleByte(hw, LAN10G_SFF_10GBE_COMP_CODES, &b.comp_10g) ||
      !ReadModuleByte(hw, LAN10G_SFF_CABLE_TECHNOLOGY, &b.cable)) {
    return NoModule(hw);
  }

  std::int32_t kind = hw->phy.module_kind;
  if (!ModuleKind(hw, b, &kind)) return NoModule(hw);
  hw->phy.module_kind = kind;
  if (kind != kind_before) hw->phy.module_setup_pending = 1;

  const bool sx_sr = (b.comp_1g & LAN10G_SFF_1GBASESX_CAPABLE) != 0 &&
                     (b.comp_10g & LAN10G_SFF_10GBASESR_CAPABLE) != 0;
  const bool lx_lr = (b.comp_1g & LAN10G_SFF_1GBASELX_CAPABLE) != 0 &&
                     (b.comp_10g & LAN10G_SFF_10GBASELR_CAPABLE) != 0;
  hw->phy.dual_speed_fiber = sx_sr || lx_lr ? 1 : 0;

  if (hw->phy.type != lan10g_phy_nl) {
    hw->phy.id = b.identifier;
    std::uint8_t oui[3] = {};
    for (std::uint8_t i = 0; i < 3; ++i) {
      if (!ReadModuleByte(hw, static_cast<std::uint8_t>(LAN10G_SFF_VENDOR_OUI_BYTE0 + i), &oui[i])) {
        return NoModule(hw);
      }
    }
    const std::uint32_t vendor = std::uint32_t{oui[0]} << 24 | std::uint32_t{oui[1]} << 16 | std::uint32_t{oui[2]} << 8;
    hw->phy.type = TypeOfVendor(vendor, b, hw->phy.type);
  }

  // Cables, the first generation, boards that allow any module and the
  // maker's own modules are accepted; others only when the user asked.
  if (Passive(b) || Active(b)) return LAN10G_SUCCESS;
  if (hw->mac.type == lan10g_mac_dorran) return LAN10G_SUCCESS;
  if (AnyModuleAllowed(hw)) return LAN10G_SUCCESS;
  if (KindAlwaysAccepted(hw->phy.module_kind)) return LAN10G_SUCCESS;
  if (hw->phy.type == lan10g_phy_sfp_own_brand) return LAN10G_SUCCESS;
  if (hw->accept_any_module != 0) {
    LAN10G_DIAG(
        "%s: WARNING: Arvane (R) Network Connections are quality tested using Arvane (R) Ethernet Optics. Using "
        "untested modules is not supported and may cause unstable operation or damage to the module or the adapter. "
        "Arvane Corporation is not responsible for any harm caused by using untested modules.\n");
    return LAN10G_SUCCESS;
  }
  LAN10G_DIAG("%s: SFP+ module not supported\n");
  hw->phy.type = lan10g_phy_sfp_unsupported;
  return LAN10G_ERR_SFP_NOT_SUPPORTED;
}

namespace {

// The script list knows one entry per module type of port 0 and 1: the
// other kinds look up the entry of the type they share.
std::uint16_t LookupType(std::int32_t kind) {
  switch (kind) {
    case lan10g_module_da_active_port0:
    case lan10g_module_1g_cu_port0:
    case lan10g_module_1g_sx_port0:
    case lan10g_module_1g_lx_port0:
    case lan10g_module_er_port0:
      return lan10g_module_srlr_port0;
    case lan10g_module_da_active_port1:
    case lan10g_module_1g_cu_port1:
    case lan10g_module_1g_sx_port1:
    case lan10g_module_1g_lx_port1:
    case lan10g_module_er_port1:
      return lan10g_module_srlr_port1;
    default:
      return static_cast<std::uint16_t>(kind);
  }
}

// A list word; false past the word space or on a failed read.
bool ReadListWord(lan10g_hw* hw, std::uint32_t offset, std::uint16_t* word) {
  if (lan10g_read_eeprom_at(hw, offset, word) != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: eeprom read at offset %d failed", static_cast<int>(offset));
    return false;
  }
  return true;
}

}  // namespace

std::int32_t lan10g_get_sfp_init_sequence_offsets(lan10g_hw* hw, std::uint16_t* list_offset,
                                                  std::uint16_t* data_offset) {
  LAN10G_TRACE_ENTER();
  const std::int32_t kind = hw->phy.module_kind;
  if (kind == lan10g_module_unknown) return LAN10G_ERR_SFP_NOT_SUPPORTED;
  if (kind == lan10g_module_not_present) return LAN10G_ERR_SFP_NOT_PRESENT;
  if (kind == lan10g_module_da_cu && lan10g_device_id_has(hw->device_id, LAN10G_ID_REFUSES_DA_CABLE)) {
    return LAN10G_ERR_SFP_NOT_SUPPORTED;
  }
  const std::uint16_t wanted = LookupType(kind);

  if (lan10g_read_eeprom(hw, LAN10G_PHY_INIT_OFFSET_NL, list_offset) != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: eeprom read at offset %d failed", static_cast<int>(LAN10G_PHY_INIT_OFFSET_NL));
    return LAN10G_ERR_SFP_NO_INIT_SEQ;
  }
  if (*list_offset == 0 || *list_offset == 0xFFFF) return LAN10G_ERR_SFP_NO_INIT_SEQ;

  // Offsets are counted wide so that a list running to the end of the word
  // space stops there instead of starting again at word 0.
  std::uint32_t at = std::uint32_t{*list_offset} + 1;
  *list_offset = static_cast<std::uint16_t>(at);
  std::uint16_t type = 0;
  if (!ReadListWord(hw, at, &type)) return LAN10G_ERR_PHY;
  while (type != LAN10G_PHY_INIT_END_NL) {
    if (type == wanted) {
      ++at;
      *list_offset = static_cast<std::uint16_t>(at);
      if (!ReadListWord(hw, at, data_offset)) return LAN10G_ERR_PHY;
      if (*data_offset == 0 || *data_offset == 0xFFFF) {
        LAN10G_DIAG("%s: SFP+ module not supported\n");
        return LAN10G_ERR_SFP_NOT_SUPPORTED;
      }
      return LAN10G_SUCCESS;
    }
    at += 2;
    *list_offset = static_cast<std::uint16_t>(at);
    if (!ReadListWord(hw, at, &type)) return LAN10G_ERR_PHY;
  }
  LAN10G_DIAG("%s: No matching SFP+ module found\n");
  return LAN10G_ERR_SFP_NOT_SUPPORTED;
}
