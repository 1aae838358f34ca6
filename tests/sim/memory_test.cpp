// Physical memory, port space, mapped access through the seam, and DMA
// memory reached by physical address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "os/mmio.h"
#include "sim/machine.h"

// The address sanitizer's query, where it is built in.
extern "C" int __asan_address_is_poisoned(void const volatile* address) __attribute__((weak));

namespace {

// A device region that answers each access with its offset and width and
// notes every access it sees.
struct EchoDevice {
  struct Seen {
    std::uint64_t offset;
    std::uint64_t value;
    int width;
    bool write;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;

  sim::MemoryRegion At(std::uint64_t base, std::uint64_t size) {
    sim::MemoryRegion region;
    region.base = base;
    region.size = size;
    region.read = [this](std::uint64_t offset, int width) {
      const std::uint64_t value = 0xA0000000u | offset << 4 | static_cast<std::uint64_t>(width);
      seen.push_back({offset, value, width, false});
      return value;
    };
    region.write = [this](std::uint64_t offset, std::uint64_t value, int width) {
      seen.push_back({offset, value, width, true});
    };
    return region;
  }
};

TEST(PhysicalMemory, RegionsThatOverlapAreRefused) {
  const struct Case {
    const char* name;
    std::uint64_t base, size;
    bool added;
  } kCases[] = {
      {"the same range", 0x10000, 0x2000, false},
      {"inside", 0x10800, 0x100, false},
      {"over the start", 0xF000, 0x1001, false},
      {"over the end", 0x11FFF, 0x10, false},
      {"around it", 0x8000, 0x10000, false},
      {"just below", 0xF000, 0x1000, true},
      {"just above", 0x12000, 0x1000, true},
      {"empty", 0x20000, 0, false},
      {"past the end of the address space", ~std::uint64_t{0} - 0xFFF, 0x2000, false},
      {"the last page", ~std::uint64_t{0} - 0xFFF, 0x1000, true},
  };
  for (const Case& c : kCases) {
    sim::PhysicalMemory memory;
    ASSERT_TRUE(memory.AddRam(0x10000, 0x2000));
    EchoDevice device;
    EXPECT_EQ(memory.Add(device.At(c.base, c.size)), c.added) << c.name;
    EXPECT_EQ(memory.region_count(), c.added ? 2u : 1u) << c.name;
  }
}

TEST(PhysicalMemory, AccessesOfEveryWidthAndBlockCopies) {
  sim::PhysicalMemory memory;
  ASSERT_TRUE(memory.AddRam(0x1000, 0x1000));
  ASSERT_TRUE(memory.AddRam(0x2000, 0x1000));
  memory.Write(0x1FF8, 0x8877665544332211ull, 8);
  EXPECT_EQ(memory.Read(0x1FF8, 8), 0x8877665544332211ull);
  EXPECT_EQ(memory.Read(0x1FFC, 4), 0x88776655u);
  EXPECT_EQ(memory.Read(0x1FFA, 2), 0x4433u);
  EXPECT_EQ(memory.Read(0x1FFF, 1), 0x88u);
  memory.Write(0x1FF9, 0xAB, 1);
  EXPECT_EQ(memory.Read(0x1FF8, 4), 0x4433AB11u);

  // Nothing there, or an access that leaves its region: all ones, writes lost.
  memory.Write(0x5000, 0x1234, 2);
  EXPECT_EQ(memory.Read(0x5000, 2), 0xFFFFu);
  EXPECT_EQ(memory.Read(0x2FFC, 8), ~std::uint64_t{0});

  // A block across two regions and into the hole after them.
  std::vector<std::uint8_t> bytes(0x20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  memory.WriteBlock(0x1FF0, bytes.data(), bytes.size());
  EXPECT_EQ(memory.Read(0x1FF0, 1), 1u);
  EXPECT_EQ(memory.Read(0x2000, 4), 0x14131211u);
  memory.WriteBlock(0x2FF8, bytes.data(), bytes.size());
  std::vector<std::uint8_t> back(0x20);
  memory.ReadBlock(0x2FF8, back.data(), back.size());
  EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.begin() + 8),
            std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8));
  EXPECT_EQ(back[8], 0xFF) << "the hole reads all ones";
  EXPECT_EQ(back[0x1F], 0xFF);
}

