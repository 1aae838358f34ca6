// The module's tests fit and open one simulated controller at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "lan1g/support/gbe1_controller.h"
#include "shared/lan1g/lan1g_phy_setup.h"

namespace gbe1_test {

using test::DeviceIdOfCode;
using test::LongNvmImage;
using test::NvmImage;
using Gbe1Test = test::Gbe1ControllerTest;

// The open flags the tests use.
inline constexpr std::uint32_t kOpenWithNvm = GBE1_INIT_CLAIMED | GBE1_INIT_NVM;
inline constexpr std::uint32_t kOpenWithTxRx = GBE1_INIT_CLAIMED | GBE1_INIT_TXRX;
inline constexpr std::uint32_t kOpenWithNvmAndTxRx = GBE1_INIT_CLAIMED | GBE1_INIT_NVM | GBE1_INIT_TXRX;

inline constexpr std::uint16_t kKelbin = 0x1010;  // the oldest MAC's only part, a fiber one
inline constexpr std::uint32_t kPhyId = LAN1G_PHY_ID_M88_C20;

// Registers many tests reach.
inline constexpr std::uint32_t kEecd = 0x0010;
inline constexpr std::uint32_t kExtendedControl = 0x0018;
inline constexpr std::uint32_t kReceiveControl = 0x0100;
inline constexpr std::uint32_t kFlop = 0x103C;
inline constexpr std::uint32_t kReceiveChecksum = 0x5000;
inline constexpr std::uint32_t kQueueMode = 0x5818;

// A paged PHY register write.
struct PhyWrite {
  std::uint16_t page;
  std::uint8_t reg;
  std::uint16_t value;
  friend bool operator==(const PhyWrite&, const PhyWrite&) = default;
};
inline std::ostream& operator<<(std::ostream& out, const PhyWrite& w) {
  return out << "{" << w.page << ", " << int{w.reg} << ", 0x" << std::hex << w.value << std::dec << "}";
}

// Whether a line of the trace holds the text.
inline bool Traced(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&text](const std::string& line) { return line.find(text) != std::string::npos; });
}

// A function's address, to compare with a table's entry.
template <typename Function>
std::uintptr_t Address(Function* function) {
  return reinterpret_cast<std::uintptr_t>(function);
}

}  // namespace gbe1_test
