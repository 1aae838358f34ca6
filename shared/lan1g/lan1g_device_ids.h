// The gigabit device IDs (vendor 0x7A1C): the MAC type each selects and what
// the chip files and the gigabit adapter module decide by the ID alone.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

constexpr std::uint16_t LAN1G_VENDOR_ID = 0x7A1C;

// Flags of a device ID.
constexpr std::uint16_t LAN1G_ID_FPGA = 0x01;           // validation board: sets mac.fpga_platform
constexpr std::uint16_t LAN1G_ID_FIBER = 0x02;          // fiber part
constexpr std::uint16_t LAN1G_ID_SERDES = 0x04;         // internal SerDes part
constexpr std::uint16_t LAN1G_ID_PHY_TUNING = 0x08;     // validation board that needs the PHY tuning workaround
constexpr std::uint16_t LAN1G_ID_CONFIG_MASK_1 = 0x10;  // chipset part that selects configuration mask 0x1
constexpr std::uint16_t LAN1G_ID_CTRL_EXT_BIT17 = 0x20;  // grisby_2 part whose initialisation sets extended control bit 17
constexpr std::uint16_t LAN1G_ID_K1_SPEED = 0x40;  // strell_yorvel part whose K1 setting follows the link speed
constexpr std::uint16_t LAN1G_ID_SINGLE_QUEUE = 0x80;  // the adapter module gives it one transmit and one receive queue
// Chipset part whose EEPROM size the adapter module reads without mapping
// and identifying the flash first.
constexpr std::uint16_t LAN1G_ID_EEPROM_WITHOUT_FLASH = 0x100;

struct lan1g_device_id_entry {
  std::uint16_t device_id;
  lan1g_mac_type type;
  std::uint16_t flags;
};

