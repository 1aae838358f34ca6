#include "sim/description/bar_placement.h"

namespace sim::description {

std::uint64_t BarPlacer::Window::Take(std::uint64_t bytes) {
  const std::uint64_t at = (next + bytes - 1) & ~(bytes - 1);
  if (at < next || at > end) return 0;
  next = at;  // the alignment is spent even when the BAR does not fit
  if (end - at < bytes) return 0;  // none left: unassigned
  next = at + bytes;
  return at;
}

void BarPlacer::Place(std::uint32_t key, const PciFunction& function, const BarLayout& layout) {
  const std::uint64_t slot = layout.slot_bytes != 0 ? slots_.Take(layout.slot_bytes) : 0;
  const std::uint64_t ports = layout.port_bytes != 0 ? ports_.Take(layout.port_bytes) : 0;
  for (std::size_t bar = 0; bar < function.bars.size(); ++bar) {
    const std::uint32_t offset = kPciFirstBar + 4 * static_cast<std::uint32_t>(bar);
    const BarSlotPlace& place = layout.places[bar];
    const bool has_place = slot != 0 && place.room != 0;
    if (!function.bars[bar]) {
      if (layout.fill_unclaimed && has_place) pci_.ConfigWrite(key, offset, static_cast<std::uint32_t>(slot + place.offset), 4);
      continue;
    }
    const Bar& declared = *function.bars[bar];
    if (declared.kind == BarKind::kIo) {
      const std::uint64_t address = ports != 0 && declared.size <= layout.port_bytes ? ports : ports_.Take(declared.size);
      pci_.ConfigWrite(key, offset, static_cast<std::uint32_t>(address), 4);
      continue;
    }
    std::uint64_t address = slot + place.offset;
    if (!has_place || declared.size > place.room || address % declared.size != 0) {
      const bool high = declared.kind == BarKind::kMemory64 && declared.prefetchable;
      address = (high ? window64_ : window32_).Take(declared.size);
    }
    pci_.ConfigWrite(key, offset, static_cast<std::uint32_t>(address), 4);
    if (declared.kind == BarKind::kMemory64) {
      pci_.ConfigWrite(key, offset + 4, static_cast<std::uint32_t>(address >> 32), 4);
      ++bar;  // its upper half
    }
  }
}

}  // namespace sim::description
