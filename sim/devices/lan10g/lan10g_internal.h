// The 10-gigabit controller model's own: the state Lan10g keeps behind its
// pointer, shared by the model's sources. Nothing outside this folder
// includes it (the layering check holds every *_internal.h of a model to
// its folder); tests, fuzz targets and benchmarks reach the model through
// lan10g.h.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/devices/blocks/semaphores.h"
#include "sim/devices/blocks/swfw_sync.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/hardware/pci.h"

namespace sim {

// Its members are made, and go, in this order.
struct Lan10g::State {
  PciFunction* function = nullptr;  // once attached
  std::vector<std::uint32_t> counters;  // the statistics registers, in the file's order
  std::optional<Semaphores> semaphores;  // SMBI and SWESMBI
  std::optional<SwFwSync> swfw_sync;     // 0x10160, guarded by SWESMBI
};

}  // namespace sim
