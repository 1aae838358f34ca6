// Register access (slots 14-19): the memory forms through the mapped CSR
// window and the port forms through the I/O BAR, and the module's own CSR
// accessors, which go through whichever form the table holds.
#pragma once

#include <cstdint>

#include "fe100_context.h"

[[nodiscard]] HWL_STATUS _HwlFe100ReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlFe100ReadMacRegister16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlFe100ReadMacRegister8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value);
[[nodiscard]] HWL_STATUS _HwlFe100WriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlFe100WriteMacRegister16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlFe100WriteMacRegister8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value);
[[nodiscard]] HWL_STATUS _HwlFe100ReadIoRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlFe100ReadIoRegister16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlFe100ReadIoRegister8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value);
[[nodiscard]] HWL_STATUS _HwlFe100WriteIoRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlFe100WriteIoRegister16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlFe100WriteIoRegister8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value);

// The module's CSR accesses, through the register slots the table holds; a
// refused access reads 0 (the offsets are the module's own constants).
std::uint8_t _HwlFe100Csr8(HwlAdapter* adapter, std::uint32_t offset);
std::uint16_t _HwlFe100Csr16(HwlAdapter* adapter, std::uint32_t offset);
std::uint32_t _HwlFe100Csr32(HwlAdapter* adapter, std::uint32_t offset);
void _HwlFe100SetCsr8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value);
void _HwlFe100SetCsr16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value);
void _HwlFe100SetCsr32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
