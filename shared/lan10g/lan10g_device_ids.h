// The 10-gigabit device IDs (vendor 0x7A1C): the MAC type each selects, its
// media, and what the chip files and the adapter module decide by the ID
// alone. Set-up, the module's names and the fuzz targets all read this one
// table.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

constexpr std::uint16_t LAN10G_VENDOR_ID = 0x7A1C;
// Pluggable modules of the adapter's own make carry this vendor OUI (SFP
// bytes 37-39 as b37 << 24 | b38 << 16 | b39 << 8); locally administered,
// so no registered maker's.
constexpr std::uint32_t LAN10G_OWN_SFP_OUI = 0x027A1C00;

// Roles of a device ID.
constexpr std::uint16_t LAN10G_ID_REDUCED_PLATFORM = 0x001;  // emulation platform: sets mac.reduced_platform
constexpr std::uint16_t LAN10G_ID_AUTONEG_FC_COPPER = 0x002;  // copper part that negotiates flow control
constexpr std::uint16_t LAN10G_ID_LINK_READY_CHECK = 0x004;   // dorran copper part whose link is validated
constexpr std::uint16_t LAN10G_ID_OVERTEMP_ALARM = 0x008;     // velnik copper part with the PHY's alarm
constexpr std::uint16_t LAN10G_ID_REFUSES_DA_CABLE = 0x010;   // dorran part that refuses direct-attach cables
constexpr std::uint16_t LAN10G_ID_NO_LAN_SWAP = 0x020;        // the module's LAN function ignores the swap bit
constexpr std::uint16_t LAN10G_ID_BYPASS = 0x040;             // bypass board (the logic sits on function 1)
constexpr std::uint16_t LAN10G_ID_WRITE_FLUSH = 0x080;        // every module register write is read back at 0
constexpr std::uint16_t LAN10G_ID_LED_HIGH_BYTE = 0x100;      // velnik part whose module LED uses bits 8-15
constexpr std::uint16_t LAN10G_ID_SFP_PLUS = 0x200;           // velnik SFP+ part (external loopback variant)
constexpr std::uint16_t LAN10G_ID_XAUI = 0x400;               // velnik XAUI part (external loopback variant)

struct lan10g_device_id_entry {
  std::uint16_t device_id;
  lan10g_mac_type type;
  lan10g_media media;  // what the generation's media query answers by the ID (before any PHY)
  std::uint16_t roles;
  std::uint32_t physical_layer;  // dorran: the physical layer the ID forces; 0 none
};

