// The MAC side of the dunvick family's chip file (MAC types 13 dunvick,
// 14 dunvick_2, 15 ombrey, 16 ralvo, 17 hawdon): MAC reset, initialisation
// with the per-type register fix-ups, the VLAN clear that keeps the
// manageability VLAN, link set-up for copper, fiber and SerDes, the SerDes
// link state machine, the locally administered address of type 13, the LED
// and manageability checks of types 16 and 17, the PHY power-down guard and
// the statistics clear. The family's filler (lan1g_dunvick.h) stores them.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// Values of mac.serdes_link_state.
constexpr std::uint32_t LAN1G_SERDES_LINK_DOWN = 0;
constexpr std::uint32_t LAN1G_SERDES_LINK_AUTONEG_PROGRESS = 1;
constexpr std::uint32_t LAN1G_SERDES_LINK_AUTONEG_COMPLETE = 2;
constexpr std::uint32_t LAN1G_SERDES_LINK_FORCED_UP = 3;

// ---- reset and initialisation ------------------------------------------------------------
// Goes on past a failed master disable and a refused ownership semaphore;
// the auto-read wait and (type 13) the alternate-address check end it.
[[nodiscard]] std::int32_t lan1g_reset_hw_dunvick(lan1g_hw* hw);
// Completes every step; the result is setup_link's status.
[[nodiscard]] std::int32_t lan1g_init_hw_dunvick(lan1g_hw* hw);
// Nothing when mac.skip_hw_init_bits is set.
void lan1g_initialize_hw_bits_dunvick(lan1g_hw* hw);
// Types 15-17 keep the manageability cookie's VLAN in its filter word.
void lan1g_clear_vfta_dunvick(lan1g_hw* hw);

// ---- link --------------------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_setup_link_dunvick(lan1g_hw* hw);
// -2 for a PHY type other than m88, grunde and quarn_2.
[[nodiscard]] std::int32_t lan1g_setup_copper_link_dunvick(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_fiber_serdes_link_dunvick(lan1g_hw* hw);
// One step of the SerDes state machine; 0 unless the flow-control set-up
// of a forced link fails (its status, the state left as it was).
[[nodiscard]] std::int32_t lan1g_check_for_serdes_link_dunvick(lan1g_hw* hw);

// ---- addresses ---------------------------------------------------------------------------
// Type 13 keeps a locally administered address in the last receive address.
bool lan1g_get_laa_state_dunvick(lan1g_hw* hw);
void lan1g_set_laa_state_dunvick(lan1g_hw* hw, bool state);
[[nodiscard]] std::int32_t lan1g_read_mac_addr_dunvick(lan1g_hw* hw);

// ---- power, counters, manageability, LED --------------------------------------------------
// Leaves the PHY powered while manageability or firmware needs it.
void lan1g_power_down_phy_copper_dunvick(lan1g_hw* hw);
void lan1g_clear_hw_cntrs_dunvick(lan1g_hw* hw);
// Types 16 and 17: NVM word 0x0F asks for manageability; false when the
// word cannot be read.
bool lan1g_check_mng_mode_ralvo(lan1g_hw* hw);
// Types 16 and 17: LED mode 2, with the LEDs that show "on" held off while
// there is no link.
[[nodiscard]] std::int32_t lan1g_led_on_ralvo(lan1g_hw* hw);
// Types 16 and 17: whether the PHY looks hung (all-ones answers).
bool lan1g_check_phy_ralvo(lan1g_hw* hw);