// A long run tells from the count alone that nothing wrote the memory it
// keeps: every write that lands in plain memory counts, none that misses.
TEST(PhysicalMemory, WritesThatReachPlainMemoryAreCounted) {
  sim::PhysicalMemory memory;
  ASSERT_TRUE(memory.AddRam(0x1000, 0x1000));
  EchoDevice device;
  ASSERT_TRUE(memory.Add(device.At(0x8000, 0x100)));
  const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint8_t back[8] = {};

  memory.log.logging = false;
  (void)memory.Read(0x1000, 4);
  memory.ReadBlock(0x1000, back, sizeof(back));
  memory.Write(0x5000, 1, 4);  // no region
  memory.Write(0x8000, 1, 4);  // a device's
  memory.WriteBlock(0x8010, bytes, sizeof(bytes));
  EXPECT_EQ(memory.plain_writes, 0u) << "reads and writes that reach no plain memory";

  memory.Write(0x1000, 1, 4);
  EXPECT_EQ(memory.plain_writes, 1u);
  memory.WriteBlock(0x1FFC, bytes, sizeof(bytes));  // half of it past the RAM
  EXPECT_EQ(memory.plain_writes, 2u);
  EXPECT_TRUE(sim::DmaWrite(&memory, 0x1100, bytes, sizeof(bytes)));
  EXPECT_EQ(memory.plain_writes, 3u);
  EXPECT_FALSE(sim::DmaWrite(&memory, 0x8000, bytes, sizeof(bytes)));
  EXPECT_EQ(memory.plain_writes, 3u) << "a DMA write that reaches no plain memory";
}

// The library reaches device memory only through os::Mmio* on a mapping.
TEST(Mmio, AccessesThroughAMappingReachTheRegion) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  EchoDevice device;
  ASSERT_TRUE(machine.memory.Add(device.At(0xFED40000, 0x1000)));
  ASSERT_TRUE(machine.memory.AddRam(0xFED41000, 0x1000));
  const std::uintptr_t page = machine.memory.Map(0xFED40000, 0x2000);
  ASSERT_NE(page, 0u);
  auto at = [page](std::uint32_t offset) { return reinterpret_cast<volatile std::uint8_t*>(page + offset); };

  EXPECT_EQ(os::MmioRead8(at(0x10)), static_cast<std::uint8_t>(0x01));
  EXPECT_EQ(os::MmioRead16(at(0x10)), 0x0102u);
  EXPECT_EQ(os::MmioRead32(at(0x10)), 0xA0000104u);
  EXPECT_EQ(os::MmioRead64(at(0x18)), 0xA0000188ull);
  os::MmioWrite8(at(0x20), 0x5A);
  os::MmioWrite16(at(0x22), 0xBEEF);
  os::MmioWrite32(at(0x24), 0xCAFEF00D);
  os::MmioWrite64(at(0x28), 0x0123456789ABCDEFull);
  const std::vector<EchoDevice::Seen> single = {
      {0x10, 0xA0000101, 1, false}, {0x10, 0xA0000102, 2, false},
      {0x10, 0xA0000104, 4, false}, {0x18, 0xA0000188, 8, false},
      {0x20, 0x5A, 1, true},        {0x22, 0xBEEF, 2, true},
      {0x24, 0xCAFEF00D, 4, true},  {0x28, 0x0123456789ABCDEFull, 8, true},
  };
  EXPECT_EQ(device.seen, single);

  // A block copy reaches a device as a copy loop would: dwords where
  // aligned, bytes at the ragged ends.
  device.seen.clear();
  std::uint8_t in[7] = {1, 2, 3, 4, 5, 6, 7};
  os::MmioWriteBlock(at(0x43), in, sizeof(in));
  const std::vector<EchoDevice::Seen> block = {
      {0x43, 0x01, 1, true}, {0x44, 0x05040302, 4, true}, {0x48, 0x06, 1, true}, {0x49, 0x07, 1, true}};
  EXPECT_EQ(device.seen, block);
  // Plain memory behind the same mapping takes the block whole.
  os::MmioWriteBlock(at(0x1FFC), in, 4);
  std::uint8_t out[4] = {};
  os::MmioReadBlock(out, at(0x1FFC), sizeof(out));
  EXPECT_EQ(std::memcmp(out, in, sizeof(out)), 0);
  EXPECT_EQ(machine.memory.Read(0xFED41FFC, 4), 0x04030201u);
  EXPECT_TRUE(machine.memory.Unmap(page));
}

