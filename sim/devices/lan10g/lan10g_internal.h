// The 10-gigabit controller model's own: the state Lan10g keeps behind its
// pointer, shared by the model's sources. Nothing outside this folder
// includes it (the layering check holds every *_internal.h of a model to
// its folder); tests, fuzz targets and benchmarks reach the model through
// lan10g.h.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/devices/lan10g/lan10g.h"
#include "sim/hardware/pci.h"

namespace sim {

struct Lan10g::State {
  PciFunction* function = nullptr;  // once attached
  std::vector<std::uint32_t> counters;  // the statistics registers, in the file's order
};

}  // namespace sim
