// The PHY identifiers the 10-gigabit shared code knows and the PHY type each
// names. Identification, the fuzz targets and the tests read this one table.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// An identifier as identification forms it: register 2 of the physical-medium
// device in bits 16-31, register 3's bits 4-15 in bits 4-15 (its bits 0-3 are
// the revision).
struct lan10g_phy_id_entry {
  std::uint32_t id;
  lan10g_phy_kind type;
};

constexpr std::uint32_t LAN10G_PHY_ID_TN = 0x00A19410;
// Tessal's integrated copper PHY.
constexpr std::uint32_t LAN10G_PHY_ID_CU_INTEGRATED = 0x7A1C5400;
constexpr std::uint32_t LAN10G_PHY_ID_CU_INTEGRATED_B = 0x03A1B420;
constexpr std::uint32_t LAN10G_PHY_ID_OPTICAL_XCVR = 0x0043A400;
constexpr std::uint32_t LAN10G_PHY_ID_NL = 0x03429050;

inline constexpr lan10g_phy_id_entry lan10g_phy_ids[] = {
    {.id = LAN10G_PHY_ID_TN, .type = lan10g_phy_tn},
    {.id = LAN10G_PHY_ID_CU_INTEGRATED, .type = lan10g_phy_cu_integrated},
    {.id = LAN10G_PHY_ID_CU_INTEGRATED_B, .type = lan10g_phy_cu_integrated},
    {.id = LAN10G_PHY_ID_OPTICAL_XCVR, .type = lan10g_phy_optical_xcvr},
    {.id = LAN10G_PHY_ID_NL, .type = lan10g_phy_nl},
};

// The type of an identifier; lan10g_phy_unknown for one the table lacks.
constexpr lan10g_phy_kind lan10g_phy_type_of_id(std::uint32_t id) {
  for (const lan10g_phy_id_entry& entry : lan10g_phy_ids) {
    if (entry.id == id) return entry.type;
  }
  return lan10g_phy_unknown;
}

// The other invented constants of identification sit with the device IDs
// (lan10g_device_ids.h): the maker's own SFP OUI, LAN10G_OWN_SFP_OUI, and
// the copper part whose PHY has the over-temperature alarm, the ID with
// LAN10G_ID_OVERTEMP_ALARM.
