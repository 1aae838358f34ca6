// The engine's firmware-update client: firmware version, capabilities,
// feature enablement, platform type, state, OEM identity and partitions.
#pragma once

#include <cstdint>

#include "engine/wdx_transport.h"

constexpr std::uint32_t kFwVersionInfoSize = 56;

// Message IDs of the client.
constexpr std::uint32_t kFwuGetVersion = 0x00;
constexpr std::uint32_t kFwuGetState = 0x08;
constexpr std::uint32_t kFwuGetFeatureEnablement = 0x0A;
constexpr std::uint32_t kFwuGetCapabilities = 0x0C;
constexpr std::uint32_t kFwuGetPlatformType = 0x0E;
constexpr std::uint32_t kFwuGetOemId = 0x12;
constexpr std::uint32_t kFwuGetPartitions = 0x1A;
constexpr std::uint32_t kFwuGetSecurityVersion = 0x1E;

struct LanguageEntry {
  std::uint32_t code;
  char name[52];
};
constexpr int kLanguageCount = 28;
extern const LanguageEntry kLanguageTable[kLanguageCount];

// The engine's feature words, fetched once per run.
extern std::uint32_t FwCapabilities;
extern std::uint32_t FeatureEnablement;
extern std::uint32_t PlatformType;
extern std::uint8_t FwVersionInfo[kFwVersionInfoSize];

// Each returns a tool error code (0 on success).
[[nodiscard]] int GetFwVersionInfo();
[[nodiscard]] int GetFwCapabilities();
[[nodiscard]] int GetFeatureEnablement();
[[nodiscard]] int GetPlatformType(std::uint8_t* block);  // 12 bytes
[[nodiscard]] int GetFwStateInfo(std::uint8_t* block);   // 52 bytes
[[nodiscard]] int IsOemIdAvailable(std::uint32_t* available);
[[nodiscard]] int GetWirelessUcodeIds(std::uint32_t* first, std::uint32_t* second);
// 0, 59 when no row has the code, 3 when the output is missing.
[[nodiscard]] int FindLanguage(LanguageEntry* entry, std::uint32_t code);

// Partition tags of the 0x1A reply, four characters read as one word.
constexpr std::uint32_t PartitionTag(const char (&name)[5]) {
  return static_cast<std::uint8_t>(name[0]) | static_cast<std::uint8_t>(name[1]) << 8 |
         static_cast<std::uint8_t>(name[2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[3])) << 24;
}
// The offset of the first partition record with this tag in a 0x1A reply,
// among the records its count names that lie whole inside what arrived; 0
// when there is none.
std::uint32_t FindPartitionRecord(const WdxReply& reply, std::uint32_t tag);

// Process start: the words return to zero.
void ResetFwuClient();