// Device ID = 0x1000 | type << 4 | n: the MAC type is the middle two hex
// digits (0x10D3 is type 0x0D), n numbers that type's IDs from 0 up, and
// validation boards and other special parts take n from 0xF down.
inline constexpr lan1g_device_id_entry lan1g_device_ids[] = {
    {0x1010, lan1g_kelbin, LAN1G_ID_FIBER},
    {0x1020, lan1g_plimsby, 0},
    {0x1021, lan1g_plimsby, LAN1G_ID_FIBER},
    {0x1030, lan1g_cobbet, 0},
    {0x1031, lan1g_cobbet, LAN1G_ID_FIBER},
    {0x1032, lan1g_cobbet, 0},
    {0x1033, lan1g_cobbet, 0},
    {0x1040, lan1g_lomrey, 0},
    {0x1041, lan1g_lomrey, 0},
    {0x1042, lan1g_lomrey, 0},
    {0x1043, lan1g_lomrey, 0},
    {0x1044, lan1g_lomrey, 0},
    {0x1050, lan1g_fenlow, 0},
    {0x1051, lan1g_fenlow, LAN1G_ID_FIBER},
    {0x1060, lan1g_fenlow_2, 0},
    {0x1061, lan1g_fenlow_2, LAN1G_ID_FIBER},
    {0x1062, lan1g_fenlow_2, LAN1G_ID_SERDES},
    {0x1070, lan1g_grisby, 0},
    {0x1071, lan1g_grisby, LAN1G_ID_FIBER},
    {0x1072, lan1g_grisby, 0},
    {0x1080, lan1g_grisby_2, 0},
    {0x1081, lan1g_grisby_2, LAN1G_ID_FIBER},
    {0x1082, lan1g_grisby_2, LAN1G_ID_FIBER},
    {0x1083, lan1g_grisby_2, LAN1G_ID_SERDES},
    {0x1084, lan1g_grisby_2, 0},
    {0x1085, lan1g_grisby_2, LAN1G_ID_CTRL_EXT_BIT17},
    {0x1086, lan1g_grisby_2, LAN1G_ID_CTRL_EXT_BIT17},
    {0x1090, lan1g_sarrow, 0},
    {0x1091, lan1g_sarrow, 0},
    {0x1092, lan1g_sarrow, 0},
    {0x10A0, lan1g_sarrow_2, 0},
    {0x10A1, lan1g_sarrow_2, 0},
    {0x10A2, lan1g_sarrow_2, 0},
    {0x10A3, lan1g_sarrow_2, 0},
    {0x10B0, lan1g_nessil, 0},
    {0x10B1, lan1g_nessil, 0},
    {0x10C0, lan1g_nessil_2, 0},
    {0x10D0, lan1g_dunvick, 0},
    {0x10D1, lan1g_dunvick, 0},
    {0x10D2, lan1g_dunvick, LAN1G_ID_FIBER},
    {0x10D3, lan1g_dunvick, LAN1G_ID_FIBER},
    {0x10D4, lan1g_dunvick, LAN1G_ID_FIBER},
    {0x10D5, lan1g_dunvick, LAN1G_ID_SERDES},
    {0x10D6, lan1g_dunvick, LAN1G_ID_SERDES},
    {0x10D7, lan1g_dunvick, LAN1G_ID_SERDES},
    {0x10D8, lan1g_dunvick, 0},
    {0x10D9, lan1g_dunvick, 0},
    {0x10DA, lan1g_dunvick, 0},
    {0x10DB, lan1g_dunvick, LAN1G_ID_SINGLE_QUEUE},
    {0x10E0, lan1g_dunvick_2, 0},
    {0x10E1, lan1g_dunvick_2, LAN1G_ID_FIBER},
    {0x10E2, lan1g_dunvick_2, LAN1G_ID_FIBER},
    {0x10E3, lan1g_dunvick_2, LAN1G_ID_SERDES},
    {0x10F0, lan1g_ombrey, 0},
    {0x10F1, lan1g_ombrey, 0},
    {0x10F2, lan1g_ombrey, LAN1G_ID_SINGLE_QUEUE},
    {0x1100, lan1g_ralvo, 0},
    {0x1101, lan1g_ralvo, LAN1G_ID_SINGLE_QUEUE},
    {0x110F, lan1g_ralvo, LAN1G_ID_FPGA},
    {0x1110, lan1g_hawdon, 0},
    {0x1120, lan1g_prattonlan, 0},
    {0x1121, lan1g_prattonlan, 0},
    {0x1122, lan1g_prattonlan, 0},
    {0x1123, lan1g_prattonlan, LAN1G_ID_SERDES},
    {0x1130, lan1g_baltreelan, LAN1G_ID_CONFIG_MASK_1},
    {0x1131, lan1g_baltreelan, LAN1G_ID_CONFIG_MASK_1},
    {0x1132, lan1g_baltreelan, 0},
    {0x1133, lan1g_baltreelan, 0},
    {0x1134, lan1g_baltreelan, 0},
    {0x1135, lan1g_baltreelan, 0},
    {0x1136, lan1g_baltreelan, 0},
    {0x1137, lan1g_baltreelan, LAN1G_ID_EEPROM_WITHOUT_FLASH},
    {0x1140, lan1g_baltreelan_2, 0},
    {0x1141, lan1g_baltreelan_2, 0},
    {0x1142, lan1g_baltreelan_2, 0},
    {0x1143, lan1g_baltreelan_2, 0},
    {0x1144, lan1g_baltreelan_2, 0},
    {0x1145, lan1g_baltreelan_2, 0},
    {0x1146, lan1g_baltreelan_2, 0},
    {0x1147, lan1g_baltreelan_2, 0},
    {0x1148, lan1g_baltreelan_2, 0},
    {0x1149, lan1g_baltreelan_2, 0},
    {0x114A, lan1g_baltreelan_2, LAN1G_ID_EEPROM_WITHOUT_FLASH},
    {0x114E, lan1g_baltreelan_2, LAN1G_ID_PHY_TUNING},
    {0x1150, lan1g_tollandlan, 0},
    {0x1151, lan1g_tollandlan, 0},
    {0x1152, lan1g_tollandlan, 0},
    {0x1153, lan1g_tollandlan, LAN1G_ID_SINGLE_QUEUE},
    {0x1154, lan1g_tollandlan, 0},
    {0x1155, lan1g_tollandlan, 0},
    {0x1160, lan1g_strelllan, 0},
    {0x1161, lan1g_strelllan, 0},
    {0x1162, lan1g_strelllan, 0},
    {0x1163, lan1g_strelllan, 0},
    {0x1164, lan1g_strelllan, 0},
    {0x116F, lan1g_strelllan, LAN1G_ID_FPGA},
    {0x1170, lan1g_strell2lan, 0},
    {0x1171, lan1g_strell2lan, 0},
    {0x1180, lan1g_strell_yorvel, 0},
    {0x1181, lan1g_strell_yorvel, LAN1G_ID_K1_SPEED},
    {0x1182, lan1g_strell_yorvel, LAN1G_ID_K1_SPEED},
    {0x118F, lan1g_strell_yorvel, LAN1G_ID_FPGA},
    {0x1190, lan1g_pellam, 0},
    {0x1191, lan1g_pellam, 0},
    {0x1192, lan1g_pellam, 0},
    {0x1193, lan1g_pellam, 0},
    {0x1194, lan1g_pellam, 0},
    {0x1195, lan1g_pellam, 0},
    {0x119F, lan1g_pellam, LAN1G_ID_FPGA},
    {0x11A0, lan1g_calbrin, 0},
    {0x11A1, lan1g_calbrin, 0},
    {0x11A2, lan1g_calbrin, 0},
    {0x11A3, lan1g_calbrin, 0},
    {0x11A4, lan1g_calbrin, 0},
    {0x11A5, lan1g_calbrin, 0},
    {0x11A6, lan1g_calbrin, 0},
    {0x11A7, lan1g_calbrin, 0},
    {0x11AF, lan1g_calbrin, LAN1G_ID_FPGA},
    {0x11B0, lan1g_trevant, 0},
    {0x11B1, lan1g_trevant, 0},
    {0x11B2, lan1g_trevant, 0},
    {0x11B3, lan1g_trevant, 0},
    {0x11B4, lan1g_trevant, 0},
    {0x11B5, lan1g_trevant, 0},
    {0x11B6, lan1g_trevant, 0},
    {0x11B7, lan1g_trevant, 0},
    {0x11B8, lan1g_trevant, 0},
    {0x11B9, lan1g_trevant, 0},
    {0x11BA, lan1g_trevant, 0},
    {0x11BB, lan1g_trevant, 0},
    {0x11BF, lan1g_trevant, LAN1G_ID_FPGA},
    {0x11C0, lan1g_tamsin, 0},
    {0x11C1, lan1g_tamsin, 0},
    {0x11C2, lan1g_tamsin, 0},
    {0x11C3, lan1g_tamsin, 0},
    {0x11C4, lan1g_tamsin, 0},
    {0x11C5, lan1g_tamsin, 0},
    {0x11CE, lan1g_tamsin, LAN1G_ID_FPGA},
    {0x11CF, lan1g_tamsin, LAN1G_ID_FPGA},
    {0x11D0, lan1g_wexley, 0},
    {0x11D1, lan1g_wexley, 0},
    {0x11D2, lan1g_wexley, 0},
    {0x11DF, lan1g_wexley, LAN1G_ID_FPGA},
    {0x11E0, lan1g_fennick, 0},
    {0x11E1, lan1g_fennick, 0},
    {0x11E2, lan1g_fennick, 0},
    {0x11E3, lan1g_fennick, 0},
    {0x11E4, lan1g_fennick, 0},
    {0x11E5, lan1g_fennick, 0},
    {0x11E6, lan1g_fennick, 0},
    {0x11E7, lan1g_fennick, 0},
    {0x11E8, lan1g_fennick, 0},
    {0x11E9, lan1g_fennick, 0},
    {0x11F0, lan1g_wrenby, 0},
    {0x11F1, lan1g_wrenby, 0},
    {0x11F2, lan1g_wrenby, 0},
    {0x1200, lan1g_calbrin_vf, 0},
    {0x1201, lan1g_calbrin_vf, 0},
    {0x1210, lan1g_tamsin_vf, 0},
    {0x1211, lan1g_tamsin_vf, 0},
};
static_assert(sizeof(lan1g_device_ids) / sizeof(lan1g_device_ids[0]) == 160);

