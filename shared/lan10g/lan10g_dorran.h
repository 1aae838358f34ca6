// The operation set of the dorran generation: its PHY set-up, start and
// relaxed ordering, completion time-out, media, physical layers, LAN ID and
// packet buffers. Its link and flow control are in lan10g_dorran_link.h.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// Per transmit queue (the first 16): descriptor write-back relaxed ordering.
constexpr std::uint32_t LAN10G_DCA_TXCTRL_DORRAN(std::uint32_t q) { return 0x07200 + 4 * q; }
// Queues whose relaxed ordering the generation sets.
constexpr std::uint32_t LAN10G_DORRAN_RELAXED_ORDERING_QUEUES = 16;
// General control: the completion time-out range (bits 12-15), whether the
// function offers the second capability version (bit 18) and completion
// time-out resend (bit 16).
constexpr std::uint32_t LAN10G_GCR = 0x11000;
constexpr std::uint32_t LAN10G_GCR_CMPL_TMOUT_MASK = 0x0000F000;
constexpr std::uint32_t LAN10G_GCR_CMPL_TMOUT_10MS = 0x00001000;
constexpr std::uint32_t LAN10G_GCR_CMPL_TMOUT_RESEND = 0x00010000;
constexpr std::uint32_t LAN10G_GCR_CAP_VER2 = 0x00040000;
// Device control 2's completion time-out range 65 ms - 210 ms.
constexpr std::uint16_t LAN10G_PCI_COMPLETION_TIMEOUT_65MS = 0x0005;
// NVM word 6 points to a block whose word 5 says whether the LAN function
// stays 0 (bit 1 set, bits 0 and 3 clear).
constexpr std::uint16_t LAN10G_DORRAN_LAN_ID_POINTER = 0x6;
constexpr std::uint16_t LAN10G_DORRAN_LAN_ID_WORD = 5;
// Buffer sizes in bytes.
constexpr std::uint32_t LAN10G_DORRAN_RX_PB_LARGE = 0x14000;  // 80 KB
constexpr std::uint32_t LAN10G_DORRAN_RX_PB_SMALL = 0x0C000;  // 48 KB
constexpr std::uint32_t LAN10G_DORRAN_RX_PB_EQUAL = 0x10000;  // 64 KB
constexpr std::uint32_t LAN10G_DORRAN_TX_PB = 0x0A000;        // 40 KB

[[nodiscard]] std::int32_t lan10g_init_ops_dorran(lan10g_hw* hw);

// Identifies the PHY and picks the link slots by it; the nl PHY is reset
// and its module must have a script (else LAN10G_ERR_SFP_NOT_SUPPORTED).
[[nodiscard]] std::int32_t lan10g_init_phy_ops_dorran(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_start_hw_dorran(lan10g_hw* hw);
void lan10g_enable_relaxed_ordering_dorran(lan10g_hw* hw);
void lan10g_set_pcie_completion_timeout_dorran(lan10g_hw* hw);
lan10g_media lan10g_get_media_type_dorran(lan10g_hw* hw);
std::uint32_t lan10g_get_supported_physical_layer_dorran(lan10g_hw* hw);
void lan10g_set_lan_id_multi_port_pcie_dorran(lan10g_hw* hw);
void lan10g_setup_packet_buffers_dorran(lan10g_hw* hw, std::uint32_t num_pb, std::uint32_t headroom_kb,
                                        std::uint32_t strategy);
