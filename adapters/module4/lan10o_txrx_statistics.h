// The lan10o module's statistics: 19 64-bit totals in the context, each
// accumulating port registers that clear when read. Internal to the module
// and its tests.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

// Where each total stands in the 152 bytes GetStatistics copies out.
enum Lan10oTotal : std::uint32_t {
  LAN10O_TOTAL_RX_2180 = 0,
  LAN10O_TOTAL_RX_2184 = 1,
  LAN10O_TOTAL_RX_2144 = 2,  // with 0x2148 as its high half
  LAN10O_TOTAL_214C = 3,
  LAN10O_TOTAL_2150 = 4,
  LAN10O_TOTAL_213C = 5,  // with 0x2140 as its high half
  LAN10O_TOTAL_2174 = 6,
  LAN10O_TOTAL_RX_217C = 7,
  LAN10O_TOTAL_2178 = 8,
  LAN10O_TOTAL_RX_2154 = 9,
  LAN10O_TOTAL_RX_2188 = 10,
  LAN10O_TOTAL_RECEIVE = 11,   // every register of the receive group
  LAN10O_TOTAL_TRANSMIT = 12,  // every register of the transmit group
  LAN10O_TOTAL_2100 = 13,      // with 0x2104 as its high half
  LAN10O_TOTAL_TX_2108 = 14,   // with 0x210C as its high half
  LAN10O_TOTAL_TX_2138 = 15,
  LAN10O_TOTAL_2114 = 16,
  LAN10O_TOTAL_2110 = 17,
  LAN10O_TOTAL_TX_2118 = 18,
};

// Slots 134 to 136: a buffer below 152 bytes answers "Not enough space".
[[nodiscard]] HWL_STATUS _HwlLan10oGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS _HwlLan10oResetStatistics(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oUpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit,
                                                           std::uint8_t receive);
