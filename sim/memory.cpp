// Physical memory, its page mappings, and mapped-memory access.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "os/mmio.h"
#include "sim/machine.h"

namespace sim {

MemoryRegion& PhysicalMemory::AddRam(std::uint64_t base, std::uint64_t size) {
  MemoryRegion region;
  region.base = base;
  region.size = size;
  region.ram.assign(size, 0);
  regions.push_back(std::move(region));
  return regions.back();
}

std::uint32_t PhysicalMemory::Read(std::uint64_t physical, int width) {
  std::uint32_t value = width == 4 ? 0xFFFFFFFFu : width == 2 ? 0xFFFFu : 0xFFu;
  for (MemoryRegion& region : regions) {
    if (physical < region.base || physical + static_cast<std::uint64_t>(width) > region.base + region.size) continue;
    const std::uint64_t offset = physical - region.base;
    if (region.read) {
      value = region.read(offset, width);
    } else if (!region.ram.empty()) {
      value = 0;
      std::memcpy(&value, &region.ram[offset], static_cast<std::size_t>(width));
    }
    break;
  }
  log.push_back({physical, value, width, false});
  return value;
}

void PhysicalMemory::Write(std::uint64_t physical, std::uint32_t value, int width) {
  log.push_back({physical, value, width, true});
  for (MemoryRegion& region : regions) {
    if (physical < region.base || physical + static_cast<std::uint64_t>(width) > region.base + region.size) continue;
    const std::uint64_t offset = physical - region.base;
    if (region.write) {
      region.write(offset, value, width);
    } else if (!region.ram.empty()) {
      std::memcpy(&region.ram[offset], &value, static_cast<std::size_t>(width));
    }
    return;
  }
}

// A mapping is reserved address space with no access rights: code that
// dereferences it instead of going through the seam faults at once.
std::uintptr_t PhysicalMemory::Map(std::uint64_t physical, std::uint32_t size) {
  void* address = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (address == MAP_FAILED) return 0;
  mappings.push_back({physical, reinterpret_cast<std::uintptr_t>(address), size});
  return reinterpret_cast<std::uintptr_t>(address);
}

bool PhysicalMemory::Unmap(std::uintptr_t address) {
  const auto found = std::find_if(mappings.begin(), mappings.end(), [&](const Mapping& m) { return m.address == address; });
  if (found == mappings.end()) return false;
  ::munmap(reinterpret_cast<void*>(found->address), found->size);
  mappings.erase(found);
  return true;
}

bool PhysicalMemory::Translate(std::uintptr_t address, std::uint64_t* physical) const {
  for (const Mapping& m : mappings) {
    if (address >= m.address && address < m.address + m.size) {
      *physical = m.physical + (address - m.address);
      return true;
    }
  }
  return false;
}

PhysicalMemory::~PhysicalMemory() {
  for (const Mapping& m : mappings) ::munmap(reinterpret_cast<void*>(m.address), m.size);
}

}  // namespace sim

namespace os {
namespace {

std::uint32_t Read(const volatile void* address, int width) {
  auto& memory = sim::Current().memory;
  std::uint64_t physical = 0;
  const bool mapped = memory.Translate(reinterpret_cast<std::uintptr_t>(address), &physical);
  sim::Current().clock.Charge(width == 1 ? "MmioRead8" : width == 2 ? "MmioRead16" : "MmioRead32",
                              mapped ? physical : reinterpret_cast<std::uintptr_t>(address));
  if (!mapped) {
    // Not device memory: ordinary process memory.
    std::uint32_t value = 0;
    std::memcpy(&value, const_cast<const void*>(address), static_cast<std::size_t>(width));
    return value;
  }
  return memory.Read(physical, width);
}

void Write(volatile void* address, std::uint32_t value, int width) {
  auto& memory = sim::Current().memory;
  std::uint64_t physical = 0;
  const bool mapped = memory.Translate(reinterpret_cast<std::uintptr_t>(address), &physical);
  sim::Current().clock.Charge(width == 1 ? "MmioWrite8" : width == 2 ? "MmioWrite16" : "MmioWrite32",
                              mapped ? physical : reinterpret_cast<std::uintptr_t>(address));
  if (!mapped) {
    std::memcpy(const_cast<void*>(address), &value, static_cast<std::size_t>(width));
    return;
  }
  memory.Write(physical, value, width);
}

}  // namespace

std::uint8_t MmioRead8(const volatile void* address) { return static_cast<std::uint8_t>(Read(address, 1)); }
std::uint16_t MmioRead16(const volatile void* address) { return static_cast<std::uint16_t>(Read(address, 2)); }
std::uint32_t MmioRead32(const volatile void* address) { return Read(address, 4); }
void MmioWrite8(volatile void* address, std::uint8_t value) { Write(address, value, 1); }
void MmioWrite16(volatile void* address, std::uint16_t value) { Write(address, value, 2); }
void MmioWrite32(volatile void* address, std::uint32_t value) { Write(address, value, 4); }

}  // namespace os