// The two server-family validation boards that the loopback modes tell apart.
constexpr std::uint16_t LAN1G_DEV_ID_MOLDANE_FPGA = 0x11CE;
constexpr std::uint16_t LAN1G_DEV_ID_YARROW_FPGA = 0x11CF;

// The row of a device ID, or null for an ID no gigabit controller has.
constexpr const lan1g_device_id_entry* lan1g_find_device_id(std::uint16_t device_id) {
  for (const lan1g_device_id_entry& entry : lan1g_device_ids) {
    if (entry.device_id == device_id) return &entry;
  }
  return nullptr;
}

constexpr bool lan1g_device_id_has(std::uint16_t device_id, std::uint16_t flag) {
  for (const lan1g_device_id_entry& entry : lan1g_device_ids) {
    if (entry.device_id == device_id) return (entry.flags & flag) != 0;
  }
  return false;
}

// How many IDs of MAC types first-last carry the flag.
constexpr int lan1g_device_ids_with(lan1g_mac_type first, lan1g_mac_type last, std::uint16_t flag) {
  int count = 0;
  for (const lan1g_device_id_entry& entry : lan1g_device_ids) {
    if (entry.type >= first && entry.type <= last && (entry.flags & flag) != 0) ++count;
  }
  return count;
}

// The plimsby family has one fiber part of each type; the lomrey family five
// fiber and two SerDes parts, and two grisby_2 parts set bit 17 of extended
// control at initialisation.
static_assert(lan1g_device_ids_with(lan1g_plimsby, lan1g_plimsby, LAN1G_ID_FIBER) == 1 &&
              lan1g_device_ids_with(lan1g_cobbet, lan1g_cobbet, LAN1G_ID_FIBER) == 1);
