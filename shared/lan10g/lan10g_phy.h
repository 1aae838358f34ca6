// The PHY operations every 10-gigabit generation shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lan10g_hw.h"

// The port's PHY resource in SW_FW_SYNC: the second function's when status
// bit 2 says so.
std::uint16_t lan10g_phy_resource(lan10g_hw* hw);

// The generic PHY slots; the generations' fillers call it before the
// generic MAC filler and then replace single slots. The module kind starts
// unknown.
[[nodiscard]] std::int32_t lan10g_init_phy_ops_generic(lan10g_hw* hw);

// ---- MDIO ----
// The MDIO command register: register address in bits 0-15, MMD in 16-20,
// port address in 21-25, the operation in 26-27, bit 30 start and busy.
constexpr std::uint32_t LAN10G_MSCA = 0x0425C;
constexpr std::uint32_t LAN10G_MSCA_DEV_SHIFT = 16;
constexpr std::uint32_t LAN10G_MSCA_PHY_ADDR_SHIFT = 21;
constexpr std::uint32_t LAN10G_MSCA_ADDR_CYCLE = 0x00000000;
constexpr std::uint32_t LAN10G_MSCA_WRITE = 0x04000000;
constexpr std::uint32_t LAN10G_MSCA_READ = 0x0C000000;
constexpr std::uint32_t LAN10G_MSCA_BUSY = 0x40000000;
// The MDIO data register: the word to write in bits 0-15, the word read in 16-31.
constexpr std::uint32_t LAN10G_MSRWD = 0x04260;
constexpr std::uint32_t LAN10G_MSRWD_READ_SHIFT = 16;

// One clause-45 access through the command register, without the semaphore:
// 0, or LAN10G_ERR_PHY when a cycle stays busy (a failed read leaves *value).
[[nodiscard]] std::int32_t lan10g_read_phy_reg_mdi(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device,
                                                   std::uint16_t* value);
[[nodiscard]] std::int32_t lan10g_write_phy_reg_mdi(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device,
                                                    std::uint16_t value);
// The same under the port's PHY resource of the firmware semaphore (the
// second resource on the second function): LAN10G_ERR_SWFW_SYNC when it is
// refused, nothing accessed.
[[nodiscard]] std::int32_t lan10g_read_phy_reg_generic(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device,
                                                       std::uint16_t* value);
[[nodiscard]] std::int32_t lan10g_write_phy_reg_generic(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device,
                                                        std::uint16_t value);

// ---- identification ----
// The port addresses probed, from 0.
constexpr std::uint32_t LAN10G_MAX_PHY_ADDR = 32;
// The first port address whose identifier reads as neither 0 nor 0xFFFF
// becomes the PHY's, with its identifier and type; LAN10G_ERR_PHY_ADDR_INVALID
// (address 0) when none does. 0 at once once the PHY has a type.
[[nodiscard]] std::int32_t lan10g_identify_phy_generic(lan10g_hw* hw);
// Leaves phy.mdio_addr at `phy_addr`.
bool lan10g_validate_phy_addr(lan10g_hw* hw, std::uint32_t phy_addr);
[[nodiscard]] std::int32_t lan10g_get_phy_id(lan10g_hw* hw);
lan10g_phy_kind lan10g_get_phy_type_from_id(std::uint32_t phy_id);