// Device ID = 0x5000 | type << 8 | n: the MAC type is the second hex digit
// (0x5204 is type 2), n numbers that type's IDs from 0 up, and emulation
// platforms take n from 0xFF down.
inline constexpr lan10g_device_id_entry lan10g_device_ids[] = {
    {.device_id = 0x5100, .type = lan10g_mac_dorran, .media = lan10g_media_backplane, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5101, .type = lan10g_mac_dorran, .media = lan10g_media_backplane, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5102, .type = lan10g_mac_dorran, .media = lan10g_media_fiber, .roles = 0, .physical_layer = 0x40},
    {.device_id = 0x5103, .type = lan10g_mac_dorran, .media = lan10g_media_fiber, .roles = 0, .physical_layer = 0x40},
    {.device_id = 0x5104, .type = lan10g_mac_dorran, .media = lan10g_media_fiber, .roles = 0, .physical_layer = 0x40},
    {.device_id = 0x5105, .type = lan10g_mac_dorran, .media = lan10g_media_fiber, .roles = 0, .physical_layer = 0x08},
    {.device_id = 0x5106, .type = lan10g_mac_dorran, .media = lan10g_media_fiber, .roles = 0, .physical_layer = 0x10},
    {.device_id = 0x5107,
     .type = lan10g_mac_dorran,
     .media = lan10g_media_fiber,
     .roles = LAN10G_ID_REFUSES_DA_CABLE,
     .physical_layer = 0},
    {.device_id = 0x5108, .type = lan10g_mac_dorran, .media = lan10g_media_copper, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5109,
     .type = lan10g_mac_dorran,
     .media = lan10g_media_copper,
     .roles = LAN10G_ID_LINK_READY_CHECK,
     .physical_layer = 0},
    {.device_id = 0x510A,
     .type = lan10g_mac_dorran,
     .media = lan10g_media_fiber_7,
     .roles = LAN10G_ID_NO_LAN_SWAP,
     .physical_layer = 0},
    {.device_id = 0x510B,
     .type = lan10g_mac_dorran,
     .media = lan10g_media_fiber_7,
     .roles = LAN10G_ID_NO_LAN_SWAP,
     .physical_layer = 0},

    {.device_id = 0x5200, .type = lan10g_mac_velnik, .media = lan10g_media_backplane, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5201, .type = lan10g_mac_velnik, .media = lan10g_media_backplane, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5202, .type = lan10g_mac_velnik, .media = lan10g_media_backplane, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5203, .type = lan10g_mac_velnik, .media = lan10g_media_backplane, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5204, .type = lan10g_mac_velnik, .media = lan10g_media_backplane, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5205, .type = lan10g_mac_velnik, .media = lan10g_media_backplane, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5206,
     .type = lan10g_mac_velnik,
     .media = lan10g_media_backplane,
     .roles = LAN10G_ID_XAUI,
     .physical_layer = 0},
    {.device_id = 0x5207, .type = lan10g_mac_velnik, .media = lan10g_media_fiber_7, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5208,
     .type = lan10g_mac_velnik,
     .media = lan10g_media_fiber,
     .roles = LAN10G_ID_SFP_PLUS,
     .physical_layer = 0},
    {.device_id = 0x5209,
     .type = lan10g_mac_velnik,
     .media = lan10g_media_fiber,
     .roles = LAN10G_ID_BYPASS,
     .physical_layer = 0},
    {.device_id = 0x520A, .type = lan10g_mac_velnik, .media = lan10g_media_fiber, .roles = 0, .physical_layer = 0},
    {.device_id = 0x520B, .type = lan10g_mac_velnik, .media = lan10g_media_fiber, .roles = 0, .physical_layer = 0},
    {.device_id = 0x520C, .type = lan10g_mac_velnik, .media = lan10g_media_fiber, .roles = 0, .physical_layer = 0},
    {.device_id = 0x520D,
     .type = lan10g_mac_velnik,
     .media = lan10g_media_fiber,
     .roles = LAN10G_ID_LED_HIGH_BYTE,
     .physical_layer = 0},
    {.device_id = 0x520E, .type = lan10g_mac_velnik, .media = lan10g_media_fiber_4, .roles = 0, .physical_layer = 0},
    {.device_id = 0x520F, .type = lan10g_mac_velnik, .media = lan10g_media_qsfp, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5210,
     .type = lan10g_mac_velnik,
     .media = lan10g_media_fiber_multispeed,
     .roles = 0,
     .physical_layer = 0},
    {.device_id = 0x5211,
     .type = lan10g_mac_velnik,
     .media = lan10g_media_copper,
     .roles = LAN10G_ID_AUTONEG_FC_COPPER,
     .physical_layer = 0},
    {.device_id = 0x5212,
     .type = lan10g_mac_velnik,
     .media = lan10g_media_copper,
     .roles = LAN10G_ID_AUTONEG_FC_COPPER | LAN10G_ID_OVERTEMP_ALARM,
     .physical_layer = 0},
    {.device_id = 0x52FF,
     .type = lan10g_mac_velnik,
     .media = lan10g_media_fiber,
     .roles = LAN10G_ID_REDUCED_PLATFORM | LAN10G_ID_WRITE_FLUSH,
     .physical_layer = 0},

    {.device_id = 0x5300, .type = lan10g_mac_velnik_vf, .media = lan10g_media_unknown, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5301, .type = lan10g_mac_velnik_vf, .media = lan10g_media_unknown, .roles = 0, .physical_layer = 0},

    {.device_id = 0x5400,
     .type = lan10g_mac_tessal,
     .media = lan10g_media_copper,
     .roles = LAN10G_ID_AUTONEG_FC_COPPER,
     .physical_layer = 0},
    {.device_id = 0x5401,
     .type = lan10g_mac_tessal,
     .media = lan10g_media_copper,
     .roles = LAN10G_ID_AUTONEG_FC_COPPER | LAN10G_ID_BYPASS,
     .physical_layer = 0},
    {.device_id = 0x5402,
     .type = lan10g_mac_tessal,
     .media = lan10g_media_copper,
     .roles = LAN10G_ID_AUTONEG_FC_COPPER,
     .physical_layer = 0},
    {.device_id = 0x5403,
     .type = lan10g_mac_tessal,
     .media = lan10g_media_copper,
     .roles = LAN10G_ID_AUTONEG_FC_COPPER,
     .physical_layer = 0},
    {.device_id = 0x54FF,
     .type = lan10g_mac_tessal,
     .media = lan10g_media_copper,
     .roles = LAN10G_ID_REDUCED_PLATFORM,
     .physical_layer = 0},

    {.device_id = 0x5500, .type = lan10g_mac_tessal_vf, .media = lan10g_media_unknown, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5501, .type = lan10g_mac_tessal_vf, .media = lan10g_media_unknown, .roles = 0, .physical_layer = 0},

    {.device_id = 0x5600, .type = lan10g_mac_orvik, .media = lan10g_media_copper, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5601, .type = lan10g_mac_orvik, .media = lan10g_media_copper, .roles = 0, .physical_layer = 0},
    {.device_id = 0x56FE,
     .type = lan10g_mac_orvik,
     .media = lan10g_media_copper,
     .roles = LAN10G_ID_REDUCED_PLATFORM,
     .physical_layer = 0},
    {.device_id = 0x56FF,
     .type = lan10g_mac_orvik,
     .media = lan10g_media_copper,
     .roles = LAN10G_ID_REDUCED_PLATFORM,
     .physical_layer = 0},

    {.device_id = 0x5700, .type = lan10g_mac_orvik_vf, .media = lan10g_media_unknown, .roles = 0, .physical_layer = 0},
    {.device_id = 0x5701, .type = lan10g_mac_orvik_vf, .media = lan10g_media_unknown, .roles = 0, .physical_layer = 0},
};
static_assert(sizeof(lan10g_device_ids) / sizeof(lan10g_device_ids[0]) == 47);

