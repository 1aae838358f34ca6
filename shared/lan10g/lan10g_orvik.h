// The operation set of the orvik generation: tessal's, with DMA coalescing.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// DMA coalescing control: watchdog in bits 0-15 (32 us units), the FCoE
// class in bits 16-23, bits 28 and 31 switch it on.
constexpr std::uint32_t LAN10G_DMACR = 0x02400;
constexpr std::uint32_t LAN10G_DMACR_ENABLE = 0x80000000;
constexpr std::uint32_t LAN10G_DMACR_ON = 0x90000000;  // bits 28 and 31
constexpr std::uint32_t LAN10G_DMACR_KEPT = 0xFF000000;
constexpr std::uint32_t LAN10G_DMACR_FCOE_SHIFT = 16;
constexpr std::uint32_t LAN10G_DMACR_FCOE_CLASSES = 8;
// Coalescing receive-threshold control: bits 4-19 cleared when it starts.
constexpr std::uint32_t LAN10G_DMCTLX = 0x15F20;
constexpr std::uint32_t LAN10G_DMCTLX_CLEARED = 0x000FFFF0;
// Per traffic class: the threshold in KB, bits 0-8.
constexpr std::uint32_t LAN10G_DMCTH(std::uint32_t i) { return 0x03300 + 4 * i; }
constexpr std::uint32_t LAN10G_DMCTH_THRESHOLD = 0x1FF;

[[nodiscard]] std::int32_t lan10g_init_ops_orvik(lan10g_hw* hw);

// DMA coalescing from mac.dma_coalescing; all three answer 0. A watchdog of
// 0 leaves it off; an FCoE class above 7 marks no class.
[[nodiscard]] std::int32_t lan10g_dmac_config_orvik(lan10g_hw* hw);
// A class's threshold is its buffer less the link rate's reserve, cut to
// what the field holds.
[[nodiscard]] std::int32_t lan10g_dmac_config_tcs_orvik(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_dmac_update_tcs_orvik(lan10g_hw* hw);
