// Names many of the 40-gigabit tests use, defined once so that test sources
// compiled together agree on them.
#pragma once

#include <cstdint>
#include <ostream>

#include "hwl.h"

namespace lan40g_test {

// Admin queue opcodes.
inline constexpr std::uint16_t kGetVersion = 0x0001;
inline constexpr std::uint16_t kRequestResource = 0x0008, kReleaseResource = 0x0009;
inline constexpr std::uint16_t kRxQueueCap = 0x0041, kTxQueueCap = 0x0042;
inline constexpr std::uint16_t kSwitchConfig = 0x0200;
inline constexpr std::uint16_t kLinkStatus = 0x0607;
inline constexpr std::uint16_t kUpdateNvm = 0x0703;

// The open flags that bring the NVM and the flash up.
inline constexpr std::uint32_t kNvmAndFlash = HWL_INIT_EEPROM | HWL_INIT_FLASH;

// A register write seen by the simulated controller.
struct Write {
  std::uint32_t offset;
  std::uint32_t value;
  bool operator==(const Write&) const = default;
};
inline void PrintTo(const Write& w, std::ostream* out) {
  *out << std::hex << "{0x" << w.offset << ", 0x" << w.value << "}";
}

}  // namespace lan40g_test
