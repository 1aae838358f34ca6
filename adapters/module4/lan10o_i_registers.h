// Register access: the direct slots through the mapped 4096-byte window, the
// indirect slots through the function's address/data window, the doorbells,
// and the module's own accessors on top of them.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

// Direct access; an access that would leave the window answers "Invalid MAC register".
[[nodiscard]] HWL_STATUS _HwlLan10oReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlLan10oWriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
// Indirect access through window f (register 0x2084 through window 0); both answer 0.
[[nodiscard]] HWL_STATUS _HwlLan10oReadIndirectRegister(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlLan10oWriteIndirectRegister(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t value);

// The module's own accesses (its offsets are its constants): a refused read gives 0.
std::uint32_t _HwlLan10oRead32(HwlAdapter* adapter, std::uint32_t offset);
void _HwlLan10oWrite32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
std::uint32_t _HwlLan10oReadIndirect(HwlAdapter* adapter, std::uint32_t reg);
void _HwlLan10oWriteIndirect(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t value);
// Reads an indirect register and writes it back with `bits` set.
void _HwlLan10oSetIndirectBits(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t bits);

// Doorbells: n << 24 | QP id (receive), the same with bit 23 (send), and bit 29 | n << 16 | CQ id.
void _HwlLan10oRingReceiveDoorbell(HwlAdapter* adapter, std::uint32_t qp_id, std::uint32_t count);
void _HwlLan10oRingSendDoorbell(HwlAdapter* adapter, std::uint32_t qp_id, std::uint32_t count);
void _HwlLan10oRingCqDoorbell(HwlAdapter* adapter, std::uint32_t cq_id, std::uint32_t count);
