// The transmit and receive path and the statistics: the transmit buffer pool
// and its index table, the receive buffers, frames, loaded bursts and the
// port's counters. What the start and release call is declared first.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

// Count -1 or 0: 32 pool buffers (and an index table of 64 entries); the second argument is not used.
[[nodiscard]] HWL_STATUS _HwlLan10oAllocateTransmitResources(HwlAdapter* adapter, std::int32_t count,
                                                             std::uint32_t unused);
// Receive buffers of QP `qp` (count -1 or 0: 32), nothing when the QP has them.
[[nodiscard]] HWL_STATUS HwlLan10oAllocateReceiveResources(HwlAdapter* adapter, std::int32_t count,
                                                           std::uint32_t unused, std::uint32_t qp);
[[nodiscard]] HWL_STATUS _HwlLan10oFreeTransmitResources(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oFreeReceiveResources(HwlAdapter* adapter);
// Writes a receive WQE for every receive buffer of QP `qp` and rings its doorbell with 30.
void _HwlLan10oPostReceiveBuffers(HwlAdapter* adapter, std::uint32_t qp);