// A BAR that moves takes its region away and puts another in; a driver
// unmaps and maps again. The next access reaches what is there then, never
// what the last access reached.
TEST(Mmio, AccessesReachTheRegionAndMappingThatAreThereNow) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  EchoDevice first;
  EchoDevice second;
  ASSERT_TRUE(machine.memory.Add(first.At(0xFED40000, 0x1000)));
  const std::uintptr_t page = machine.memory.Map(0xFED40000, 0x1000);
  ASSERT_NE(page, 0u);
  EXPECT_EQ(os::MmioRead32(reinterpret_cast<volatile void*>(page + 0x10)), 0xA0000104u);
  ASSERT_TRUE(machine.memory.Remove(0xFED40000));
  EXPECT_EQ(os::MmioRead32(reinterpret_cast<volatile void*>(page + 0x10)), 0xFFFFFFFFu) << "the region is gone";
  ASSERT_TRUE(machine.memory.Add(second.At(0xFED40000, 0x1000)));
  EXPECT_EQ(machine.memory.Read(0xFED40020, 4), 0xA0000204u);
  EXPECT_EQ(first.seen.size(), 1u);
  EXPECT_EQ(second.seen.size(), 1u);

  ASSERT_TRUE(machine.memory.AddRam(0x10000, 0x1000));
  ASSERT_TRUE(machine.memory.Unmap(page));
  const std::uintptr_t ram = machine.memory.Map(0x10000, 0x1000);
  EXPECT_EQ(ram, page) << "the space given back serves the next mapping of its size";
  const std::uintptr_t device = machine.memory.Map(0xFED40000, 0x1000);
  os::MmioWrite32(reinterpret_cast<volatile void*>(ram + 8), 0x600DF00D);
  EXPECT_EQ(os::MmioRead32(reinterpret_cast<volatile void*>(device + 8)), 0xA0000084u);
  EXPECT_EQ(os::MmioRead32(reinterpret_cast<volatile void*>(ram + 8)), 0x600DF00Du);
  EXPECT_EQ(machine.memory.Read(0x10008, 4), 0x600DF00Du);
  EXPECT_TRUE(machine.memory.Unmap(ram));
  EXPECT_TRUE(machine.memory.Unmap(device));
}

