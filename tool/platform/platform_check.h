// Platform identification: the chipset, by the device ID of its LPC bridge.
#pragma once

#include <cstdint>

struct PlatformEntry {
  std::uint16_t lpc_device_id;
  const char* chipset_name;
  std::uint32_t generation;
  std::uint32_t product_line;  // not used by the tool
};

constexpr std::uint32_t kPlatformRows = 386;
extern const PlatformEntry kPlatformTable[kPlatformRows];

constexpr std::uint32_t kUnknownGeneration = 0xFFFFFFFFu;
constexpr int kErrUnsupportedPlatform = 48;

// Set once at start-up.
extern std::uint32_t PlatformGeneration;
extern std::uint8_t PlatformClass;

// The configuration address of bus N, device 31, function 0 holding this LPC
// bridge; 0 when no bus does.
std::uint32_t FindLpcDevice(std::uint16_t lpc_device_id);
// 0 for a supported chipset, 48 for one known to be unsupported, 1 when no
// known chipset is present.
[[nodiscard]] int IdentifyPlatform();
// 1 when the platform may be used, 0 when it is known and unsupported.
[[nodiscard]] int CheckPlatform();
// CheckPlatform's answer, running it only when it has not run yet: start-up
// identifies the platform, and the later users of the generation and class
// must not identify it again (an unknown chipset keeps 0xFFFFFFFF).
[[nodiscard]] int CheckPlatformOnce();
// Takes the answer of an identification made elsewhere (tests, fuzzing).
void SetPlatformIdentity(std::uint32_t generation);
// Back to the state before identification: generation unknown, class 255.
void ResetPlatformIdentity();
// The class the generation belongs to.
std::uint8_t PlatformClassOf(std::uint32_t generation);
