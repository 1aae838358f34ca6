// The operation set the virtual functions of every generation share: a VF
// resets only itself and asks its parent, through the mailbox, for its
// address, address filters and VLANs; and the map from a VF's own register
// offsets to the same registers in its parent's window.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// ---- messages to the parent (word 0 bits 0-15; bits 16-23 a small argument) ----
constexpr std::uint32_t LAN10G_VF_RESET = 0x01;
constexpr std::uint32_t LAN10G_VF_SET_MAC_ADDR = 0x02;
constexpr std::uint32_t LAN10G_VF_SET_MULTICAST = 0x03;
constexpr std::uint32_t LAN10G_VF_SET_VLAN = 0x04;
constexpr std::uint32_t LAN10G_VF_POST_VALUE = 0x05;
constexpr std::uint32_t LAN10G_VF_SET_UC_ADDR = 0x06;
constexpr std::uint32_t LAN10G_VF_NEGOTIATE = 0x08;
constexpr std::uint32_t LAN10G_VT_MSGINFO_SHIFT = 16;
// Flags of the parent's answers.
constexpr std::uint32_t LAN10G_VT_MSGTYPE_ACK = 0x80000000;
constexpr std::uint32_t LAN10G_VT_MSGTYPE_NACK = 0x40000000;
constexpr std::uint32_t LAN10G_VT_MSGTYPE_CTS = 0x20000000;  // the parent has accepted the VF's reset
constexpr std::uint32_t LAN10G_VF_MAX_MULTICAST = 30;       // hashes one message holds

// ---- the VF's own registers ----
constexpr std::uint32_t LAN10G_VFCTRL = 0x00000;
constexpr std::uint32_t LAN10G_VFLINKS = 0x00010;
constexpr std::uint32_t LAN10G_VFEICR = 0x00100;  // cleared by reading
constexpr std::uint32_t LAN10G_VFEIMC = 0x0010C;
constexpr std::uint32_t LAN10G_VFRXDCTL(std::uint32_t i) { return 0x01028 + 64 * i; }
constexpr std::uint32_t LAN10G_VFTXDCTL(std::uint32_t i) { return 0x02028 + 64 * i; }
constexpr std::uint32_t LAN10G_VFCTRL_RST = 0x04000000;
constexpr std::uint32_t LAN10G_VFLINKS_UP = 0x40000000;
constexpr std::uint32_t LAN10G_VFLINKS_SPEED_SHIFT = 28;

// Installs the eleven VF operations, empties eight slots that have no
// meaning on a VF, one queue each way, and the VF's mailbox initialiser. No
// generic set: every other slot stays as the zero-filled context left it.
[[nodiscard]] std::int32_t lan10g_init_ops_vf(lan10g_hw* hw);

// ---- operations --------------------------------------------------------------------
// Always 0.
[[nodiscard]] std::int32_t lan10g_start_hw_vf(lan10g_hw* hw);
// start_hw, then the permanent address as the current one; start_hw's status.
[[nodiscard]] std::int32_t lan10g_init_hw_vf(lan10g_hw* hw);
// The permanent address (6 bytes); always 0.
[[nodiscard]] std::int32_t lan10g_get_mac_addr_vf(lan10g_hw* hw, std::uint8_t* addr);
// The parent owns the link: nothing to do, 0.
[[nodiscard]] std::int32_t lan10g_setup_mac_link_vf(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg);
// Masks the interrupts, disables the queues and waits 2 ms; always 0.
[[nodiscard]] std::int32_t lan10g_stop_adapter_vf(lan10g_hw* hw);
// Function reset, then the parent's answer to message 1: the permanent
// address and the multicast hash select. -15 while the parent keeps showing
// a reset, -10 on an answer other than accepted or refused (the address is
// then left as it was), a mailbox failure as it came.
[[nodiscard]] std::int32_t lan10g_reset_hw_vf(lan10g_hw* hw);
// Asks the parent for `addr` (index, pool and enable are not used); on a
// refusal the current address goes back to the permanent one. The
// exchange's status.
[[nodiscard]] std::int32_t lan10g_set_rar_vf(lan10g_hw* hw, std::uint32_t index, std::uint8_t* addr,
                                             std::uint32_t pool, std::uint32_t enable_addr);
// Secondary address `index` (null: none); -34 when the parent refuses.
[[nodiscard]] std::int32_t lan10g_set_uc_addr_vf(lan10g_hw* hw, std::uint32_t index, std::uint8_t* addr);
// The hashes of at most 30 addresses in one posted message; the write's
// status. -32 without an iterator for a list that is not empty.
[[nodiscard]] std::int32_t lan10g_update_mc_addr_list_vf(lan10g_hw* hw, std::uint8_t* list, std::uint32_t count,
                                                         lan10g_addr_iterator next, bool clear);
// Adds or removes a VLAN (pool not used); -34 when the parent refuses.
[[nodiscard]] std::int32_t lan10g_set_vfta_vf(lan10g_hw* hw, std::uint32_t vlan, std::uint32_t pool, bool vlan_on);
// The link as the VF's link register and the parent's words show it; asked
// again only once a reset or a silent parent made the last answer stale.
[[nodiscard]] std::int32_t lan10g_check_mac_link_vf(lan10g_hw* hw, std::uint32_t* speed, bool* link_up,
                                                    bool wait_to_complete);

// ---- requests -----------------------------------------------------------------------
// Posts `words` words, then reads as many into a buffer of its own (the
// answer is dropped); the exchange's status.
[[nodiscard]] std::int32_t lan10g_post_and_read_vf(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words);
// Message 5 with a 16-bit value.
[[nodiscard]] std::int32_t lan10g_post_msg5_vf(lan10g_hw* hw, std::uint16_t value);
// Proposes `value`; kept in `negotiated_value` when the parent accepts it,
// else -32 (an exchange failure as it came).
[[nodiscard]] std::int32_t lan10g_negotiate_value_vf(lan10g_hw* hw, std::uint32_t value);

// ---- register map ---------------------------------------------------------------------
// The offset in the parent's window of register `offset` of VF `vf`'s own
// window; an offset no rule names, or a VF number of 64 or more, is
// returned unchanged.
[[nodiscard]] std::uint32_t lan10g_map_vf_register(std::uint32_t offset, std::uint32_t vf);
