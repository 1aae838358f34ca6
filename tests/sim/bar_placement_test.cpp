// Where firmware leaves the adapters' BARs: a kind's slot layout, windows by
// type for the rest, 64-bit prefetchable BARs above 4 GiB with both halves
// written, and no two windows overlapping.
#include "sim/description/bar_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "sim/machine.h"

namespace {

using sim::BarKind;
using sim::BarLayout;
using sim::BarSlotPlace;
using sim::description::BarPlacer;

struct Declared {
  int index;
  BarKind kind;
  std::uint64_t size;
  bool prefetchable = false;
};

// Each BAR answers a read with its function, its index and the offset's
// low bits, so a read shows which window it reached.
std::uint64_t Tag(std::uint32_t device, int index, std::uint64_t offset) {
  return std::uint64_t{device} << 24 | static_cast<std::uint64_t>(index) << 20 | (offset & 0xFFFFF);
}

sim::PciFunction& Fit(sim::Machine& machine, std::uint32_t device, std::initializer_list<Declared> bars) {
  sim::PciFunction& function = machine.pci().Add(1, device, 0, 0x7A1C, 0x10FB);
  for (const Declared& d : bars) {
    sim::DeviceAccess access;
    access.read = [device, index = d.index](std::uint64_t offset, int) { return Tag(device, index, offset); };
    access.write = [](std::uint64_t, std::uint64_t, int) {};
    function.DeclareBar(d.index, d.kind, d.size, d.prefetchable, access);
  }
  return function;
}

std::uint32_t Key(std::uint32_t device) { return sim::Pci::Key(1, device, 0); }

// What the BAR registers say, both halves of a 64-bit one.
std::uint64_t Address(sim::Machine& machine, std::uint32_t device, int index) {
  const std::uint32_t offset = 0x10 + 4 * static_cast<std::uint32_t>(index);
  const std::uint32_t low = machine.pci().ConfigRead(Key(device), offset, 4);
  std::uint64_t address = low & ((low & 1) != 0 ? ~0x3u : ~0xFu);
  if ((low & 0x7) == 0x4) address |= std::uint64_t{machine.pci().ConfigRead(Key(device), offset + 4, 4)} << 32;
  return address;
}

void Place(sim::Machine& machine, BarPlacer& placer, std::uint32_t device, const BarLayout& layout = {}) {
  placer.Place(Key(device), *machine.pci().Find(Key(device)), layout);
  machine.pci().ConfigWrite(Key(device), 0x04, 0x0007, 2);
}

TEST(BarPlacement, A64BitPrefetchableBarGoesAbove4GiBWithItsUpperHalfAndDecodes) {
  sim::Machine machine;
  BarPlacer placer(machine.pci());
  const sim::PciFunction& function = Fit(machine, 0, {{0, BarKind::kMemory64, 64 << 20, true},
                                                      {2, BarKind::kMemory32, 1 << 20},
                                                      {3, BarKind::kMemory64, 0x4000, false},
                                                      {5, BarKind::kIo, 0x20}});
  Place(machine, placer, 0);

  const std::uint64_t wide = Address(machine, 0, 0);
  EXPECT_EQ(wide, BarPlacer::kWindow64);
  EXPECT_NE(machine.pci().ConfigRead(Key(0), 0x14, 4), 0u) << "the upper half is written";
  EXPECT_EQ(machine.pci().ConfigRead(Key(0), 0x10, 4) & 0xF, 0xCu) << "64-bit prefetchable, as declared";
  EXPECT_EQ(function.bars[0]->decoded, wide);
  EXPECT_EQ(machine.memory.Read(wide + (64 << 20) - 4, 4), Tag(0, 0, (64 << 20) - 4));

  // Below 4 GiB: the 32-bit BAR and the 64-bit one that is not prefetchable.
  EXPECT_EQ(Address(machine, 0, 2), BarPlacer::kWindow32);
  EXPECT_EQ(Address(machine, 0, 3), BarPlacer::kWindow32 + (1 << 20));
  EXPECT_EQ(machine.pci().ConfigRead(Key(0), 0x20, 4), 0u) << "BAR 3's upper half";
  EXPECT_EQ(machine.memory.Read(BarPlacer::kWindow32 + (1 << 20) + 8, 4), Tag(0, 3, 8));
  EXPECT_EQ(Address(machine, 0, 5), BarPlacer::kPorts);
  EXPECT_EQ(machine.ports.In(BarPlacer::kPorts + 4, 4), Tag(0, 5, 4));
}

TEST(BarPlacement, AdaptersOfLargeBarsTakeWindowsOfTheirOwn) {
  sim::Machine machine;
  BarPlacer placer(machine.pci());
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  Fit(machine, 0, {{0, BarKind::kMemory64, kGiB / 2, true}, {2, BarKind::kMemory32, 128 << 20}});
  Fit(machine, 1, {{0, BarKind::kMemory64, 4 * kGiB, true}, {2, BarKind::kMemory32, 128 << 20}});
  Fit(machine, 2, {{0, BarKind::kMemory32, kGiB}});  // no aligned gigabyte is left below the window's end
  for (std::uint32_t device = 0; device < 3; ++device) Place(machine, placer, device);

  // The second's 4 GiB BAR starts at the next 4 GiB boundary after the
  // first's half gigabyte.
  EXPECT_EQ(Address(machine, 0, 0), BarPlacer::kWindow64);
  EXPECT_EQ(Address(machine, 1, 0), BarPlacer::kWindow64 + 4 * kGiB);
  EXPECT_EQ(Address(machine, 0, 2), BarPlacer::kWindow32);
  EXPECT_EQ(Address(machine, 1, 2), BarPlacer::kWindow32 + (128 << 20));
  for (std::uint32_t device = 0; device < 2; ++device) {
    for (int index : {0, 2}) {
      SCOPED_TRACE(testing::Message() << device << " BAR " << index);
      const sim::Bar& bar = *machine.pci().Find(Key(device))->bars[static_cast<std::size_t>(index)];
      ASSERT_EQ(bar.decoded, Address(machine, device, index));
      EXPECT_EQ(machine.memory.Read(*bar.decoded, 4), Tag(device, index, 0));
      EXPECT_EQ(machine.memory.Read(*bar.decoded + bar.size - 4, 4), Tag(device, index, bar.size - 4));
    }
  }
  EXPECT_EQ(Address(machine, 2, 0), 0u) << "no room: unassigned";
  EXPECT_FALSE(machine.pci().Find(Key(2))->bars[0]->decoded.has_value());
}

TEST(BarPlacement, AKindsSlotHoldsTheBarsItHasPlacesFor) {
  constexpr BarLayout kSlotted = {
      .slot_bytes = 0x100000,
      .places = {BarSlotPlace{.offset = 0, .room = 0x80000}, BarSlotPlace{.offset = 0x80000, .room = 0x40000}},
      .fill_unclaimed = true,
      .port_bytes = 0x40,
  };
  sim::Machine machine;
  BarPlacer placer(machine.pci());
  Fit(machine, 0, {{0, BarKind::kMemory32, 0x20000}, {2, BarKind::kIo, 0x20}});
  Fit(machine, 1, {{0, BarKind::kMemory32, 0x20000}});  // a kind without slots
  Fit(machine, 2, {{0, BarKind::kMemory32, 0x20000}, {1, BarKind::kMemory32, 0x100000}, {2, BarKind::kIo, 0x20}});
  Place(machine, placer, 0, kSlotted);
  Place(machine, placer, 1);
  Place(machine, placer, 2, kSlotted);

  EXPECT_EQ(Address(machine, 0, 0), BarPlacer::kSlots);
  EXPECT_EQ(Address(machine, 0, 2), BarPlacer::kPorts);
  EXPECT_EQ(Address(machine, 1, 0), BarPlacer::kWindow32);
  EXPECT_EQ(Address(machine, 2, 0), BarPlacer::kSlots + 0x100000) << "the next slot";
  EXPECT_EQ(Address(machine, 2, 1), BarPlacer::kWindow32 + 0x100000) << "too large for its place";
  EXPECT_EQ(Address(machine, 2, 2), BarPlacer::kPorts + 0x40);
  EXPECT_EQ(machine.memory.Read(BarPlacer::kSlots + 0x100000 + 0x10, 4), Tag(2, 0, 0x10));
}

}  // namespace
