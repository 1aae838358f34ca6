// Names many of the 10-gigabit tests use: the generations' device IDs, the
// registers and flags they reach, and small helpers, defined once so that
// test sources compiled together agree on them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "shared/lan10g/lan10g_common.h"
#include "support/quilmet_run.h"

namespace lan10g_test {

// The first part of each generation.
inline constexpr std::uint16_t kDorran = 0x5100, kVelnik = 0x5200, kTessal = 0x5400, kOrvik = 0x5600;
// The velnik's backplane, fibre and QSFP+ parts, and its copper one with a tnx PHY.
inline constexpr std::uint16_t kBackplane = 0x5200, kFiber = 0x520A, kQsfp = 0x520F;
inline constexpr std::uint16_t kVelnikCopper = 0x5212;

// InitFlags: the library owns the adapter.
inline constexpr std::uint32_t kOwned = 0x80000000;
inline constexpr std::uint32_t kNvm = LAN10G_INIT_NVM;

inline constexpr std::uint32_t kExtendedControl = 0x0018;
inline constexpr std::uint32_t kDriverLoaded = 1u << 28;  // in the extended control register
inline constexpr std::uint32_t kRxTail0 = 0x1018, kTxTail0 = 0x6018;
inline constexpr std::uint32_t kAutoc = 0x42A0;
inline constexpr std::uint32_t kMacControl = 0x4240;
inline constexpr std::uint32_t kFilterControl = 0x5080;

// The software/firmware semaphore's resource bits.
inline constexpr std::uint16_t kEeprom = LAN10G_SWFW_EEPROM, kPhy0 = LAN10G_SWFW_PHY0, kPhy1 = LAN10G_SWFW_PHY1,
                               kMacCsr = LAN10G_SWFW_MAC_CSR;

// The NVM's word space.
inline constexpr std::uint32_t kWordSpace = 0x10000;

// A register write seen by the simulated controller.
struct Write {
  std::uint32_t offset;
  std::uint32_t value;
  bool operator==(const Write&) const = default;
};
inline void PrintTo(const Write& w, std::ostream* out) { *out << std::hex << w.offset << "=" << w.value; }

inline std::uint32_t Low(std::uint64_t value) { return static_cast<std::uint32_t>(value); }
inline std::uint32_t High(std::uint64_t value) { return static_cast<std::uint32_t>(value >> 32); }

// Whether a line of the trace holds the text.
inline bool Traced(const std::vector<std::string>& trace, const std::string& text) {
  return std::any_of(trace.begin(), trace.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// A file of the sample 10-gigabit machine.
inline std::vector<std::uint8_t> SampleFile(const std::string& name) {
  std::ifstream file(test::TestDataPath("../machines/tengig/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A frame to the broadcast address, which every address filter takes.
inline std::vector<std::uint8_t> Frame(std::uint32_t length, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> frame(length);
  for (std::uint32_t i = 0; i < length; ++i) frame[i] = static_cast<std::uint8_t>(seed + i * 7);
  std::fill_n(frame.begin(), 6, 0xFF);
  return frame;
}

// The percents a flash update reported.
inline std::vector<std::uint8_t> progress_seen;
inline void Progress(std::uint8_t percent) { progress_seen.push_back(percent); }

}  // namespace lan10g_test
