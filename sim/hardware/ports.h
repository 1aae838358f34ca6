// The machine's I/O port space: 64 Ki ports, claimed by device regions.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/core/event_log.h"
#include "sim/core/range_map.h"
#include "sim/hardware/device_access.h"

namespace sim {

// A range of ports a device answers.
struct PortRegion : DeviceAccess {
  std::uint32_t base = 0;
  std::uint32_t size = 0;
};

class Ports {
 public:
  struct Access {
    std::uint16_t port;
    std::uint32_t value;
    int width;
    bool write;
  };
  EventLog<Access> log;  // `log.logging` off: it stays as it is (long runs)

  // False, adding nothing, for an empty range, one past port 0xFFFF, or one
  // that overlaps a range already claimed.
  bool Add(PortRegion region);
  bool Remove(std::uint32_t base);
  const PortRegion* Find(std::uint32_t port) const;

  // Accesses of 1, 2 or 4 bytes. Ports no region claims whole read all ones
  // and ignore writes.
  std::uint32_t In(std::uint16_t port, int width);
  void Out(std::uint16_t port, std::uint32_t value, int width);

 private:
  RangeMap<PortRegion> regions_{0xFFFF};
};

}  // namespace sim
