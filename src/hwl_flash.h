// The adapter's flash record and the flash family's shared declarations.
#pragma once

#include <cstdint>

#include "hwl.h"

struct HwlAdapter;

// Run around a serial-flash command sequence to gain and give back the
// lines; either may be null.
using HwlFlashLinesCallback = HWL_STATUS (*)(HwlAdapter* Adapter);

// One row of the SPI flash part table; a copy lives in the flash record.
struct HwlSpiFlashPart {
  std::uint16_t Id;
  std::uint32_t Size;             // bytes; 0: taken from the identification
  std::uint32_t SmallSectorSize;  // bytes the sector-erase opcode erases
  std::uint32_t BlockSize;        // bytes the block-erase opcode erases
  const char* Name;
  std::uint32_t ProgramMethod;
  std::uint8_t ChipEraseOpcode;
  std::uint8_t SectorEraseOpcode;
  std::uint8_t BlockEraseOpcode;
  std::uint8_t ReadOpcode;
  std::uint8_t ProgramOpcode;
  std::uint16_t WriteEnableOpcodes;  // low byte write enable, high byte status-register enable
  std::uint8_t UnprotectAtIdentification;
};

// The adapter's flash description. Callers receive a copy of the whole
// record, so the order and widths of its fields are part of the API.
struct HwlFlashInfo {
  std::uint16_t FlashId;  // 0x0000, 0x9090, 0x9292, 0xE700 and 0xFFFF: no flash
  std::uint32_t FlashSize;
  std::uint32_t SerialFlashSize;
  std::uint32_t ModuleWord;
  std::uint64_t WindowPhysical;
  HWL_DEVICE_ADDRESS WindowVirtual;  // 0 while the flash is not mapped
  std::uint32_t ModuleWords[3];
  std::uint32_t SpiControlRegister;
  std::uint32_t SpiClockMask;
  std::uint32_t SpiSelectMask;
  std::uint32_t SpiDataRegister;
  std::uint32_t SpiDataOutMask;
  std::uint32_t SpiDataInMask;
  std::uint8_t SpiDataInShift;
  HwlFlashLinesCallback Acquire;
  HwlFlashLinesCallback Release;
  std::uint32_t FlswControlRegister;
  std::uint32_t FlswDataRegister;
  std::uint32_t FlswCountRegister;
  HwlSpiFlashPart Part;
  std::uint8_t SerialIdentified;
  std::uint8_t ReadOwnership;   // held: ownership of any kind but 1
  std::uint8_t WriteOwnership;  // held: ownership of kind 1
  std::uint8_t Reserved;
};
static_assert(sizeof(HwlSpiFlashPart) == 36);
static_assert(sizeof(HwlFlashInfo) == 128);

// Rewrites a flash module from a buffer; the module's operation receives a
// reserved 0 between the module number and the buffer.
[[nodiscard]] HWL_STATUS HwlUpdateFlashModule(HwlAdapter* Adapter, std::uint32_t Module, void* Buffer,
                                              std::uint32_t Length);