static_assert(lan1g_device_ids_with(lan1g_lomrey, lan1g_grisby_2, LAN1G_ID_FIBER) == 5 &&
              lan1g_device_ids_with(lan1g_lomrey, lan1g_grisby_2, LAN1G_ID_SERDES) == 2 &&
              lan1g_device_ids_with(lan1g_grisby_2, lan1g_grisby_2, LAN1G_ID_CTRL_EXT_BIT17) == 2);
// The prattonlan has one internal-SerDes part; its other parts are copper.
constexpr std::uint16_t LAN1G_DEV_ID_PRATTONLAN_SERDES = 0x1123;
static_assert(lan1g_device_ids_with(lan1g_prattonlan, lan1g_prattonlan, LAN1G_ID_SERDES) == 1 &&
              lan1g_device_id_has(LAN1G_DEV_ID_PRATTONLAN_SERDES, LAN1G_ID_SERDES));

static_assert(lan1g_device_id_has(LAN1G_DEV_ID_MOLDANE_FPGA, LAN1G_ID_FPGA) &&
              lan1g_device_id_has(LAN1G_DEV_ID_YARROW_FPGA, LAN1G_ID_FPGA));
// The trevant part whose 1 Gbit/s external loopback is a negotiated link
// through the plug.
constexpr std::uint16_t LAN1G_DEV_ID_TREVANT_AUTONEG_EXTERNAL_LOOPBACK = 0x11B6;
static_assert(lan1g_find_device_id(LAN1G_DEV_ID_TREVANT_AUTONEG_EXTERNAL_LOOPBACK)->type == lan1g_trevant);

// ---- what the gigabit adapter module decides by the ID alone ------------------------
// Two IDs of the family that the module looks up as two others, so that they
// take those IDs' MAC type.
struct lan1g_remapped_id {
  std::uint16_t from;
  std::uint16_t to;
};
inline constexpr lan1g_remapped_id lan1g_remapped_ids[] = {{0x10DE, 0x10D0}, {0x11AE, 0x11A0}};

constexpr std::uint16_t lan1g_remapped_device_id(std::uint16_t device_id) {
  for (const lan1g_remapped_id& pair : lan1g_remapped_ids) {
    if (pair.from == device_id) return pair.to;
  }
  return device_id;
}
static_assert(lan1g_find_device_id(0x10DE) == nullptr && lan1g_find_device_id(0x11AE) == nullptr);

