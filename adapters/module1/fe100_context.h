// The 100-megabit module's private context and what every file of the module
// shares: the register offsets and commands of the controller's 32-byte CSR,
// the command-block and receive-descriptor formats, the host records of both
// rings, the InitFlags bits and trace categories the module reads.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"
#include "hwl_internal.h"

// ---- InitFlags bits the module reads ---------------------------------------------------------
constexpr std::uint32_t FE100_INIT_PORT_IO = 1u << 1;       // register slots use the I/O BAR
constexpr std::uint32_t FE100_INIT_PCI_COMMAND = 1u << 27;  // enable memory, I/O and bus mastering
constexpr std::uint32_t FE100_INIT_EEPROM_SIZE = 1u << 29;  // measure the EEPROM at open
constexpr std::uint32_t FE100_INIT_FLASH = 1u << 30;        // find and map the flash (implies bit 29)
constexpr std::uint32_t FE100_INIT_RESOURCES = 1u << 31;    // rings and statistics memory at open

// ---- trace categories ------------------------------------------------------------------------
constexpr HWL_DEBUG_MASK FE100_TRACE = 0x800;
constexpr HWL_DEBUG_MASK FE100_TRACE_MAP = 0x800 | 0x1000;  // the configuration byte map

// ---- the CSR ---------------------------------------------------------------------------------
constexpr std::uint32_t FE100_CSR_BYTES = 32;
constexpr std::uint32_t FE100_CSR_STATUS = 0x00;         // bits 6-7: CU status; as a word, bits 2-5: RU status
constexpr std::uint32_t FE100_CSR_EVENTS = 0x01;         // non-zero: an interrupt is pending
constexpr std::uint32_t FE100_CSR_COMMAND = 0x02;        // cleared by the controller on acceptance
constexpr std::uint32_t FE100_CSR_MASK = 0x03;           // bit 0: all interrupts masked
constexpr std::uint32_t FE100_CSR_POINTER = 0x04;        // operand of the next command
constexpr std::uint32_t FE100_CSR_PORT = 0x08;           // 2: selective reset, 0: software reset
constexpr std::uint32_t FE100_CSR_FLASH_CONTROL = 0x0C;  // bit 0: writes enabled, bit 1: writes disabled
constexpr std::uint32_t FE100_CSR_EEPROM_CONTROL = 0x0E;
constexpr std::uint32_t FE100_CSR_MDI_CONTROL = 0x10;
constexpr std::uint32_t FE100_CSR_LINK_EVENT = 0x18;  // bit 31, cleared by writing it back
constexpr std::uint32_t FE100_CSR_GENERAL_CONTROL = 0x1C;
constexpr std::uint32_t FE100_CSR_GENERAL_STATUS = 0x1D;

constexpr std::uint8_t FE100_CU_STATUS_MASK = 0xC0;  // 0: idle
constexpr std::uint16_t FE100_RU_STATUS_MASK = 0x3C;
constexpr std::uint16_t FE100_RU_READY = 16;
constexpr std::uint16_t FE100_RU_NO_RESOURCES = 8;

// Commands written to the command byte.
constexpr std::uint8_t FE100_RU_START = 0x01;
constexpr std::uint8_t FE100_RU_ABORT = 0x04;
constexpr std::uint8_t FE100_RU_LOAD_BASE = 0x06;
constexpr std::uint8_t FE100_CU_START = 0x10;
constexpr std::uint8_t FE100_CU_RESUME = 0x20;
constexpr std::uint8_t FE100_CU_DUMP_ADDRESS = 0x40;
constexpr std::uint8_t FE100_CU_LOAD_BASE = 0x60;
constexpr std::uint8_t FE100_CU_DUMP_RESET = 0x70;

// ---- command blocks and receive frame descriptors (little-endian DMA blocks) -----------------
constexpr std::uint32_t FE100_CB_BYTES = 2048;
constexpr std::uint32_t FE100_RFD_BYTES = 2064;
constexpr std::uint32_t FE100_BLOCK_ALIGNMENT = 4096;
constexpr std::uint32_t FE100_FRAME_AREA_BYTES = 2048;
constexpr std::uint32_t FE100_DEFAULT_CBS = 64;
constexpr std::uint32_t FE100_DEFAULT_RFDS = 256;
constexpr std::uint32_t FE100_STATISTICS_BYTES = 184;