// The row of a device ID, or null for an ID no 10-gigabit controller has.
constexpr const lan10g_device_id_entry* lan10g_find_device_id(std::uint16_t device_id) {
  for (const lan10g_device_id_entry& entry : lan10g_device_ids) {
    if (entry.device_id == device_id) return &entry;
  }
  return nullptr;
}

constexpr bool lan10g_device_id_has(std::uint16_t device_id, std::uint16_t role) {
  const lan10g_device_id_entry* entry = lan10g_find_device_id(device_id);
  return entry != nullptr && (entry->roles & role) != 0;
}

// An emulation platform of that MAC type (a generation's filler asks for its
// own IDs only, also when a later generation runs it first).
constexpr bool lan10g_is_reduced_platform_of(std::uint16_t device_id, lan10g_mac_type type) {
  const lan10g_device_id_entry* entry = lan10g_find_device_id(device_id);
  return entry != nullptr && entry->type == type && (entry->roles & LAN10G_ID_REDUCED_PLATFORM) != 0;
}

// How many IDs of a MAC type carry the role (0: every ID of the type).
constexpr int lan10g_device_ids_with(lan10g_mac_type type, std::uint16_t role) {
  int count = 0;
  for (const lan10g_device_id_entry& entry : lan10g_device_ids) {
    if (entry.type == type && (role == 0 || (entry.roles & role) != 0)) ++count;
  }
  return count;
}

constexpr int lan10g_device_ids_of_media(lan10g_mac_type type, lan10g_media media) {
  int count = 0;
  for (const lan10g_device_id_entry& entry : lan10g_device_ids) {
    if (entry.type == type && entry.media == media) ++count;
  }
  return count;
}

// The families and their counts, and the roles' counts as the chip files and
// the module expect them.
static_assert(lan10g_device_ids_with(lan10g_mac_dorran, 0) == 12 && lan10g_device_ids_with(lan10g_mac_velnik, 0) == 20 &&
              lan10g_device_ids_with(lan10g_mac_velnik_vf, 0) == 2 && lan10g_device_ids_with(lan10g_mac_tessal, 0) == 5 &&
              lan10g_device_ids_with(lan10g_mac_tessal_vf, 0) == 2 && lan10g_device_ids_with(lan10g_mac_orvik, 0) == 4 &&
              lan10g_device_ids_with(lan10g_mac_orvik_vf, 0) == 2);
