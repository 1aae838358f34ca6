// The generic PHY bring-up and status logic: identification (identifier
// read, identifier-to-type table, address scan), the reset family, the
// third quarn PHY's script, copper power and D3 low-power link-up; copper
// link set-up per PHY family, autonegotiation and forced speed/duplex; and
// the status read back once a link is up (polarity, cable length, PHY
// information). Every PHY access goes through the PHY read_reg/write_reg
// slots, so the chip files choose the path and the page scheme. The link
// poll and the downshift check live with the link logic
// (lan1g_link_generic.h).
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// ---- PHY identifiers -------------------------------------------------------------------
// As lan1g_get_phy_id reads them: register 2 in the upper half, register 3
// without its revision nibble in the lower (the second grunde revision is
// read whole by the chip file that carries it).
constexpr std::uint32_t LAN1G_PHY_ID_M88_C20 = 0x01410C20;
constexpr std::uint32_t LAN1G_PHY_ID_M88_C30 = 0x01410C30;
constexpr std::uint32_t LAN1G_PHY_ID_M88_C50 = 0x01410C50;
constexpr std::uint32_t LAN1G_PHY_ID_M88_C90 = 0x01410C90;
constexpr std::uint32_t LAN1G_PHY_ID_M88_CC0 = 0x01410CC0;
constexpr std::uint32_t LAN1G_PHY_ID_M88_CD0 = 0x01410CD0;  // also the validation board's PHY
constexpr std::uint32_t LAN1G_PHY_ID_M88_DC0 = 0x01410DC0;
constexpr std::uint32_t LAN1G_PHY_ID_M88_DF0 = 0x01410DF0;
constexpr std::uint32_t LAN1G_PHY_ID_M88_EA0 = 0x01410EA0;
constexpr std::uint32_t LAN1G_PHY_ID_THESSBY = 0x01410CA0;
constexpr std::uint32_t LAN1G_PHY_ID_GRUNDE = 0x01410CB0;
constexpr std::uint32_t LAN1G_PHY_ID_GRUNDE_2 = 0x01410CB1;
constexpr std::uint32_t LAN1G_PHY_ID_WIMBREL = 0x01410C00;
constexpr std::uint32_t LAN1G_PHY_ID_QUARN_2 = 0x02A80380;
// Families whose identifiers this code base assigns. Where a family has
// several, they step by 0x10 so that each survives the read's revision mask.
constexpr std::uint32_t LAN1G_PHY_ID_QUARN3 = 0x02A803A0;
constexpr std::uint32_t LAN1G_PHY_ID_QUARN3_2 = 0x02A803B0;
constexpr std::uint32_t LAN1G_PHY_ID_VEXA_1 = 0x02A80320;
constexpr std::uint32_t LAN1G_PHY_ID_VEXA_2 = 0x02A80330;
constexpr std::uint32_t LAN1G_PHY_ID_VEXA_3 = 0x02A80340;
constexpr std::uint32_t LAN1G_PHY_ID_VEXA_4 = 0x02A80350;
constexpr std::uint32_t LAN1G_PHY_ID_KESTOW_1 = 0x01540050;
constexpr std::uint32_t LAN1G_PHY_ID_KESTOW_2 = 0x01540060;
constexpr std::uint32_t LAN1G_PHY_ID_KESTOW_3 = 0x01540080;
constexpr std::uint32_t LAN1G_PHY_ID_KESTOW_4 = 0x015400A0;
constexpr std::uint32_t LAN1G_PHY_ID_HARBOLD_1 = 0x015400B0;
constexpr std::uint32_t LAN1G_PHY_ID_HARBOLD_2 = 0x015400C0;
constexpr std::uint32_t LAN1G_PHY_ID_HARBOLD_3 = 0x015400D0;
constexpr std::uint32_t LAN1G_PHY_ID_HARBOLD_4 = 0x015400E0;
constexpr std::uint32_t LAN1G_PHY_ID_LINDLE = 0x01540110;
constexpr std::uint32_t LAN1G_PHY_ID_AMBRY = 0x01540120;
constexpr std::uint32_t LAN1G_PHY_ID_TREVANT = 0x01540150;
constexpr std::uint32_t LAN1G_PHY_ID_TREVANT_2 = 0x01540160;

