// The gigabit shared code's only way to the platform: MAC registers through
// the adapter handle in `back`, I/O ports, the adapter's PCI configuration
// words, the flash register window, delays and traces.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "hwl_adapter.h"
#include "lan1g_hw.h"

// Traces: "Entering <name>" on entry, and diagnostics whose text begins
// with "%s: ", filled with the function's own name.
#define LAN1G_TRACE_ENTER() HwlDebugPrint(LAN1G_TRACE_ENTRY, "Entering %s\n", __func__)
#define LAN1G_DIAG(format, ...) HwlDebugPrint(LAN1G_TRACE_DIAG, format, __func__ __VA_OPT__(, ) __VA_ARGS__)

// The oldest MAC's offset for a register of the later map; any other offset
// unchanged.
std::uint32_t lan1g_translate_register_kelbin(std::uint32_t offset);

// ---- MAC registers ------------------------------------------------------------------
// The offset an access uses: translated while the MAC type is below 2.
std::uint32_t lan1g_register_offset(const lan1g_hw* hw, std::uint32_t reg);
// A failed read gives 0; write results are not checked by the shared code.
std::uint32_t lan1g_read_reg(lan1g_hw* hw, std::uint32_t reg);
void lan1g_write_reg(lan1g_hw* hw, std::uint32_t reg, std::uint32_t value);
// Element `index` of a table of 32-bit registers: the base is translated,
// the element offset added afterwards.
std::uint32_t lan1g_read_reg_array(lan1g_hw* hw, std::uint32_t reg, std::uint32_t index);
void lan1g_write_reg_array(lan1g_hw* hw, std::uint32_t reg, std::uint32_t index, std::uint32_t value);
// Pushes posted writes out: one read of the device status register.
void lan1g_write_flush(lan1g_hw* hw);
// One byte of the register window at `hw_addr` + offset, reached directly
// through the core's device-memory access rather than a register request.
std::uint8_t lan1g_read_window8(lan1g_hw* hw, std::uint32_t offset);
void lan1g_write_window8(lan1g_hw* hw, std::uint32_t offset, std::uint8_t value);

// Through the module's port pair in the context (address port at the base,
// data at base + 4). The read answers 0xFFFFFFFF when the context has no
// pair or the handle, the window or the offset is not valid.
std::uint32_t lan1g_read_reg_io(lan1g_hw* hw, std::uint32_t offset);
[[nodiscard]] HWL_STATUS lan1g_write_reg_io(lan1g_hw* hw, std::uint32_t offset, std::uint32_t value);
std::uint8_t lan1g_io_write(lan1g_hw* hw, std::uint32_t port, std::uint32_t value);
std::uint32_t lan1g_io_read(lan1g_hw* hw, std::uint32_t port);

// ---- PCI configuration --------------------------------------------------------------
// The 16-bit word at a byte offset of the 256-byte header; a word outside it
// (or a failed read) leaves `value` as it was.
void lan1g_read_pci_cfg(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* value);
[[nodiscard]] HWL_STATUS lan1g_write_pci_cfg(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* value);
// Reads nothing: always 1, `value` untouched.
[[nodiscard]] std::int32_t lan1g_read_pcie_capability(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* value);
// Only when the adapter was opened with HWL_INIT_PCI_COMMAND; else 0.
[[nodiscard]] HWL_STATUS lan1g_pci_set_mwi(lan1g_hw* hw);
[[nodiscard]] HWL_STATUS lan1g_pci_clear_mwi(lan1g_hw* hw);

// ---- flash register window (base = the record's flash_address) ----------------------
std::uint32_t lan1g_read_flash_reg32(HwlAdapter* handle, HWL_DEVICE_ADDRESS base, std::uint32_t offset);
std::uint16_t lan1g_read_flash_reg16(HwlAdapter* handle, HWL_DEVICE_ADDRESS base, std::uint32_t offset);
std::uint8_t lan1g_read_flash_reg8(HwlAdapter* handle, HWL_DEVICE_ADDRESS base, std::uint32_t offset);
std::uint8_t lan1g_write_flash_reg32(HwlAdapter* handle, HWL_DEVICE_ADDRESS base, std::uint32_t offset,
                                     std::uint32_t value);
std::uint8_t lan1g_write_flash_reg16(HwlAdapter* handle, HWL_DEVICE_ADDRESS base, std::uint32_t offset,
                                     std::uint16_t value);
std::uint8_t lan1g_write_flash_reg8(HwlAdapter* handle, HWL_DEVICE_ADDRESS base, std::uint32_t offset,
                                    std::uint8_t value);

// ---- delays ---------------------------------------------------------------------------
inline void lan1g_usec_delay(std::uint32_t microseconds) { HwlDelayMicroseconds(microseconds); }
inline void lan1g_msec_delay(std::uint32_t milliseconds) { HwlDelayMilliseconds(milliseconds); }

// ---- the chipset family's software flag, as the PHY lock -------------------------------
// Never fails: a flag firmware keeps is left to it after a bounded wait.
[[nodiscard]] std::int32_t lan1g_acquire_swflag_baltreelan_jx(lan1g_hw* hw);
void lan1g_release_swflag_baltreelan_jx(lan1g_hw* hw);
