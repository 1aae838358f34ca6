// The PCI Express configuration window of a test machine: what the core's
// extended configuration accesses (and the adapter configuration words read
// through them) need.
#pragma once

#include <cstdint>

#include "sim/machine.h"

namespace test {

// Where the firmware's MCFG table puts the configuration window.
constexpr std::uint32_t kEcamBase = 0xE0000000;

// The root pointer, RSDT and MCFG in low memory, and the window at kEcamBase.
void AddConfigurationWindow(sim::Machine& machine);

}  // namespace test
