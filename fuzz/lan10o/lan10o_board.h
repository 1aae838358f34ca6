// What the lan10o targets share: the board plugged once for the run with its
// register window, and the sectioned EEPROM image they start from.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "adapters/module4/lan10o_context.h"
#include "adapters/module4/lan10o_flash.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "sim/hardware/device_access.h"
#include "sim/machine.h"

namespace lan10o_fuzz {

constexpr std::uint32_t kWords = 1024;
constexpr std::uint32_t kSection2 = 57;

// Five sections chained from word 0 (section 2 at 57), each signed; the
// caller fills section 2 and then sums it.
inline std::vector<std::uint16_t> ChainedSections() {
  std::vector<std::uint16_t> image(kWords, 0);
  image[0] = 0x0083;
  const std::uint32_t starts[5] = {25, kSection2, 121, 185, 297};
  const std::uint16_t headers[4] = {0x0104, 0x0010, 0x0108, 0x0002};
  for (std::uint32_t k = 0; k < 5; ++k) {
    if (k < 4) image[starts[k] + 1] = headers[k];
    image[starts[k] + 2] = _HwlLan10oEepromSignature(k + 1);
  }
  return image;
}

// Section 2's checksum word made right for its other words.
inline void SumSection2(std::vector<std::uint16_t>& image) {
  std::uint16_t sum = 0;
  for (std::uint32_t i = kSection2; i < kSection2 + 63; ++i) sum = static_cast<std::uint16_t>(sum + image[i]);
  image[kSection2 + 63] = sum;
}

// The board's function 0 on `bus` answering its register window at `window`
// through `access`, decoded and enabled, and opened into `adapter`: the
// part's words must be in place.
inline void PlugAndOpen(fuzz::RunMachine& run, fuzz::PluggedFunction& plugged, std::uint32_t bus, std::uint32_t window,
                        sim::DeviceAccess access, HwlAdapter*& adapter) {
  (*plugged).SetDword(0x08, 0x02000001);
  (*plugged).DeclareBar(0, sim::BarKind::kMemory32, LAN10O_WINDOW_BYTES, false, std::move(access));
  const std::uint32_t key = sim::Pci::Key(bus, 0, 0);
  run.machine.pci().ConfigWrite(key, 0x10, window, 4);
  run.machine.pci().ConfigWrite(key, 0x04, 0x0007, 2);
  fuzz::Check(fuzz::OpenOnBus(bus, 0, adapter) == HWL_SUCCESS, "the adapter did not open");
}

}  // namespace lan10o_fuzz
