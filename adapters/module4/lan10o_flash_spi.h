// The 1 MB serial flash behind the adapter's command controller (registers
// 0x28 and 0x2C): the part description installed at open, the command
// protocol and its waits, dword reads and writes, erases and the image
// transfers the generic flash family calls.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

constexpr std::uint32_t LAN10O_FLASH_COMMAND = 0x28;  // write: opcode << 24 | address; read: the state below
constexpr std::uint32_t LAN10O_FLASH_DATA = 0x2C;
constexpr std::uint32_t LAN10O_FLASH_BUSY = 1u << 0;
constexpr std::uint32_t LAN10O_FLASH_FIFO = 3u << 1;        // bits 1-2
constexpr std::uint32_t LAN10O_FLASH_FIFO_READY = 1u << 1;  // binary 01: ready for a new write sequence

// The controller's opcodes; it takes no other.
constexpr std::uint8_t LAN10O_FLASH_WRITE_STATUS = 0x01;
constexpr std::uint8_t LAN10O_FLASH_PROGRAM = 0x02;
constexpr std::uint8_t LAN10O_FLASH_READ_STATUS = 0x05;
constexpr std::uint8_t LAN10O_FLASH_WRITE_ENABLE = 0x06;
constexpr std::uint8_t LAN10O_FLASH_READ = 0x0B;
constexpr std::uint8_t LAN10O_FLASH_CHIP_ERASE = 0xC7;
constexpr std::uint8_t LAN10O_FLASH_BLOCK_ERASE = 0xD8;

// Raw answers of the command layer.
constexpr HWL_STATUS LAN10O_FLASH_OPCODE_REFUSED = static_cast<HWL_STATUS>(-24);
constexpr HWL_STATUS LAN10O_FLASH_FIFO_NOT_READY = static_cast<HWL_STATUS>(-25);

constexpr std::uint16_t LAN10O_FLASH_ID = 0x2020;
constexpr std::uint32_t LAN10O_FLASH_BYTES = 0x100000;
constexpr std::uint32_t LAN10O_FLASH_BLOCK_BYTES = 0x10000;

// Fills the flash record with the fitted part (a MAC type of this module only).
void _HwlLan10oSetupFlashPart(HwlAdapter* adapter);

// One command: waits for the controller, refuses an opcode it does not
// take without writing it, then waits for the command to finish.
[[nodiscard]] HWL_STATUS _HwlLan10oIssueFlashCommand(HwlAdapter* adapter, std::uint8_t opcode, std::uint32_t address);
[[nodiscard]] HWL_STATUS _HwlLan10oWaitFlashCommandIdle(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oWaitFlashWriteDone(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oPrepareFlashWrite(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oWriteFlashDwords(HwlAdapter* adapter, const std::uint32_t* data,
                                                    std::uint32_t address, std::uint32_t count);
[[nodiscard]] HWL_STATUS _HwlLan10oReadFlashDwords(HwlAdapter* adapter, std::uint32_t* data, std::uint32_t address,
                                                   std::uint32_t count);
// Erases the sectors of `sector_bytes` that `length` bytes from 0 cover.
[[nodiscard]] HWL_STATUS _HwlLan10oEraseFlashSectors(HwlAdapter* adapter, std::uint32_t length, std::uint8_t opcode,
                                                     std::uint32_t sector_bytes);

// The flash slots.
[[nodiscard]] HWL_STATUS _HwlLan10oGetFlashSize(HwlAdapter* adapter, std::uint32_t* size);
[[nodiscard]] HWL_STATUS _HwlLan10oGetFlashId(HwlAdapter* adapter, std::uint16_t* id);
// "Not Implemented" while no part description is installed.
[[nodiscard]] HWL_STATUS _HwlLan10oGetFlashPartName(HwlAdapter* adapter, char* buffer, std::uint32_t* length);
// An address at or past the part's end is refused (1), the byte and word reads' too.
[[nodiscard]] HWL_STATUS _HwlLan10oReadFlash32(HwlAdapter* adapter, std::uint32_t address, std::uint32_t* value);
// Byte offsets: bit 1 picks the dword's half, bit 0 the half's byte.
[[nodiscard]] HWL_STATUS _HwlLan10oReadFlash16(HwlAdapter* adapter, std::uint32_t address, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlLan10oReadFlash8(HwlAdapter* adapter, std::uint32_t address, std::uint8_t* value);
// Reads the whole part into a buffer at least its size; the length given
// back is the part's size.
[[nodiscard]] HWL_STATUS _HwlLan10oReadFlashImage(HwlAdapter* adapter, std::uint8_t* buffer, std::uint32_t* length,
                                                  HwlProgressCallback progress);
[[nodiscard]] HWL_STATUS _HwlLan10oWriteFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                                   HwlProgressCallback progress);
[[nodiscard]] HWL_STATUS _HwlLan10oEraseEntireFlashImage(HwlAdapter* adapter);