static_assert(lan10g_device_ids_with(lan10g_mac_velnik, LAN10G_ID_REDUCED_PLATFORM) == 1 &&
              lan10g_device_ids_with(lan10g_mac_tessal, LAN10G_ID_REDUCED_PLATFORM) == 1 &&
              lan10g_device_ids_with(lan10g_mac_orvik, LAN10G_ID_REDUCED_PLATFORM) == 2 &&
              lan10g_device_ids_with(lan10g_mac_dorran, LAN10G_ID_REDUCED_PLATFORM) == 0);
static_assert(lan10g_device_ids_of_media(lan10g_mac_dorran, lan10g_media_backplane) == 2 &&
              lan10g_device_ids_of_media(lan10g_mac_dorran, lan10g_media_fiber) == 6 &&
              lan10g_device_ids_of_media(lan10g_mac_dorran, lan10g_media_copper) == 2 &&
              lan10g_device_ids_of_media(lan10g_mac_dorran, lan10g_media_fiber_7) == 2);
static_assert(lan10g_device_ids_of_media(lan10g_mac_velnik, lan10g_media_backplane) == 7 &&
              lan10g_device_ids_of_media(lan10g_mac_velnik, lan10g_media_fiber_7) == 1 &&
              lan10g_device_ids_of_media(lan10g_mac_velnik, lan10g_media_fiber) == 7 &&
              lan10g_device_ids_of_media(lan10g_mac_velnik, lan10g_media_fiber_4) == 1 &&
              lan10g_device_ids_of_media(lan10g_mac_velnik, lan10g_media_qsfp) == 1 &&
              lan10g_device_ids_of_media(lan10g_mac_velnik, lan10g_media_fiber_multispeed) == 1 &&
              lan10g_device_ids_of_media(lan10g_mac_velnik, lan10g_media_copper) == 2);
// Negotiated flow control on copper: four tessal parts and velnik's two copper ones.
static_assert(lan10g_device_ids_with(lan10g_mac_tessal, LAN10G_ID_AUTONEG_FC_COPPER) == 4 &&
              lan10g_device_ids_with(lan10g_mac_velnik, LAN10G_ID_AUTONEG_FC_COPPER) == 2 &&
              lan10g_device_ids_with(lan10g_mac_orvik, LAN10G_ID_AUTONEG_FC_COPPER) == 0);
static_assert(lan10g_device_ids_with(lan10g_mac_dorran, LAN10G_ID_LINK_READY_CHECK) == 1 &&
              lan10g_device_ids_with(lan10g_mac_velnik, LAN10G_ID_OVERTEMP_ALARM) == 1 &&
              lan10g_device_ids_with(lan10g_mac_dorran, LAN10G_ID_REFUSES_DA_CABLE) == 1 &&
              lan10g_device_ids_with(lan10g_mac_dorran, LAN10G_ID_NO_LAN_SWAP) == 2);
static_assert(lan10g_device_ids_with(lan10g_mac_velnik, LAN10G_ID_BYPASS) +
                      lan10g_device_ids_with(lan10g_mac_tessal, LAN10G_ID_BYPASS) ==
                  2 &&
              lan10g_device_ids_with(lan10g_mac_velnik, LAN10G_ID_SFP_PLUS) == 1 &&
              lan10g_device_ids_with(lan10g_mac_velnik, LAN10G_ID_XAUI) == 1 &&
              lan10g_device_ids_with(lan10g_mac_velnik, LAN10G_ID_LED_HIGH_BYTE) == 1 &&
              lan10g_device_ids_with(lan10g_mac_velnik, LAN10G_ID_WRITE_FLUSH) == 1);

// The virtual functions the adapter module recognises by ID (velnik's and
// tessal's; orvik's are refused).
constexpr bool lan10g_is_module_vf_device_id(std::uint16_t device_id) {
  const lan10g_device_id_entry* entry = lan10g_find_device_id(device_id);
  return entry != nullptr && (entry->type == lan10g_mac_velnik_vf || entry->type == lan10g_mac_tessal_vf);
}
