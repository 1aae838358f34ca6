// The virtual function's chip file (MAC types 32 and 33): a function with
// almost no hardware of its own, which asks its physical function (PF)
// through the mailbox for its address, multicast hashes, VLANs, frame length
// and promiscuous mode, and learns from it whether the link is up.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// ---- messages to the PF (word 0) -----------------------------------------------------
constexpr std::uint32_t LAN1G_VF_RESET = 0x01;
constexpr std::uint32_t LAN1G_VF_SET_MAC_ADDR = 0x02;
constexpr std::uint32_t LAN1G_VF_SET_MULTICAST = 0x03;
constexpr std::uint32_t LAN1G_VF_SET_VLAN = 0x04;
constexpr std::uint32_t LAN1G_VF_SET_LPE = 0x05;
constexpr std::uint32_t LAN1G_VF_SET_PROMISC = 0x06;
constexpr std::uint32_t LAN1G_VT_MSGINFO_SHIFT = 16;  // bits 16-23: the message's parameter
constexpr std::uint32_t LAN1G_VF_SET_MULTICAST_OVERFLOW = 0x00800000;  // more than 30 addresses asked
constexpr std::uint32_t LAN1G_VF_SET_VLAN_ADD = 0x00010000;
constexpr std::uint32_t LAN1G_VF_SET_PROMISC_UNICAST = 0x00010000;
constexpr std::uint32_t LAN1G_VF_SET_PROMISC_MULTICAST = 0x00020000;
constexpr std::uint32_t LAN1G_VT_MSGTYPE_CTS = 0x20000000;   // the PF is ready (clear to send)
constexpr std::uint32_t LAN1G_VT_MSGTYPE_NACK = 0x40000000;  // refused
constexpr std::uint32_t LAN1G_VT_MSGTYPE_ACK = 0x80000000;   // acknowledged
constexpr std::uint32_t LAN1G_VF_MAX_MULTICAST = 30;          // hashes one message holds

// ---- the hand-off and parameters --------------------------------------------------------
// Installs the MAC, NVM, PHY and mailbox init_params operations.
void lan1g_init_function_pointers_vf(lan1g_hw* hw);
// Each fills its table's slots and parameters; always 0.
[[nodiscard]] std::int32_t lan1g_init_mac_params_vf(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_nvm_params_vf(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_phy_params_vf(lan1g_hw* hw);

// No PHY or NVM of its own to lock: always -2.
[[nodiscard]] std::int32_t lan1g_acquire_vf(lan1g_hw* hw);
void lan1g_release_vf(lan1g_hw* hw);

// ---- MAC operations ---------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_setup_link_vf(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_bus_info_pcie_vf(lan1g_hw* hw);
// Speed and duplex as the function's status register shows them; always 0.
[[nodiscard]] std::int32_t lan1g_get_link_up_info_vf(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex);
// The function-level reset and the PF's handshake: perm_addr from the
// PF's acknowledged reply, else -5.
[[nodiscard]] std::int32_t lan1g_reset_hw_vf(lan1g_hw* hw);
// Asks the PF for `addr`; always 0.
[[nodiscard]] std::int32_t lan1g_init_hw_vf(lan1g_hw* hw);
// Link from the status register confirmed by the PF's clear-to-send word.
[[nodiscard]] std::int32_t lan1g_check_for_link_vf(lan1g_hw* hw);
// Asks the PF for `address` (index ignored); a refusal puts `addr` back
// to `perm_addr`. The exchange's status (callers ignore it).
[[nodiscard]] std::int32_t lan1g_rar_set_vf(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index);
// The 12-bit multicast hash of a 6-byte address.
[[nodiscard]] std::uint32_t lan1g_hash_mc_addr_vf(lan1g_hw* hw, const std::uint8_t* address);
// Sends the hashes of up to 30 addresses (6 bytes each, packed); a longer
// list is cut and marked. The exchange's status.
[[nodiscard]] std::int32_t lan1g_update_mc_addr_list_vf(lan1g_hw* hw, std::uint8_t* addresses, std::uint32_t count);
// perm_addr into addr; always 0.
[[nodiscard]] std::int32_t lan1g_read_mac_addr_vf(lan1g_hw* hw);

// ---- requests to the PF -----------------------------------------------------------------
// Posts `size` words and waits for the PF's reply, which is read and dropped.
[[nodiscard]] std::int32_t lan1g_write_msg_read_ack(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size);
[[nodiscard]] std::int32_t lan1g_vfta_set_vf(lan1g_hw* hw, std::uint16_t vid, std::uint8_t add);
[[nodiscard]] std::int32_t lan1g_rlpml_set_vf(lan1g_hw* hw, std::uint16_t max_size);
// Mode 0 none, 1 unicast, 2 multicast, 3 both; any other -5 with no message.
[[nodiscard]] std::int32_t lan1g_promisc_set_vf(lan1g_hw* hw, std::uint32_t mode);