constexpr std::uint16_t FE100_CB_COMPLETE = 0x8000;  // status word
constexpr std::uint16_t FE100_CB_SUSPEND = 0x4000;   // command word
constexpr std::uint16_t FE100_CB_END_OF_LIST = 0x8000;
constexpr std::uint16_t FE100_CB_NOP = 0;
constexpr std::uint16_t FE100_CB_ADDRESS_SETUP = 1;
constexpr std::uint16_t FE100_CB_CONFIGURE = 2;
constexpr std::uint16_t FE100_CB_TRANSMIT = 4;

// A command block as the controller reads it; the module copies it in and out of DMA memory whole.
struct Fe100Cb {
  std::uint16_t status;
  std::uint16_t command;
  std::uint32_t link;
  std::uint32_t tbd_address;  // 0xFFFFFFFF: the frame is inside the CB
  std::uint16_t byte_count;   // bits 0-13 length, bit 15 end of frame
  std::uint8_t threshold;
  std::uint8_t tbd_count;
  std::uint8_t parameters[FE100_CB_BYTES - 16];
};
static_assert(sizeof(Fe100Cb) == FE100_CB_BYTES);

// A receive frame descriptor as the controller writes it.
struct Fe100Rfd {
  std::uint16_t status;
  std::uint16_t command;
  std::uint32_t link;
  std::uint32_t rbd_address;   // 0xFFFFFFFF
  std::uint16_t actual_count;  // bits 0-13 count, bit 14 valid, bit 15 end of frame
  std::uint16_t size;          // 2048
  std::uint8_t data[FE100_FRAME_AREA_BYTES];
};
static_assert(sizeof(Fe100Rfd) == FE100_RFD_BYTES);

// Host record of one CB of the ring (a circle of these).
struct Fe100CbRingEntry {
  std::uint64_t physical;
  HWL_DEVICE_ADDRESS cb;
  std::uint32_t byte_count;  // bytes of the frame queued in the CB; 0 when none
  std::uint8_t loaded[FE100_FRAME_AREA_BYTES];
  std::uint32_t loaded_length;
  Fe100CbRingEntry* next;
  Fe100CbRingEntry* previous;
};

// Host record of one RFD of the ring.
struct Fe100RfdRingEntry {
  std::uint64_t physical;
  HWL_DEVICE_ADDRESS rfd;
  Fe100RfdRingEntry* next;
  Fe100RfdRingEntry* previous;
};

constexpr std::uint32_t FE100_STATISTICS_TOTALS = 23;
constexpr std::uint32_t FE100_MAP_BYTES = 32;

// The module's private context (adapter->ModuleContext), zero-filled at open.
struct Fe100Context {
  std::uint64_t totals[FE100_STATISTICS_TOTALS];  // leading: what GetStatistics copies out
  HWL_DEVICE_ADDRESS statistics;                  // the dump area; 0 while not allocated
  std::uint64_t statistics_physical;
  Fe100RfdRingEntry* rfd_head;
  Fe100RfdRingEntry* rfd_next;
  std::uint32_t rfd_count;
  Fe100CbRingEntry* cb_head;
  Fe100CbRingEntry* cb_clean;
  Fe100CbRingEntry* cb_send;
  std::uint32_t cb_count;
  std::uint16_t pause_time;  // captured by the last configure fill
  std::uint8_t pause_low;    // last value given to the setter
  std::uint8_t pause_high;
  std::uint8_t started;
  std::uint8_t receive_started;
  std::uint8_t command_running;
  std::uint16_t eeprom_words;  // 0 until measured
  std::uint8_t hardware_reset_done;
  std::uint8_t map[FE100_MAP_BYTES];
  std::uint32_t loopback_mode;
  std::uint8_t expansion_rom_enabled;  // flash detection turned the expansion-ROM BAR on
  std::uint32_t expansion_rom_saved;   // its value before
  std::uint32_t flash_part_size;       // the identified part's size (the window is at most 64 KB)
};

inline Fe100Context* Fe100Ctx(HwlAdapter* adapter) { return static_cast<Fe100Context*>(adapter->ModuleContext); }

// Module number 1 in bits 31-16 of the MAC type word.
constexpr std::uint32_t FE100_MAC_TYPE_BASE = 0x10000;
constexpr std::uint32_t FE100_MAC_TYPE_LATER = 0x10011;
constexpr std::uint32_t FE100_MAC_TYPE_THRESHOLD = 0x10008;
