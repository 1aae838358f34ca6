// Pluggable modules of a fiber port: what the module's identification bytes
// say it is (module kind and PHY type), whether it is accepted, and where
// the NVM keeps its initialisation script.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// Identification bytes of the module (device 0xA0) and the bits used.
constexpr std::uint8_t LAN10G_SFF_IDENTIFIER = 0x00;
constexpr std::uint8_t LAN10G_SFF_IDENTIFIER_SFP = 0x03;
constexpr std::uint8_t LAN10G_SFF_10GBE_COMP_CODES = 0x03;
constexpr std::uint8_t LAN10G_SFF_10GBASESR_CAPABLE = 0x10;
constexpr std::uint8_t LAN10G_SFF_10GBASELR_CAPABLE = 0x20;
constexpr std::uint8_t LAN10G_SFF_10GBASEER_CAPABLE = 0x80;
constexpr std::uint8_t LAN10G_SFF_1GBE_COMP_CODES = 0x06;
constexpr std::uint8_t LAN10G_SFF_1GBASESX_CAPABLE = 0x01;
constexpr std::uint8_t LAN10G_SFF_1GBASELX_CAPABLE = 0x02;
constexpr std::uint8_t LAN10G_SFF_1GBASET_CAPABLE = 0x08;
constexpr std::uint8_t LAN10G_SFF_CABLE_TECHNOLOGY = 0x08;
constexpr std::uint8_t LAN10G_SFF_DA_PASSIVE_CABLE = 0x04;
constexpr std::uint8_t LAN10G_SFF_DA_ACTIVE_CABLE = 0x08;
constexpr std::uint8_t LAN10G_SFF_VENDOR_OUI_BYTE0 = 37;
constexpr std::uint8_t LAN10G_SFF_VENDOR_OUI_BYTE1 = 38;
constexpr std::uint8_t LAN10G_SFF_VENDOR_OUI_BYTE2 = 39;
constexpr std::uint8_t LAN10G_SFF_CABLE_SPEC_COMP = 60;
constexpr std::uint8_t LAN10G_SFF_DA_SPEC_ACTIVE_LIMITING = 0x04;

// Vendor OUIs the PHY type names.
constexpr std::uint32_t LAN10G_SFF_VENDOR_OUI_A = 0x00407600;
constexpr std::uint32_t LAN10G_SFF_VENDOR_OUI_B = 0x00176A00;
constexpr std::uint32_t LAN10G_SFF_VENDOR_OUI_C = 0x00906500;

// NVM: the word pointing to the list of module scripts, {module type, script
// offset} pairs after one word, ended by a type of 0xFFFF.
constexpr std::uint16_t LAN10G_PHY_INIT_OFFSET_NL = 0x2B;
constexpr std::uint16_t LAN10G_PHY_INIT_END_NL = 0xFFFF;
// Device capability bit 0: any module is allowed.
constexpr std::uint16_t LAN10G_DEVICE_CAPS_ALLOW_ANY_SFP = 0x1;

// The `identify_module` slot: by the media, an SFP or QSFP identification;
// any other media has no module (LAN10G_ERR_SFP_NOT_PRESENT).
[[nodiscard]] std::int32_t lan10g_identify_module_generic(lan10g_hw* hw);
// 0, LAN10G_ERR_SFP_NOT_SUPPORTED or LAN10G_ERR_SFP_NOT_PRESENT.
[[nodiscard]] std::int32_t lan10g_identify_sfp_module_generic(lan10g_hw* hw);
// 0 on QSFP media (no bytes are read), else LAN10G_ERR_SFP_NOT_PRESENT.
[[nodiscard]] std::int32_t lan10g_identify_qsfp_module_generic(lan10g_hw* hw);
// The identified module's script: *list_offset ends at the list word that
// holds *data_offset. A walk that would run past the word space stops as an
// unreadable list (LAN10G_ERR_PHY).
[[nodiscard]] std::int32_t lan10g_get_sfp_init_sequence_offsets(lan10g_hw* hw, std::uint16_t* list_offset,
                                                                std::uint16_t* data_offset);
