// The capability words: two availability masks built once per run from the
// engine's feature words, the first status register, PCI reads and the
// remote-management client; the mask test; wireless-card detection.
#pragma once

#include <cstdint>

// 1 once LoadFwFeatureInfo has fetched the first three words.
extern std::uint32_t FwFeatureInfoLoaded;

struct CapabilityWordPair {
  std::uint32_t A;
  std::uint32_t B;
};
// Bits are only ever set.
extern CapabilityWordPair CapabilityWords;
extern std::uint32_t CapabilityWordsBuilt;

// LPC bridges of generation-15 chipsets that some rows tell apart.
constexpr std::uint16_t LPC_ID_GEN15_A = 0x2181;
constexpr std::uint16_t LPC_ID_GEN15_B = LPC_ID_GEN15_A + 1;
constexpr std::uint16_t LPC_ID_GEN15_C = LPC_ID_GEN15_A + 2;

struct WirelessCardEntry {
  std::uint16_t device_id;  // vendor 0x7A1C implied
  char name[64];
  std::uint32_t supported;  // nonzero: the engine firmware supports the card
};
constexpr int kWirelessCardRows = 43;
// The maker's cards, ending with {0, "Unknown", 0}.
extern const WirelessCardEntry WirelessCardTable[kWirelessCardRows];

constexpr int kErrPlatInfoGeneral = 61;  // "Interal Error (Plat info general failure)"
constexpr int kErrEligibility = 112;     // "Internal Error (Failed to check eligility)"

// Loads FeatureEnablement, FwCapabilities, FwVersionInfo and PlatformType
// once per process; a tool error code.
[[nodiscard]] int LoadFwFeatureInfo();
// Builds CapabilityWords once: 0, or 61 when any input failed (the bits of
// the others are still built).
[[nodiscard]] int BuildCapabilityWords();
// `available` is 1 when every must-be-set bit is set and no must-be-clear bit
// is; 112 (output untouched) when a pair asks for one bit both ways.
[[nodiscard]] int MatchCapabilityMasks(std::uint32_t* available, std::uint32_t a_set, std::uint32_t b_set,
                                       std::uint32_t a_clear, std::uint32_t b_clear);
// FWSTS1, cleared first; a tool error code.
[[nodiscard]] int GetFwStatus1(std::uint32_t* fwsts1);
// 1 with the first card of the table present on a bus behind the host
// bridge (its device 0 function 0 address in `location` when given), else 0.
[[nodiscard]] int FindWirelessCard(WirelessCardEntry* entry, std::uint32_t* location);
// 0, or 3 without an output: the flag is 1 for a Kesa card.
[[nodiscard]] int IsKesaWirelessCard(std::uint32_t location, std::uint32_t* kesa);
[[nodiscard]] int DetectKesaWireless(std::uint32_t* kesa);
// 1 when remote management is provisioned and configured; a tool error code.
[[nodiscard]] int IsFarlinkProvisioned(std::uint32_t* provisioned);

// Process start.
void ResetCapabilityWords();
