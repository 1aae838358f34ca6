// The operation set of the velnik generation, and what it does besides its
// link: PHY and module set-up (the module's NVM script into the analog
// core), analog register access, the I2C bus its QSFP device shares with
// the other function, both starts, physical layers, receive DMA enable and
// the firmware queries.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"
#include "lan10g_velnik_link.h"

// Pins: the QSFP device's I2C bus request (bit 0) and grant (bit 1), and
// the bits its PHY set-up clears or sets.
constexpr std::uint32_t LAN10G_ESDP_I2C_REQUEST = 0x00000001;
constexpr std::uint32_t LAN10G_ESDP_I2C_GRANT = 0x00000002;
constexpr std::uint32_t LAN10G_ESDP_QSFP_SET = 0x00000100;
constexpr std::uint32_t LAN10G_ESDP_QSFP_CLEARED = 0x00030201;  // bits 0, 9, 16 and 17
// The analog core's control register: the register in bits 8-31, the
// data in bits 0-7; bit 16 asks for a read.
constexpr std::uint32_t LAN10G_CORECTL = 0x14F00;
constexpr std::uint32_t LAN10G_CORECTL_READ = 0x00010000;
// The second link control's bits that turn the link off in D3.
constexpr std::uint32_t LAN10G_AUTOC2_LINK_DISABLE_ON_D3 = 0x50000000;
// Manageability control bit 17 and factory bit 29, read with the firmware mode.
constexpr std::uint32_t LAN10G_MANC = 0x05820;
constexpr std::uint32_t LAN10G_MANC_RCV_TCO_EN = 0x00020000;
constexpr std::uint32_t LAN10G_FACTPS_MNGCG = 0x20000000;
constexpr std::uint32_t LAN10G_FWSM_MODE_PT = 0x4;  // in the firmware status's mode bits

[[nodiscard]] std::int32_t lan10g_init_ops_velnik(lan10g_hw* hw);
// The status of the PHY identification.
[[nodiscard]] std::int32_t lan10g_init_phy_ops_velnik(lan10g_hw* hw);
// A PHY that is not found is looked for as a module (except on copper);
// none at all is PHY type "none" with 0, an unsupported module
// LAN10G_ERR_SFP_NOT_SUPPORTED.
[[nodiscard]] std::int32_t lan10g_identify_phy_velnik(lan10g_hw* hw);
// The module's NVM script into the analog core under the MAC resource,
// then AUTOC rewritten and the pipeline restarted. A module without a
// script is not an error; a script that cannot be read (or runs to the
// NVM's end without its end marker) is LAN10G_ERR_PHY with the resource
// given back.
[[nodiscard]] std::int32_t lan10g_setup_sfp_modules_velnik(lan10g_hw* hw);

// LAN10G_ERR_INVALID_ARGUMENT without a place for the byte, nothing accessed.
[[nodiscard]] std::int32_t lan10g_read_analog_reg8_velnik(lan10g_hw* hw, std::uint32_t reg, std::uint8_t* value);
[[nodiscard]] std::int32_t lan10g_write_analog_reg8_velnik(lan10g_hw* hw, std::uint32_t reg, std::uint8_t value);
// On the shared bus the claim comes first (LAN10G_ERR_I2C when it is not
// granted) and is let go whatever happened.
[[nodiscard]] std::int32_t lan10g_read_i2c_byte_velnik(lan10g_hw* hw, std::uint8_t offset, std::uint8_t dev_addr,
                                                       std::uint8_t* value);
[[nodiscard]] std::int32_t lan10g_write_i2c_byte_velnik(lan10g_hw* hw, std::uint8_t offset, std::uint8_t dev_addr,
                                                        std::uint8_t value);

[[nodiscard]] std::int32_t lan10g_start_hw_velnik(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_start_hw_rev_0_velnik(lan10g_hw* hw);
std::uint32_t lan10g_get_supported_physical_layer_velnik(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_enable_rx_dma_velnik(lan10g_hw* hw, std::uint32_t rxctrl);

// Fiber only: the firmware version the NVM names must be above 5
// (LAN10G_ERR_FW_TOO_OLD otherwise, also for a read or pointer that fails).
[[nodiscard]] std::int32_t lan10g_verify_fw_version_velnik(lan10g_hw* hw);
// Whether manageability firmware in pass-through mode keeps the link.
std::uint8_t lan10g_check_mng_fw_enabled_velnik(lan10g_hw* hw);
// Turns the link off in D3 when the NVM asks for it and nothing keeps it;
// the NVM read's failure, with nothing written.
[[nodiscard]] std::int32_t lan10g_stop_mac_link_on_d3_velnik(lan10g_hw* hw);
