// The flash descriptor (the first 4 KB of the SPI flash) and the controller's
// region and lock-down registers: components and their sizes, the capability
// table, the GbE region and the master access bits.
#pragma once

#include <cstdint>

constexpr int kErrInvalidDescriptor = 328;
constexpr int kErrNoRegion = 329;

constexpr std::uint32_t kMaxCapabilityEntries = 128;
constexpr std::uint32_t kLockdownUnknown = 0xFFFFFFFFu;

struct SpiCapabilityEntry {
  std::uint32_t jedec_id;  // byte 3 cleared
  std::uint32_t capabilities;
};

extern std::uint32_t gCapabilityCount;
extern SpiCapabilityEntry gCapabilityTable[kMaxCapabilityEntries];

[[nodiscard]] int ReadFlashDescriptor();
[[nodiscard]] int GetSpiComponentInfo(std::uint32_t number, std::uint32_t* jedec_id, std::uint32_t* register_value,
                                      std::uint32_t* table_value);
[[nodiscard]] int GetGbeRegion(std::uint32_t* base, std::uint32_t* size);
[[nodiscard]] int ReadHostEngineAccess(std::uint32_t* read, std::uint32_t* write);
[[nodiscard]] int ReadEcAccess(std::uint32_t* read, std::uint32_t* write);
std::uint32_t GetBiosLockdown(void* base);
std::uint32_t GetGbeLockdown(void* base);

void ResetFlashDescriptor();