// ---- reset, link set-up, versions ----
// 0 without a reset when the PHY is over temperature (unless
// phy.reset_despite_overtemp); LAN10G_ERR_RESET_FAILED when it stays in reset.
[[nodiscard]] std::int32_t lan10g_reset_phy_generic(lan10g_hw* hw);
// Advertises phy.advertised_speeds within the PHY's abilities and restarts
// negotiation: the last read's status, or LAN10G_ERR_LINK_SETUP when it does
// not complete in the short poll.
[[nodiscard]] std::int32_t lan10g_setup_phy_link_generic(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_setup_phy_link_tnx(lan10g_hw* hw);
// Keeps the speeds and runs the link set-up; 0 whatever that answers.
[[nodiscard]] std::int32_t lan10g_setup_phy_link_speed_generic(lan10g_hw* hw, std::uint32_t speed,
                                                               bool autoneg_wait_to_complete);
[[nodiscard]] std::int32_t lan10g_check_phy_link_tnx(lan10g_hw* hw, std::uint32_t* speed, bool* link_up);
[[nodiscard]] std::int32_t lan10g_get_phy_firmware_version_tnx(lan10g_hw* hw, std::uint16_t* version);
[[nodiscard]] std::int32_t lan10g_get_phy_firmware_version_generic(lan10g_hw* hw, std::uint16_t* version);
// A generation that finds the tnx PHY gives it that PHY's own link set-up,
// link check and firmware version.
void lan10g_use_tnx_phy_ops(lan10g_phy_ops* phy);
// LAN10G_ERR_OVERTEMP when the alarm is up on the one part that has it; 0 elsewhere.
[[nodiscard]] std::int32_t lan10g_tn_check_overtemp(lan10g_hw* hw);

// ---- the nl PHY ----
// Resets the PHY (LAN10G_ERR_PHY when it stays in reset), then runs the
// plugged module's script from the NVM; a module without one fails as its
// lookup does.
[[nodiscard]] std::int32_t lan10g_reset_phy_nl(lan10g_hw* hw);
// Runs the NVM script at `data_offset` (its first word skipped): delays and
// PHY register writes until its end marker. LAN10G_ERR_PHY on an unreadable
// word, a word past the NVM, a bad control value or type.
[[nodiscard]] std::int32_t lan10g_run_nl_init_script(lan10g_hw* hw, std::uint16_t data_offset);

// The speeds a copper PHY offers, from its physical-medium device, always
// with auto-negotiation; the read's status.
[[nodiscard]] std::int32_t lan10g_get_copper_link_capabilities_generic(lan10g_hw* hw, std::uint32_t* speed,
                                                                       bool* autoneg);

// The physical-medium device of the clause-45 PHY, and its ability registers.
constexpr std::uint32_t LAN10G_MDIO_PMA_DEV = 1;
constexpr std::uint32_t LAN10G_MDIO_PMA_SPEED_ABILITY = 4;
constexpr std::uint32_t LAN10G_MDIO_PMA_EXT_ABILITY = 11;
constexpr std::uint32_t LAN10G_MDIO_PMA_ID_HIGH = 2;
constexpr std::uint32_t LAN10G_MDIO_PMA_ID_LOW = 3;
constexpr std::uint32_t LAN10G_MDIO_PHY_XS_DEV = 4;
constexpr std::uint32_t LAN10G_MDIO_VENDOR_DEV = 30;

// One ability bit of a PHY register and what it stands for.
struct lan10g_phy_ability {
  std::uint16_t bit;
  std::uint32_t value;
};
// The values of the bits set in `ability`, ORed.
template <std::size_t N>
constexpr std::uint32_t lan10g_phy_abilities(std::uint16_t ability, const lan10g_phy_ability (&bits)[N]) {
  std::uint32_t values = 0;
  for (const lan10g_phy_ability& entry : bits) {
    if ((ability & entry.bit) != 0) values |= entry.value;
  }
  return values;
}

// Physical layers (a mask of them answers the layer query).
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_10GBASE_T = 0x001;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_1000BASE_T = 0x002;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_100BASE_TX = 0x004;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_SFP_PLUS_CU = 0x008;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_10GBASE_LR = 0x010;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_10GBASE_LRM = 0x020;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_10GBASE_SR = 0x040;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_10GBASE_KX4 = 0x080;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_10GBASE_CX4 = 0x100;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_1000BASE_KX = 0x200;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_1000BASE_BX = 0x400;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_10GBASE_KR = 0x800;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_10GBASE_XAUI = 0x1000;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_SFP_ACTIVE_DA = 0x2000;
constexpr std::uint32_t LAN10G_PHYSICAL_LAYER_1000BASE_SX = 0x4000;
// The layers a copper PHY offers: the extended abilities of its
// physical-medium device.
inline constexpr lan10g_phy_ability lan10g_copper_layers[] = {
    {.bit = 0x0004, .value = LAN10G_PHYSICAL_LAYER_10GBASE_T},
    {.bit = 0x0020, .value = LAN10G_PHYSICAL_LAYER_1000BASE_T},
    {.bit = 0x0080, .value = LAN10G_PHYSICAL_LAYER_100BASE_TX},
};
// Those layers of the PHY (none when the read fails).
std::uint32_t lan10g_get_copper_physical_layers(lan10g_hw* hw);
