// The chipset family's link-side pieces the PCI function shows: the
// platform's largest snoop and no-snoop latencies (config words 0xA8 and
// 0xAA), which the driver caps its latency report with. The latency
// tolerance, OBFF control and threshold registers (0xF8, 0xF0, 0xF4) are
// plain stores; K1 is bit 1 of interconnect register 7, a plain store too.
#include <cstdint>

#include "sim/devices/lan1g/lan1g_internal.h"

namespace sim {

void Lan1g::AttachChipsetLink(PciFunction& function) {
  if (personality != Lan1gPersonality::kChipset) return;
  function.Set(lan1g::kPciMaxSnoopLatency, chipset.platform_latency, 2);
  function.Set(lan1g::kPciMaxNoSnoopLatency, chipset.platform_latency, 2);
}

}  // namespace sim