// The identifier-to-type table, one row per identifier; lan1g_phy_type_for_id
// walks it.
struct lan1g_phy_id_row {
  std::uint32_t id;
  lan1g_phy_type type;
};
inline constexpr lan1g_phy_id_row lan1g_phy_id_table[] = {
    {.id = LAN1G_PHY_ID_M88_C20, .type = lan1g_phy_m88},
    {.id = LAN1G_PHY_ID_M88_C30, .type = lan1g_phy_m88},
    {.id = LAN1G_PHY_ID_M88_C50, .type = lan1g_phy_m88},
    {.id = LAN1G_PHY_ID_M88_C90, .type = lan1g_phy_m88},
    {.id = LAN1G_PHY_ID_M88_CC0, .type = lan1g_phy_m88},
    {.id = LAN1G_PHY_ID_M88_CD0, .type = lan1g_phy_m88},
    {.id = LAN1G_PHY_ID_M88_DC0, .type = lan1g_phy_m88},
    {.id = LAN1G_PHY_ID_M88_DF0, .type = lan1g_phy_m88},
    {.id = LAN1G_PHY_ID_M88_EA0, .type = lan1g_phy_m88},
    {.id = LAN1G_PHY_ID_THESSBY, .type = lan1g_phy_thessby},
    {.id = LAN1G_PHY_ID_GRUNDE, .type = lan1g_phy_grunde},
    {.id = LAN1G_PHY_ID_GRUNDE_2, .type = lan1g_phy_grunde},
    {.id = LAN1G_PHY_ID_WIMBREL, .type = lan1g_phy_wimbrel},
    {.id = LAN1G_PHY_ID_QUARN_2, .type = lan1g_phy_quarn_2},
    {.id = LAN1G_PHY_ID_QUARN3, .type = lan1g_phy_quarn3},
    {.id = LAN1G_PHY_ID_QUARN3_2, .type = lan1g_phy_quarn3},
    {.id = LAN1G_PHY_ID_VEXA_1, .type = lan1g_phy_vexa},
    {.id = LAN1G_PHY_ID_VEXA_2, .type = lan1g_phy_vexa},
    {.id = LAN1G_PHY_ID_VEXA_3, .type = lan1g_phy_vexa},
    {.id = LAN1G_PHY_ID_VEXA_4, .type = lan1g_phy_vexa},
    {.id = LAN1G_PHY_ID_KESTOW_1, .type = lan1g_phy_kestow},
    {.id = LAN1G_PHY_ID_KESTOW_2, .type = lan1g_phy_kestow},
    {.id = LAN1G_PHY_ID_KESTOW_3, .type = lan1g_phy_kestow},
    {.id = LAN1G_PHY_ID_KESTOW_4, .type = lan1g_phy_kestow},
    {.id = LAN1G_PHY_ID_HARBOLD_1, .type = lan1g_phy_harbold},
    {.id = LAN1G_PHY_ID_HARBOLD_2, .type = lan1g_phy_harbold},
    {.id = LAN1G_PHY_ID_HARBOLD_3, .type = lan1g_phy_harbold},
    {.id = LAN1G_PHY_ID_HARBOLD_4, .type = lan1g_phy_harbold},
    {.id = LAN1G_PHY_ID_LINDLE, .type = lan1g_phy_lindle},
    {.id = LAN1G_PHY_ID_AMBRY, .type = lan1g_phy_ambry},
    {.id = LAN1G_PHY_ID_TREVANT, .type = lan1g_phy_trevant},
    {.id = LAN1G_PHY_ID_TREVANT_2, .type = lan1g_phy_trevant},
};