// The four parts of MAC types 13-24 (outside the baltreelan generations)
// that the adapter module gives a single queue each way.
static_assert(lan1g_device_ids_with(lan1g_dunvick, lan1g_strell_yorvel, LAN1G_ID_SINGLE_QUEUE) == 4 &&
              lan1g_device_ids_with(lan1g_baltreelan, lan1g_baltreelan_2, LAN1G_ID_SINGLE_QUEUE) == 0 &&
              lan1g_device_ids_with(lan1g_kelbin, lan1g_wrenby, LAN1G_ID_SINGLE_QUEUE) == 4);
// The two chipset parts whose EEPROM size needs no flash identification.
static_assert(lan1g_device_ids_with(lan1g_baltreelan, lan1g_strell_yorvel, LAN1G_ID_EEPROM_WITHOUT_FLASH) == 2 &&
              lan1g_device_ids_with(lan1g_kelbin, lan1g_wrenby, LAN1G_ID_EEPROM_WITHOUT_FLASH) == 2);

// The validation board that the adapter module sets up with the short
// shared-code set-up (its MAC, NVM and PHY parameters only).
constexpr std::uint16_t LAN1G_DEV_ID_SHORT_SETUP_FPGA = 0x116F;
static_assert(lan1g_device_id_has(LAN1G_DEV_ID_SHORT_SETUP_FPGA, LAN1G_ID_FPGA) &&
              lan1g_find_device_id(LAN1G_DEV_ID_SHORT_SETUP_FPGA)->type == lan1g_strelllan);

// The two wexley parts whose supported speed/duplex mask the adapter module
// overrides: with 0x20 (1000 full only) and with 0x1000.
constexpr std::uint16_t LAN1G_DEV_ID_WEXLEY_MASK_20 = 0x11D1;
constexpr std::uint16_t LAN1G_DEV_ID_WEXLEY_MASK_1000 = 0x11D2;
static_assert(lan1g_find_device_id(LAN1G_DEV_ID_WEXLEY_MASK_20)->type == lan1g_wexley &&
              lan1g_find_device_id(LAN1G_DEV_ID_WEXLEY_MASK_1000)->type == lan1g_wexley &&
              lan1g_find_device_id(LAN1G_DEV_ID_WEXLEY_MASK_20)->flags == 0 &&
              lan1g_find_device_id(LAN1G_DEV_ID_WEXLEY_MASK_1000)->flags == 0);

// The pellam part whose receive unit switch also clears bit 12 of 0x2814.
constexpr std::uint16_t LAN1G_DEV_ID_PELLAM_RX_BIT12 = 0x1195;
static_assert(lan1g_find_device_id(LAN1G_DEV_ID_PELLAM_RX_BIT12)->type == lan1g_pellam);

// The ombrey device IDs and family identifier that a test NVM image of that
// family carries (words 0x0D, 0x42-0x44 and 0x0F).
constexpr std::uint16_t LAN1G_DEV_ID_OMBREY = 0x10F0;
constexpr std::uint16_t LAN1G_DEV_ID_OMBREY_2 = 0x10F1;
constexpr std::uint16_t LAN1G_DEV_ID_OMBREY_SINGLE_QUEUE = 0x10F2;
constexpr std::uint16_t LAN1G_OMBREY_FAMILY_WORD = 0x10F0;
static_assert(lan1g_find_device_id(LAN1G_DEV_ID_OMBREY)->type == lan1g_ombrey &&
              lan1g_find_device_id(LAN1G_DEV_ID_OMBREY_2)->type == lan1g_ombrey &&
              lan1g_find_device_id(LAN1G_DEV_ID_OMBREY_SINGLE_QUEUE)->type == lan1g_ombrey);
// The fennick part whose flash holds no modules: the adapter module leaves
// its module operations empty.
constexpr std::uint16_t LAN1G_DEV_ID_FENNICK_NO_MODULES = 0x11E9;
static_assert(lan1g_find_device_id(LAN1G_DEV_ID_FENNICK_NO_MODULES)->type == lan1g_fennick);
