// The C runtime's time of day on the virtual clock.
#include "sim/core/wall_clock.h"

#include "os/system.h"
#include "sim/machine.h"

namespace os {

LONGLONG time(LONGLONG* seconds) {
  auto& machine = sim::Current();
  machine.clock.Charge("time");
  const LONGLONG now = sim::kMachineStartTime + static_cast<LONGLONG>(machine.clock.Now() / sim::kSecond);
  if (seconds != nullptr) *seconds = now;
  return now;
}

}  // namespace os
