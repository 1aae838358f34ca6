// Physical memory: regions of device callbacks, RAM or host memory, and the
// mappings the program reaches them through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/core/event_log.h"
#include "sim/core/range_map.h"
#include "sim/hardware/device_access.h"

namespace sim {

// A range of physical addresses: device callbacks, the machine's own RAM, or
// host memory it stands for (DMA blocks).
struct MemoryRegion : DeviceAccess {
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  std::vector<std::uint8_t> ram;  // plain memory when there are no callbacks
  std::uint8_t* host = nullptr;   // host memory, when there is neither
};

struct Mapping {
  std::uint64_t physical = 0;  // page-aligned
  std::uintptr_t address = 0;  // reserved address space, no access rights
  std::uint32_t size = 0;
};

class PhysicalMemory {
 public:
  PhysicalMemory() = default;
  PhysicalMemory(const PhysicalMemory&) = delete;
  PhysicalMemory& operator=(const PhysicalMemory&) = delete;
  ~PhysicalMemory();

  std::vector<Mapping> mappings;  // the ledger of live mappings
  struct Access {
    std::uint64_t physical;
    std::uint64_t value;  // 0 for a block copy
    std::uint32_t width;  // bytes; a block copy of plain memory is one entry
    bool write;
  };
  EventLog<Access> log;  // `log.logging` off: it stays as it is (long runs)
  // Writes and block writes that reached plain memory (RAM or host memory),
  // counted whether logged or not: a long run learns cheaply that nothing
  // wrote memory it keeps.
  std::uint64_t plain_writes = 0;

  // False, adding nothing, for an empty region, one past the end of the
  // address space, or one that overlaps a region already there.
  bool Add(MemoryRegion region);
  bool AddRam(std::uint64_t base, std::uint64_t size);
  bool Remove(std::uint64_t base);
  // The region that holds the address, or null.
  const MemoryRegion* Find(std::uint64_t physical) const;
  std::vector<std::uint64_t> Overlapping(std::uint64_t base, std::uint64_t size) const {
    return regions_.Overlapping(base, size);
  }
  std::size_t region_count() const { return regions_.size(); }

  // Accesses of 1, 2, 4 or 8 bytes. Addresses no region holds whole read
  // all ones and ignore writes.
  // A register access of a device reached last, on a machine that keeps no
  // log, goes straight to the device's callback, in line.
  std::uint64_t Read(std::uint64_t physical, int width) {
    if (MemoryRegion* last = DeviceHolding(physical, width))
      return last->read(physical - last->base, width) & WidthMask(width);
    return ReadElsewhere(physical, width);
  }
  void Write(std::uint64_t physical, std::uint64_t value, int width) {
    value &= WidthMask(width);
    if (MemoryRegion* last = DeviceHolding(physical, width); last != nullptr && last->write) {
      return last->write(physical - last->base, value, width);
    }
    WriteElsewhere(physical, value, width);
  }
  // Block copies: plain memory at once, device regions in dwords where
  // aligned and bytes elsewhere.
  void ReadBlock(std::uint64_t physical, void* destination, std::size_t bytes);
  void WriteBlock(std::uint64_t physical, const void* source, std::size_t bytes);

  // A device's DMA: the host bytes of the plain memory (RAM or a DMA block)
  // that holds all of [physical, physical + bytes), or null when no one
  // region of plain memory does. No log: models move frames through it.
  std::uint8_t* PlainBytes(std::uint64_t physical, std::size_t bytes);

  // A mapping is reserved address space with no access rights. An unmapped
  // one's space stays reserved for the next mapping of its size, as a
  // program that maps and unmaps a window at every step would otherwise
  // reserve and give back address space each time; it is no mapping, so an
  // access through a stale address still faults.
  std::uintptr_t Map(std::uint64_t physical, std::uint32_t size);
  bool Unmap(std::uintptr_t address);
  // The physical address behind a mapped address, or false; where the
  // mapping ends (one past its last address) in `end` when asked.
  // A driver goes on through the mapping it used last: that one is tried in line.
  bool Translate(std::uintptr_t address, std::uint64_t* physical, std::uintptr_t* end = nullptr) const {
    if (last_mapping_ < mappings.size()) {
      const Mapping& m = mappings[last_mapping_];
      if (address >= m.address && address - m.address < m.size) {
        *physical = m.physical + (address - m.address);
        if (end != nullptr) *end = m.address + m.size;
        return true;
      }
    }
    return TranslateBySearch(address, physical, end);
  }

 private:
  struct Reserved {
    std::uintptr_t address;
    std::size_t bytes;  // whole pages
  };
  std::vector<Reserved> spare_;  // unmapped, still reserved; the latest last

  bool TranslateBySearch(std::uintptr_t address, std::uint64_t* physical, std::uintptr_t* end) const;
  // The device region reached last when it holds the access whole, has a
  // read callback, and no log is kept; else null.
  MemoryRegion* DeviceHolding(std::uint64_t physical, int width) const {
    MemoryRegion* last = last_region_;
    if (last == nullptr || !last->read || log.logging) return nullptr;
    const std::uint64_t offset = physical - last->base;
    return offset < last->size && static_cast<std::uint64_t>(width) <= last->size - offset ? last : nullptr;
  }
  std::uint64_t ReadElsewhere(std::uint64_t physical, int width);
  void WriteElsewhere(std::uint64_t physical, std::uint64_t value, int width);
  template <typename Copy>
  void Blocks(std::uint64_t physical, std::size_t bytes, Copy copy);
  // The region that holds an access whole, trying the one the last access
  // reached first: a driver talks to one device for a while.
  MemoryRegion* Holding(std::uint64_t physical, int width);
  RangeMap<MemoryRegion> regions_{~std::uint64_t{0}};
  MemoryRegion* last_region_ = nullptr;  // forgotten when a region goes
  mutable std::size_t last_mapping_ = 0;  // the mapping the last translation found
};

// A device's DMA copy through the plain memory of `memory` (null: none
// attached): false where no one region of plain memory holds the whole
// range, a read then giving zeros.
bool DmaRead(PhysicalMemory* memory, std::uint64_t physical, void* destination, std::size_t bytes);
bool DmaWrite(PhysicalMemory* memory, std::uint64_t physical, const void* source, std::size_t bytes);

}  // namespace sim