TEST(MmioDeathTest, AnAccessOutsideEveryMappingEndsTheRunNamingTheAddress) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ASSERT_TRUE(machine.memory.AddRam(0x1000, 0x1000));
  const std::uintptr_t page = machine.memory.Map(0x1000, 0x1000);
  // A mapping given back: its space stays reserved for the next, but it maps nothing.
  const std::uintptr_t gone = machine.memory.Map(0x1000, 0x2000);
  ASSERT_TRUE(machine.memory.Unmap(gone));
  std::uint32_t host_word = 0;
  const auto hex = [](std::uintptr_t address) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(address));
    return std::string(text);
  };
  const auto word = reinterpret_cast<std::uintptr_t>(&host_word);
  const struct Case {
    const char* name;
    std::function<void()> access;
    std::string message;
  } kCases[] = {
      {"a read of process memory", [&] { os::MmioRead32(&host_word); },
       "simulated machine: MmioRead32 at " + hex(word) + ": the address is in no mapping"},
      {"a write of process memory", [&] { os::MmioWrite8(&host_word, 1); },
       "MmioWrite8 at " + hex(word) + ": the address is in no mapping"},
      {"a read through a mapping given back", [&] { os::MmioRead32(reinterpret_cast<volatile void*>(gone + 8)); },
       "MmioRead32 at " + hex(gone + 8) + ": the address is in no mapping"},
      {"a read just past a mapping", [&] { os::MmioRead16(reinterpret_cast<volatile void*>(page + 0x1000)); },
       "MmioRead16 at " + hex(page + 0x1000) + ": the address is in no mapping"},
      {"a wide read over the end of a mapping", [&] { os::MmioRead64(reinterpret_cast<volatile void*>(page + 0xFFC)); },
       "MmioRead64 of 8 bytes at " + hex(page + 0xFFC) + ": runs past the end of its mapping at " + hex(page + 0x1000)},
      {"a block over the end of a mapping",
       [&] {
         std::uint8_t buffer[32];
         os::MmioReadBlock(buffer, reinterpret_cast<volatile void*>(page + 0xFF0), sizeof(buffer));
       },
       "MmioReadBlock of 32 bytes at " + hex(page + 0xFF0) + ": runs past the end of its mapping"},
  };
  for (const Case& c : kCases) EXPECT_DEATH(c.access(), c.message) << c.name;
  machine.memory.Unmap(page);
}

TEST(Ports, RegionsAnswerAndUnclaimedPortsReadAllOnes) {
  sim::Machine machine;
  sim::Ports& ports = machine.ports;
  std::vector<std::uint32_t> written;
  sim::PortRegion uart;
  uart.base = 0x3F8;
  uart.size = 8;
  uart.read = [](std::uint64_t offset, int width) { return 0x60u + static_cast<std::uint32_t>(offset * 16 + width); };
  uart.write = [&written](std::uint64_t offset, std::uint64_t value, int width) {
    written.push_back(static_cast<std::uint32_t>(offset << 24 | value << 4 | static_cast<std::uint64_t>(width)));
  };
  ASSERT_TRUE(ports.Add(uart));
  EXPECT_FALSE(ports.Add(uart)) << "claimed already";
  sim::PortRegion config = uart;
  config.base = 0xCFC;
  config.size = 4;
  EXPECT_FALSE(ports.Add(config)) << "the configuration ports belong to the PCI bus";
  config.base = 0xFFFE;
  EXPECT_FALSE(ports.Add(config)) << "past the last port";

  EXPECT_EQ(ports.In(0x3FD, 1), 0x60u + 5 * 16 + 1);
  EXPECT_EQ(ports.In(0x3FC, 4), 0x60u + 4 * 16 + 4);
  ports.Out(0x3F9, 0xAB, 1);
  EXPECT_EQ(written, std::vector<std::uint32_t>{0x01000AB1u});
  EXPECT_EQ(ports.In(0x80, 1), 0xFFu);
  EXPECT_EQ(ports.In(0x80, 2), 0xFFFFu);
  EXPECT_EQ(ports.In(0x3FE, 4), 0xFFFFFFFFu) << "an access that leaves its region";
  ASSERT_EQ(ports.log.size(), 6u);
  EXPECT_EQ(ports.log[2].port, 0x3F9);
  EXPECT_TRUE(ports.log[2].write);
}

