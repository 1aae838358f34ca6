// A PCI Express topology and the configuration window that the library's
// PCI tests share.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/machine.h"
#include "support/configuration_window.h"

namespace test {

// Bus 0: a host bridge at 0:0.0; root port 0:1.0 over bus 1 with hot-plug
// slot 5 (power controller and power indicator, hot-plug interrupt enabled,
// Max Payload Size 256 bytes); root port 0:28.0 over bus 2 with hot-plug slot
// 7 that has neither power controller nor indicators and no card sensed;
// 0:22.0 a single-function device that also answers at 0:22.1; 0:31.0,
// 0:31.3 and 0:31.5 a multi-function device with gaps.
// Bus 1: the adapter 1:0.0 and 1:0.1 (multi-function, PCI Express at 0xA0
// with Max Payload Size 512 bytes, MSI at 0x50, MSI-X at 0x70, a 4 KiB
// memory BAR 0 whose register 0x08 reads 0x600DF00D). Bus 2: 2:0.0, PCI
// Express at 0x40.
struct PciTopology {
  static constexpr std::uint32_t kHostBridge = 0x0000;
  static constexpr std::uint32_t kSlotPort = 0x0100;     // 0:1.0
  static constexpr std::uint32_t kAdapter = 0x0001;      // 1:0.0
  static constexpr std::uint32_t kAdapterTwo = 0x2001;   // 1:0.1
  static constexpr std::uint32_t kPlainPort = 0x1C00;    // 0:28.0
  static constexpr std::uint32_t kPlainDevice = 0x0002;  // 2:0.0
  static constexpr std::uint32_t kSingle = 0x1600;       // 0:22.0
  static constexpr std::uint32_t kExpressAt = 0xA0;      // the adapter's PCI Express capability
  static constexpr std::uint32_t kPortExpressAt = 0x40;  // the root ports'

  explicit PciTopology(sim::Machine& machine);
  sim::RegisterFile registers;  // behind the adapter's BAR 0
};

// A location naming only a packed word (bus, device, function).
HWL_DEVICE_LOCATION Location(std::uint32_t packed);
// The packed word of bus, device and function.
constexpr std::uint32_t Packed(std::uint32_t bus, std::uint32_t device, std::uint32_t function) {
  return bus | device << 8 | function << 13;
}
// The places the core tests put their adapters at.
inline constexpr std::uint32_t kAdapterAt3_0_0 = Packed(3, 0, 0), kAdapterAt3_0_2 = Packed(3, 0, 2),
                               kAdapterAt3_0_5 = Packed(3, 0, 5), kAdapterAt4_0_0 = Packed(4, 0, 0),
                               kAdapterAt4_0_1 = Packed(4, 0, 1);
// The machine's key of a packed word.
constexpr std::uint32_t KeyOf(std::uint32_t packed) {
  return (packed & 0xFF) << 8 | ((packed >> 8) & 0x1F) << 3 | ((packed >> 13) & 0x7);
}

}  // namespace test
