// The 40-gigabit device IDs (vendor 0x7A1C): the MAC type each selects and
// what the shared code and the module decide by the ID alone. Set-up, the
// module's names, the model and the fuzz targets all read this one table.
#pragma once

#include <cstdint>

#include "lan40g_hw.h"

constexpr std::uint16_t LAN40G_VENDOR_ID = 0x7A1C;

// Roles of a device ID.
constexpr std::uint16_t LAN40G_ID_SLOW_POLL = 0x1;   // the send waits in steps of 1000 us, not 10
constexpr std::uint16_t LAN40G_ID_FIXED_LINK = 0x2;  // the module answers link questions with fixed values

struct lan40g_device_id_entry {
  std::uint16_t device_id;
  std::uint32_t mac_type;  // LAN40G_MAC_PF or LAN40G_MAC_VF
  std::uint16_t roles;
};

// PFs are 0x5900 up, VFs 0x5980 up.
inline constexpr lan40g_device_id_entry lan40g_device_ids[] = {
    {0x5900, LAN40G_MAC_PF, 0},
    {0x5901, LAN40G_MAC_PF, 0},
    {0x5902, LAN40G_MAC_PF, 0},
    {0x5903, LAN40G_MAC_PF, 0},
    {0x5904, LAN40G_MAC_PF, 0},
    {0x5905, LAN40G_MAC_PF, 0},
    {0x5906, LAN40G_MAC_PF, 0},
    {0x5907, LAN40G_MAC_PF, 0},
    {0x5908, LAN40G_MAC_PF, 0},
    {0x5909, LAN40G_MAC_PF, LAN40G_ID_FIXED_LINK},
    {0x590A, LAN40G_MAC_PF, LAN40G_ID_SLOW_POLL},
    {0x590B, LAN40G_MAC_PF, LAN40G_ID_SLOW_POLL},
    {0x5980, LAN40G_MAC_VF, 0},
    {0x5981, LAN40G_MAC_VF, 0},
    {0x5982, LAN40G_MAC_VF, LAN40G_ID_SLOW_POLL},
};

constexpr const lan40g_device_id_entry* lan40g_find_device_id(std::uint16_t device_id) {
  for (const lan40g_device_id_entry& entry : lan40g_device_ids) {
    if (entry.device_id == device_id) return &entry;
  }
  return nullptr;
}

constexpr bool lan40g_device_id_has(std::uint16_t device_id, std::uint16_t role) {
  const lan40g_device_id_entry* entry = lan40g_find_device_id(device_id);
  return entry != nullptr && (entry->roles & role) != 0;
}