// DMA memory: the program uses the host pointer, a device model the
// physical address; the two are the same bytes.
TEST(Dma, BlocksAreOneMemoryByPointerAndByPhysicalAddress) {
  sim::Machine machine;
  sim::DmaPool& dma = machine.dma;
  const auto ring = dma.Allocate(256, 0x10000);
  const auto buffer = dma.Allocate(0x1800);
  ASSERT_TRUE(ring && buffer);
  EXPECT_EQ(ring->physical % 0x10000, 0u);
  EXPECT_GE(ring->physical, std::uint64_t{1} << 32) << "above 4 GiB: an address cut to 32 bits reaches nothing";
  EXPECT_EQ(dma.live(), 2u);

  // The program writes a descriptor; the device reads it by address and
  // writes its status back.
  auto* descriptor = static_cast<std::uint32_t*>(ring->host);
  descriptor[0] = 0x11223344;
  descriptor[1] = 0x55667788;
  EXPECT_EQ(machine.memory.Read(ring->physical, 8), 0x5566778811223344ull);
  machine.memory.Write(ring->physical + 12, 0x1, 1);
  EXPECT_EQ(static_cast<std::uint8_t*>(ring->host)[12], 1);
  const std::uint8_t payload[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  machine.memory.WriteBlock(buffer->physical + 0x17FC, payload, sizeof(payload));
  EXPECT_EQ(std::memcmp(static_cast<std::uint8_t*>(buffer->host) + 0x17FC, payload, 4), 0);
  EXPECT_EQ(dma.PhysicalOf(static_cast<std::uint8_t*>(buffer->host) + 0x10), buffer->physical + 0x10);
  EXPECT_EQ(dma.PhysicalOf(&payload), std::nullopt);
  // Past the end of a block lies no memory: a device that overruns it writes nothing.
  EXPECT_EQ(machine.memory.Read(buffer->physical + 0x1800, 4), 0xFFFFFFFFu);

  EXPECT_TRUE(dma.Free(ring->host));
  EXPECT_FALSE(dma.Free(ring->host)) << "freed already";
  EXPECT_EQ(machine.memory.Read(ring->physical, 4), 0xFFFFFFFFu);
  EXPECT_TRUE(dma.Free(buffer->host));
  EXPECT_EQ(dma.live(), 0u);
}

// Blocks are placed first fit from the window's start, a guard page after
// each: a freed block's place is taken again by what fits there, and what
// does not goes past the last block.
TEST(Dma, FirstFitTakesFreedPlacesAgain) {
  sim::Machine machine;
  sim::DmaPool& dma = machine.dma;
  constexpr std::uint64_t kPage = 0x1000;
  std::vector<sim::DmaBlock> blocks;
  for (int i = 0; i < 6; ++i) blocks.push_back(*dma.Allocate(0x2000));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].physical, dma.window_base + i * 3 * kPage) << i;
  }
  ASSERT_TRUE(dma.Free(blocks[1].host));
  ASSERT_TRUE(dma.Free(blocks[4].host));
  const sim::DmaBlock larger = *dma.Allocate(0x3000);  // fits in neither gap
  EXPECT_EQ(larger.physical, dma.window_base + 18 * kPage);
  const sim::DmaBlock aligned = *dma.Allocate(0x100, 0x4000);  // the first gap's 16 KB boundary
  EXPECT_EQ(aligned.physical, dma.window_base + 4 * kPage);
  const sim::DmaBlock small = *dma.Allocate(0x800);
  EXPECT_EQ(small.physical, blocks[4].physical);
  const sim::DmaBlock again = *dma.Allocate(0x1000);
  EXPECT_EQ(again.physical, dma.window_base + 22 * kPage) << "no page and guard page left in either gap";

  // A host address resolves within its own block only.
  const auto* host = static_cast<const std::uint8_t*>(blocks[2].host);
  EXPECT_EQ(dma.PhysicalOf(host + 0x1FFF), blocks[2].physical + 0x1FFF);
  EXPECT_EQ(dma.PhysicalOf(host + 0x1FFC, 4), blocks[2].physical + 0x1FFC);
  EXPECT_EQ(dma.PhysicalOf(host + 0x1FFD, 4), std::nullopt) << "runs past the block";
  EXPECT_EQ(dma.PhysicalOf(blocks[1].host), std::nullopt) << "freed";
}

