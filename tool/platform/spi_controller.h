// The chipset's SPI flash controller: finding and mapping its register page,
// hardware-sequenced read and read-ID cycles, the read-access checks, and
// flash reads for the report. The tool only reads the flash.
#pragma once

#include <cstdint>

struct SpiPartRecord {
  char name[36];
  std::uint32_t jedec_id;
  std::uint32_t size;
  std::uint32_t erase_block;
  std::uint8_t erase_opcode;
  std::uint8_t write_granularity;
  std::uint8_t flags;
  std::uint32_t capabilities;  // the component's capability register
};

constexpr int kErrPciDevice = 62;
constexpr int kErrProtectedRange = 316;
constexpr int kErrHardwareSequencing = 317;
constexpr int kErrNoHostReadAccess = 318;
constexpr int kErrPastEndOfFlash = 319;
constexpr int kErrSoftwareSequencing = 320;
constexpr int kErrSpiTimeout = 337;
constexpr int kErrNoSpiPart = 338;
constexpr int kErrSpiAccess = 340;
constexpr int kErrSpiCycle = 341;

// Cycle types of RunSpiCycle.
constexpr std::uint32_t kSpiCycleRead = 0;
constexpr std::uint32_t kSpiCycleWrite = 1;
constexpr std::uint32_t kSpiCycleErase = 2;
constexpr std::uint32_t kSpiCycleReadId = 3;

constexpr std::uint32_t kMaxSpiComponents = 2;

// The controller as this run found it: InitFlashAccess fills it and the
// descriptor reads the component table into it.
struct SpiControllerState {
  void* base = nullptr;  // the mapped register page
  bool descriptor_valid = false;
  bool hardware_sequencing = false;
  std::uint32_t component_count = 0;
  SpiPartRecord parts[kMaxSpiComponents] = {};
  std::uint32_t total_flash_size = 0;
};

// The run's one controller; the SPI controller module owns it.
SpiControllerState& SpiController();

[[nodiscard]] int GetSpiBar(void** base);
[[nodiscard]] int InitFlashAccess();
[[nodiscard]] int GetSafMode(std::uint32_t* flag);
[[nodiscard]] int RunSpiCycle(std::uint32_t address, void* buffer, std::uint32_t length, std::uint32_t type);
[[nodiscard]] int DetectSpiPart(std::uint32_t index, SpiPartRecord* record);
[[nodiscard]] int CheckFlashReadAccess(std::uint32_t address, std::uint32_t length);
[[nodiscard]] int ReadFlash(std::uint32_t address, std::uint32_t length, void* buffer);
[[nodiscard]] int ReadFlashChecked(std::uint32_t address, std::uint32_t length, void* buffer);
[[nodiscard]] int ReadGbeVersion(std::uint16_t* word);

// Forgets the controller and the descriptor (process start).
void ResetSpiController();
