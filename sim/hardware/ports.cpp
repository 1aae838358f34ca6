// I/O port space.
#include "sim/hardware/ports.h"

namespace sim {

bool Ports::Add(PortRegion region) { return regions_.Add(std::move(region)); }

bool Ports::Remove(std::uint32_t base) { return regions_.Remove(base); }

const PortRegion* Ports::Find(std::uint32_t port) const { return regions_.Holding(port, 1); }

std::uint32_t Ports::In(std::uint16_t port, int width) {
  std::uint32_t value = static_cast<std::uint32_t>(WidthMask(width));
  const PortRegion* region = regions_.Holding(port, static_cast<std::uint64_t>(width));
  if (region != nullptr && region->read)
    value = static_cast<std::uint32_t>(region->read(port - region->base, width) & WidthMask(width));
  log.push_back({port, value, width, false});
  return value;
}

void Ports::Out(std::uint16_t port, std::uint32_t value, int width) {
  value &= static_cast<std::uint32_t>(WidthMask(width));
  log.push_back({port, value, width, true});
  const PortRegion* region = regions_.Holding(port, static_cast<std::uint64_t>(width));
  if (region != nullptr && region->write) region->write(port - region->base, value, width);
}

}  // namespace sim