// A reset frees and takes again the same blocks: a freed block's host
// memory waits for the next request of its size and alignment, out of
// reach (the sanitizer reports any access) and out of the address maps,
// and comes back zeroed.
TEST(Dma, FreedHostMemoryWaitsPoisonedAndComesBackZeroed) {
  sim::Machine machine;
  sim::DmaPool& dma = machine.dma;
  const sim::DmaBlock first = *dma.Allocate(0x2000, 0x1000);
  std::memset(first.host, 0xA5, 0x2000);
  ASSERT_TRUE(dma.Free(first.host));
  EXPECT_EQ(dma.parked(), 1u);
  EXPECT_EQ(dma.PhysicalOf(first.host), std::nullopt);
  EXPECT_EQ(machine.memory.Read(first.physical, 4), 0xFFFFFFFFu);
  if (__asan_address_is_poisoned != nullptr) {
    EXPECT_TRUE(__asan_address_is_poisoned(first.host));
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<std::uint8_t*>(first.host) + 0x1FFF));
  }

  const sim::DmaBlock other = *dma.Allocate(0x1000);  // another size: fresh memory
  EXPECT_NE(other.host, first.host);
  EXPECT_EQ(dma.parked(), 1u);
  const sim::DmaBlock again = *dma.Allocate(0x2000);
  EXPECT_EQ(again.host, first.host);
  EXPECT_EQ(dma.parked(), 0u);
  const auto* bytes = static_cast<const std::uint8_t*>(again.host);
  EXPECT_TRUE(std::all_of(bytes, bytes + 0x2000, [](std::uint8_t b) { return b == 0; }));
  if (__asan_address_is_poisoned != nullptr) EXPECT_FALSE(__asan_address_is_poisoned(bytes + 0x1FFF));
  EXPECT_EQ(dma.PhysicalOf(bytes + 0x10), again.physical + 0x10);
  machine.memory.Write(again.physical + 8, 0x5A, 1);
  EXPECT_EQ(bytes[8], 0x5A);
  EXPECT_TRUE(dma.Free(again.host));
  EXPECT_TRUE(dma.Free(other.host));
  EXPECT_EQ(dma.live(), 0u);
  EXPECT_EQ(dma.parked(), 2u);
}

TEST(Dma, AllocationsFailWhenTold) {
  const struct Case {
    const char* name;
    std::function<void(sim::DmaPool&)> fault;
    std::size_t size, alignment;
  } kCases[] = {
      {"every request fails", [](sim::DmaPool& d) { d.fail_all = true; }, 64, 0},
      {"more than the limit", [](sim::DmaPool& d) { d.fail_above = 0x20000; }, 0x20001, 0},
      {"the next request", [](sim::DmaPool& d) { d.fail_nth = 1; }, 64, 0},
      {"no room in the window", [](sim::DmaPool& d) { d.window_size = 0x10000; }, 0x10001, 0},
      {"an empty request", [](sim::DmaPool&) {}, 0, 0},
      {"an alignment that is no power of two", [](sim::DmaPool&) {}, 64, 0x3000},
  };
  for (const Case& c : kCases) {
    sim::Machine machine;
    c.fault(machine.dma);
    EXPECT_EQ(machine.dma.Allocate(c.size, c.alignment), std::nullopt) << c.name;
    EXPECT_EQ(machine.dma.refused, 1) << c.name;
    EXPECT_EQ(machine.dma.live(), 0u) << c.name;
    EXPECT_EQ(machine.memory.region_count(), 0u) << c.name;
  }
}

}  // namespace
