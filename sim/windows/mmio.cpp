// Mapped-memory access: what the program reads and writes through its
// mappings reaches physical memory and the devices in it.
#include <cstdint>
#include <cstdio>

#include "os/mmio.h"
#include "sim/core/fault.h"
#include "sim/machine.h"

namespace os {
namespace {

// An access that no mapping holds whole: a DMA block (ordinary memory that
// devices share, which these accesses reach as well as on the real system),
// else the end of the run. On the real system an access outside every
// mapping reads or corrupts whatever lies there; here it ends the run,
// naming the address.
[[gnu::noinline]] std::uint64_t ResolveElsewhere(sim::Machine& machine, const char* call, const volatile void* address,
                                                 std::size_t bytes) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::uint64_t physical = 0;
  std::uintptr_t end = 0;
  char where[160];
  if (!machine.memory.Translate(at, &physical, &end)) {
    const void* plain = const_cast<const void*>(address);
    if (const auto dma = machine.dma.PhysicalOf(plain, bytes)) return *dma;
    if (machine.dma.PhysicalOf(plain)) {
      std::snprintf(where, sizeof(where), "%s of %lu bytes at 0x%08lX: runs past the end of its DMA block", call,
                    static_cast<unsigned long>(bytes), static_cast<unsigned long>(at));
      sim::MachineFault(where);
    }
    std::snprintf(where, sizeof(where), "%s at 0x%08lX: the address is in no mapping", call,
                  static_cast<unsigned long>(at));
    sim::MachineFault(where);
  }
  if (bytes > end - at) {
    std::snprintf(where, sizeof(where), "%s of %lu bytes at 0x%08lX: runs past the end of its mapping at 0x%08lX", call,
                  static_cast<unsigned long>(bytes), static_cast<unsigned long>(at), static_cast<unsigned long>(end));
    sim::MachineFault(where);
  }
  return physical;
}

// The physical address behind `bytes` bytes at a mapped address: a register
// access through the mapping used last is a compare or two, in line.
inline std::uint64_t Resolve(sim::Machine& machine, const char* call, const volatile void* address, std::size_t bytes) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::uint64_t physical = 0;
  std::uintptr_t end = 0;
  if (machine.memory.Translate(at, &physical, &end) && bytes <= end - at) return physical;
  return ResolveElsewhere(machine, call, address, bytes);
}

template <typename Value>
Value Read(const char* call, const volatile void* address) {
  sim::Machine& machine = sim::Current();
  const std::uint64_t physical = Resolve(machine, call, address, sizeof(Value));
  machine.clock.ChargeInLine(call, physical);
  return static_cast<Value>(machine.memory.Read(physical, sizeof(Value)));
}

template <typename Value>
void Write(const char* call, volatile void* address, Value value) {
  sim::Machine& machine = sim::Current();
  const std::uint64_t physical = Resolve(machine, call, address, sizeof(Value));
  machine.clock.ChargeInLine(call, physical);
  machine.memory.Write(physical, value, sizeof(Value));
}

}  // namespace

std::uint8_t MmioRead8(const volatile void* address) { return Read<std::uint8_t>("MmioRead8", address); }
std::uint16_t MmioRead16(const volatile void* address) { return Read<std::uint16_t>("MmioRead16", address); }
std::uint32_t MmioRead32(const volatile void* address) { return Read<std::uint32_t>("MmioRead32", address); }
std::uint64_t MmioRead64(const volatile void* address) { return Read<std::uint64_t>("MmioRead64", address); }
void MmioWrite8(volatile void* address, std::uint8_t value) { Write("MmioWrite8", address, value); }
void MmioWrite16(volatile void* address, std::uint16_t value) { Write("MmioWrite16", address, value); }
void MmioWrite32(volatile void* address, std::uint32_t value) { Write("MmioWrite32", address, value); }
void MmioWrite64(volatile void* address, std::uint64_t value) { Write("MmioWrite64", address, value); }

void MmioReadBlock(void* destination, const volatile void* source, std::size_t bytes) {
  if (bytes == 0) return;
  sim::Machine& machine = sim::Current();
  const std::uint64_t physical = Resolve(machine, "MmioReadBlock", source, bytes);
  machine.clock.ChargeInLine("MmioReadBlock", physical);
  machine.memory.ReadBlock(physical, destination, bytes);
}

void MmioWriteBlock(volatile void* destination, const void* source, std::size_t bytes) {
  if (bytes == 0) return;
  sim::Machine& machine = sim::Current();
  const std::uint64_t physical = Resolve(machine, "MmioWriteBlock", destination, bytes);
  machine.clock.ChargeInLine("MmioWriteBlock", physical);
  machine.memory.WriteBlock(physical, source, bytes);
}

}  // namespace os