// ---- identification ----------------------------------------------------------------------
// Fills phy.id and phy.revision; 0 whatever was read once two rounds ran.
[[nodiscard]] std::int32_t lan1g_get_phy_id(lan1g_hw* hw);
// lan1g_phy_unknown for any identifier outside the table.
lan1g_phy_type lan1g_phy_type_for_id(std::uint32_t id);
// Scans addresses 0-7 for a known identifier; -6 (address left at 7) when
// none answers with one.
[[nodiscard]] std::int32_t lan1g_probe_phy_address(lan1g_hw* hw);

// ---- resets ------------------------------------------------------------------------------
// 0, or LAN1G_BLK_PHY_RESET when firmware holds the PHY.
[[nodiscard]] std::int32_t lan1g_check_reset_block_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_phy_reset_dsp_generic(lan1g_hw* hw);
// The PHY sw_reset slot, also the commit of staged PHY changes.
[[nodiscard]] std::int32_t lan1g_phy_sw_reset_generic(lan1g_hw* hw);
// Through the MAC's PHY reset bit; 0 with nothing touched when blocked.
[[nodiscard]] std::int32_t lan1g_phy_hw_reset_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_cfg_done_generic(lan1g_hw* hw);
// 32 writes whose failures are not looked at; always 0.
[[nodiscard]] std::int32_t lan1g_phy_init_script_quarn3(lan1g_hw* hw);

// ---- power -------------------------------------------------------------------------------
void lan1g_power_up_phy_copper(lan1g_hw* hw);
void lan1g_power_down_phy_copper(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_set_d3_lplu_state_generic(lan1g_hw* hw, bool active);

// ---- copper link set-up ------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_apply_master_slave_setting(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_copper_link_setup_harbold(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_copper_link_setup_m88(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_copper_link_setup_m88_gen2(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_copper_link_setup_quarn(lan1g_hw* hw);
// -3 before any write when fc.current_mode is above 3.
[[nodiscard]] std::int32_t lan1g_phy_setup_autoneg(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_copper_link_autoneg(lan1g_hw* hw);
// No link is not an error: 0.
[[nodiscard]] std::int32_t lan1g_setup_copper_link_generic(lan1g_hw* hw);

// ---- forced speed/duplex (PHY slot force_speed_duplex) -------------------------------------
// Turns the PHY control value in `phy_ctrl` into the forced setting and
// writes the MAC's device control to match; the status of that write (0).
[[nodiscard]] std::int32_t lan1g_phy_force_speed_duplex_setup(lan1g_hw* hw, std::uint16_t* phy_ctrl);
[[nodiscard]] std::int32_t lan1g_phy_force_speed_duplex_quarn(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_phy_force_speed_duplex_m88(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_phy_force_speed_duplex_vexa(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_phy_force_speed_duplex_harbold(lan1g_hw* hw);

// Up to 45 rounds of 100 ms for autonegotiation complete; running out is not
// an error.
[[nodiscard]] std::int32_t lan1g_wait_autoneg(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_link_stall_workaround_dresk(lan1g_hw* hw);

// ---- status once a link is up ------------------------------------------------------------
// Set phy.cable_polarity (0 normal, 1 reversed).
[[nodiscard]] std::int32_t lan1g_check_polarity_m88(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_check_polarity_quarn(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_check_polarity_vexa(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_check_polarity_harbold(lan1g_hw* hw);
// Set the length fields (metres); -2 for an index or reading the tables
// refuse, or an identifier the m88 second generation does not measure.
[[nodiscard]] std::int32_t lan1g_get_cable_length_m88(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_cable_length_m88_gen2(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_cable_length_quarn_2(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_cable_length_harbold(lan1g_hw* hw);
// -3 without link (and, for the m88, on media other than copper).
[[nodiscard]] std::int32_t lan1g_get_phy_info_m88(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_phy_info_quarn(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_phy_info_vexa(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_phy_info_harbold(lan1g_hw* hw);
