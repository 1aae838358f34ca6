// Configuration spaces: read from the text that `lspci -xxxx` prints, written
// as software writes them, their BARs, the two ways to reach them, and the
// interrupts their functions raise.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "os/mmio.h"
#include "sim/core/limits.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/machine.h"

namespace {

TEST(Lspci, ReadsFunctionsAndTheirBytes) {
  sim::Pci pci;
  const std::string text =
      "00:16.0 Communication controller: Engine messaging interface\n"
      "00: 1c 7a 60 a3 06 04 10 00 30 00 80 07 00 00 80 00\n"
      "40: 45 02 00 90 00 00 00 00 06 01 12 30 00 00 00 00\n"
      "\n"
      "0000:03:00.1 Ethernet controller: Gigabit adapter (rev 01)\n"
      "00: 1c 7a 33 12 00 00 00 00 01 00 00 02 00 00 80 00\n"
      "ff0: 00 00 00 00 00 00 00 00 00 00 00 00 de ad be ef\n";
  ASSERT_EQ(pci.LoadLspci(text), "");
  EXPECT_EQ(pci.Read(0, 22, 0, 0), 0xA3607A1Cu);
  EXPECT_EQ(pci.Read(0, 22, 0, 0x40), 0x90000245u);
  EXPECT_EQ(pci.Read(0, 22, 0, 0x48), 0x30120106u);
  EXPECT_EQ(pci.Read(3, 0, 1, 0), 0x12337A1Cu);
  EXPECT_EQ(pci.Read(3, 0, 1, 0xFFC), 0xEFBEADDEu);
  EXPECT_EQ(pci.Read(3, 0, 0, 0), 0xFFFFFFFFu);  // absent
}

TEST(Lspci, RefusesMalformedText) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"00: 1c 7a\n", "line 1: bytes before any function header"},
      {"00:16.0 Engine\n00: 1c 7g\n", "line 2: bad configuration byte '7g'"},
      {"00:16.0 Engine\n00: 1c7a\n", "line 2: bad configuration byte '1c7a'"},
      {"00:16.0 Engine\n00: 1c -1\n", "line 2: bad configuration byte '-1'"},
      {"00:16.0 Engine\n00: +1 7a\n", "line 2: bad configuration byte '+1'"},
      {"00:16.0 Engine\nff8: 00 00 00 00 00 00 00 00 00\n",
       "line 2: offset 0x1000 is past the 4 KiB configuration space"},
      {"00:16.0 Engine\n1000: 00\n", "line 2: offset 0x1000 is past the 4 KiB configuration space"},
      {"00:16.0 Engine\nfffffffff0: 00\n", "line 2: offset 0xFFFFFFFF is past the 4 KiB configuration space"},
      {"00:40.0 Engine\n00: 00\n", "line 1: no such function"},
      {"00:16.8 Engine\n00: 00\n", "line 1: no such function"},
      {"00:16.0x Engine\n00: 00\n", "line 1: not a function header"},
      {"00:16.00 Engine\n00: 00\n", "line 1: not a function header"},
      {"00:16.0:junk\n00: 00\n", "line 1: not a function header"},
      {"00:16 Engine\n00: 00\n", "line 1: not a function header"},
      {"00:16.0 Engine\n00:16.1 Engine\n00: 00\n", "line 1: function 00:16.0 has no configuration bytes"},
      {"00:16.0 Engine\n00: 00\n\n00:16.1 Engine\n", "line 4: function 00:16.1 has no configuration bytes"},
      {"00:16.0 Engine\n00: 00\n00:16.0 Engine\n00: 01\n",
       "line 3: function 00:16.0 is described again (first at line 1)"},
      {"00:16.0 Engine\n00: 00\n0000:00:16.0 Engine\n00: 01\n",
       "line 3: function 00:16.0 is described again (first at line 1)"},
      {"", "no function header"},
      {"\n\n  indented\n", "no function header"},
      {"hello\n", "line 1: neither a function header nor configuration bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sim::Pci pci;
    pci.Add(1, 0, 0, 0x7A1C, 0x1234);
    EXPECT_EQ(pci.LoadLspci(c.text), c.error);
    EXPECT_EQ(pci.functions.size(), 1u) << "a refused text changes nothing";
  }
}

TEST(Lspci, AcceptsWhatLspciPrints) {
  sim::Pci pci;
  // Carriage returns, tabs between bytes, verbose detail lines and a domain.
  ASSERT_EQ(pci.LoadLspci("0000:00:1f.3 Audio device: Controller\r\n"
                          "\tSubsystem: Maker\r\n"
                          "00: 1c\t7a 33 12\r\n"),
            "");
  EXPECT_EQ(pci.Read(0, 31, 3, 0), 0x12337A1Cu);
  // A function already here is not described again.
  EXPECT_EQ(pci.LoadLspci("00:1f.3 Audio\n00: 00\n"), "line 1: function 00:1f.3 is already described");
}

// A dump of every possible function is refused at the bound, early.
TEST(Lspci, FunctionsAreBounded) {
  std::string text;
  for (std::uint32_t key = 0; key < 65536; ++key) {
    text += sim::Pci::Name(key) + " Device\n00: 1c 7a\n";
  }
  sim::Pci pci;
  EXPECT_EQ(pci.LoadLspci(text), "line " + std::to_string(2 * sim::kMaxPciFunctions + 1) + ": more than " +
                                     std::to_string(sim::kMaxPciFunctions) + " functions");
  EXPECT_TRUE(pci.functions.empty());
}

}  // namespace

namespace {

// ---- configuration writes ----------------------------------------------------

TEST(PciConfig, WritesChangeOnlyWhatTheRegistersLet) {
  const struct Case {
    const char* name;
    bool bridge;
    std::uint32_t offset;
    int width;
    std::uint32_t before;  // the dword holding the offset
    std::uint32_t written;
    std::uint32_t after;
  } kCases[] = {
      {"IDs are read-only", false, 0x00, 4, 0x12347A1C, 0xFFFFFFFF, 0x12347A1C},
      {"command: its defined bits only", false, 0x04, 2, 0, 0xFFFF, 0x0547},
      {"status errors clear on a 1 written", false, 0x04, 4, 0x80100000, 0x80000000, 0x00100000},
      {"status errors stay on a 0 written", false, 0x04, 4, 0x80100000, 0, 0x80100000},
      {"header type and BIST are read-only", false, 0x0C, 4, 0x00800000, 0xFFFFFFFF, 0x0080FFFF},
      {"a BAR no device declared reads 0", false, 0x10, 4, 0, 0xFFFFFFFF, 0},
      {"interrupt line by a byte write", false, 0x3C, 1, 0x000001FF, 0x0B, 0x0000010B},
      {"interrupt pin is read-only", false, 0x3D, 1, 0x000001FF, 0x04, 0x000001FF},
      {"device space by a word write", false, 0x42, 2, 0x00001111, 0xBEEF, 0xBEEF1111},
      {"a write across two dwords is ignored", false, 0x42, 4, 0x00001111, 0xFFFFFFFF, 0x00001111},
      {"bridge bus numbers", true, 0x18, 4, 0x00010100, 0x40050400, 0x40050400},
      {"bridge memory window: its low bits are read-only", true, 0x20, 4, 0, 0xFFFFFFFF, 0xFFF0FFF0},
      {"bridge secondary status errors clear", true, 0x1C, 4, 0x80000000, 0xFFFFFFFF, 0x0000F0F0},
  };
  for (const Case& c : kCases) {
    sim::Pci pci;
    sim::PciFunction& f = c.bridge ? pci.AddBridge(0, 28, 0, 0x7A1C, 0x7A38, 1, 1) : pci.Add(0, 3, 0, 0x7A1C, 0x1234);
    const std::uint32_t key = c.bridge ? sim::Pci::Key(0, 28, 0) : sim::Pci::Key(0, 3, 0);
    f.SetDword(c.offset, c.before);
    int hooked = 0;
    f.on_write = [&](sim::PciFunction&, std::uint32_t offset, std::uint32_t value, int width) {
      ++hooked;
      EXPECT_EQ(offset, c.offset);
      EXPECT_EQ(value, c.written);
      EXPECT_EQ(width, c.width);
    };
    pci.ConfigWrite(key, c.offset, c.written, c.width);
    EXPECT_EQ(pci.ConfigRead(key, c.offset & ~3u, 4), c.after) << c.name;
    EXPECT_EQ(hooked, c.offset % 4 + static_cast<std::uint32_t>(c.width) <= 4 ? 1 : 0) << c.name;
  }

  // A model narrows its own registers: here a word of read-only bits, a byte
  // of write-1-to-clear bits and a writable byte.
  sim::Pci pci;
  sim::PciFunction& f = pci.Add(0, 3, 0, 0x7A1C, 0x1234);
  f.SetDword(0x44, 0x00FF0000);
  f.SetMasks(0x44, 4, 0xFF000000, 0x00FF0000);
  pci.ConfigWrite(sim::Pci::Key(0, 3, 0), 0x44, 0xAB0F1234, 4);
  EXPECT_EQ(pci.ConfigRead(sim::Pci::Key(0, 3, 0), 0x44, 4), 0xABF00000u);
  EXPECT_EQ(pci.ConfigRead(sim::Pci::Key(0, 3, 0), 0x47, 1), 0xABu);
  EXPECT_EQ(pci.ConfigRead(sim::Pci::Key(9, 0, 0), 0x00, 2), 0xFFFFu) << "absent";
}

// ---- BARs ----------------------------------------------------------------------

constexpr sim::Register kBarRegisters[] = {
    {.name = "ID", .offset = 0x08, .width = 4, .reset = 0x600DF00D, .read_only = 0xFFFFFFFF},
};

TEST(PciBar, SizedAndMovedByConfigurationWritesDecodesWhereItIsPut) {
  const struct Case {
    const char* name;
    sim::BarKind kind;
    std::uint64_t size;
    bool prefetchable;
    std::uint32_t sized_low, sized_high;  // read back after all ones are written
    std::uint64_t first, moved;
  } kCases[] = {
      {"32-bit memory", sim::BarKind::kMemory32, 0x20000, false, 0xFFFE0000, 0, 0xFE000000, 0xFD100000},
      {"64-bit prefetchable memory", sim::BarKind::kMemory64, 0x4000, true, 0xFFFFC00C, 0xFFFFFFFF, 0x3C0000000ull,
       0xFC004000},
      {"I/O", sim::BarKind::kIo, 0x20, false, 0xFFFFFFE1, 0, 0xE000, 0xD020},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    sim::Pci& pci = machine.pci();
    const std::uint32_t key = sim::Pci::Key(1, 0, 0);
    sim::RegisterFile device(machine.clock, c.size, kBarRegisters);
    pci.Add(1, 0, 0, 0x7A1C, 0x1533).DeclareBar(0, c.kind, c.size, c.prefetchable, device.Access());
    const bool io = c.kind == sim::BarKind::kIo;
    const bool wide = c.kind == sim::BarKind::kMemory64;
    const auto read_id = [&](std::uint64_t address) -> std::uint64_t {
      return io ? machine.ports.In(static_cast<std::uint16_t>(address + 8), 4) : machine.memory.Read(address + 8, 4);
    };
    const auto place = [&](std::uint64_t address) {
      pci.ConfigWrite(key, 0x10, static_cast<std::uint32_t>(address), 4);
      if (wide) pci.ConfigWrite(key, 0x14, static_cast<std::uint32_t>(address >> 32), 4);
    };

    // Sizing: all ones in, the size mask and the type bits out.
    pci.ConfigWrite(key, 0x10, 0xFFFFFFFF, 4);
    if (wide) pci.ConfigWrite(key, 0x14, 0xFFFFFFFF, 4);
    EXPECT_EQ(pci.ConfigRead(key, 0x10, 4), c.sized_low);
    EXPECT_EQ(pci.ConfigRead(key, 0x14, 4), wide ? c.sized_high : 0u);

    place(c.first);
    EXPECT_EQ(read_id(c.first), 0xFFFFFFFFu) << "decoding is off in the command register";
    pci.ConfigWrite(key, 0x04, io ? 0x1 : 0x2, 2);
    EXPECT_EQ(read_id(c.first), 0x600DF00Du);

    place(c.moved);
    EXPECT_EQ(read_id(c.moved), 0x600DF00Du);
    EXPECT_EQ(read_id(c.first), 0xFFFFFFFFu) << "nothing left at the old place";

    pci.ConfigWrite(key, 0x04, 0, 2);
    EXPECT_EQ(read_id(c.moved), 0xFFFFFFFFu);
    ASSERT_EQ(device.log.size(), 2u) << "the device saw only the reads that reached it";
    EXPECT_EQ(device.log[1].offset, 8u);
  }
}

TEST(PciBar, AWindowThatWouldOverlapDecodesNowhere) {
  sim::Machine machine;
  ASSERT_TRUE(machine.memory.AddRam(0xFE000000, 0x1000));
  sim::RegisterFile device(machine.clock, 0x1000, kBarRegisters);
  sim::PciFunction& f = machine.pci().Add(1, 0, 0, 0x7A1C, 0x1533);
  f.DeclareBar(0, sim::BarKind::kMemory32, 0x1000, false, device.Access());
  const std::uint32_t key = sim::Pci::Key(1, 0, 0);
  machine.pci().ConfigWrite(key, 0x10, 0xFE000000, 4);
  machine.pci().ConfigWrite(key, 0x04, 0x2, 2);
  EXPECT_EQ(machine.memory.Read(0xFE000008, 4), 0u) << "the RAM answers, not the device";
  EXPECT_FALSE(f.bars[0]->decoded);
  machine.pci().ConfigWrite(key, 0x10, 0xFE001000, 4);
  EXPECT_EQ(machine.memory.Read(0xFE001008, 4), 0x600DF00Du);
}

// ---- the two configuration mechanisms -------------------------------------------

TEST(PciConfig, PortsAndTheMemoryWindowSeeTheSameSpaces) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  sim::Pci& pci = machine.pci();
  pci.Add(2, 3, 1, 0x7A1C, 0x1234);
  ASSERT_TRUE(pci.MapEcam(0xE0000000, 0, 255));
  const std::uint64_t function = 0xE0000000 + (2u << 20) + (3u << 15) + (1u << 12);
  const std::uint32_t address = 0x80000000u | 2u << 16 | 3u << 11 | 1u << 8;

  // A word written through the ports, read through the window.
  machine.ports.Out(0xCF8, address | 0x40, 4);
  EXPECT_EQ(machine.ports.In(0xCF8, 4), address | 0x40);
  machine.ports.Out(0xCFE, 0xBEEF, 2);
  EXPECT_EQ(machine.memory.Read(function + 0x40, 4), 0xBEEF0000u);
  // A dword written through a mapping of the window, read through the ports.
  const std::uintptr_t page = machine.memory.Map(function, 0x1000);
  os::MmioWrite32(reinterpret_cast<volatile void*>(page + 0x44), 0xCAFEF00D);
  machine.ports.Out(0xCF8, address | 0x44, 4);
  EXPECT_EQ(machine.ports.In(0xCFC, 4), 0xCAFEF00Du);
  EXPECT_EQ(machine.ports.In(0xCFD, 1), 0xF0u);
  EXPECT_EQ(machine.ports.In(0xCFE, 2), 0xCAFEu);
  EXPECT_EQ(os::MmioRead16(reinterpret_cast<volatile void*>(page + 2)), 0x1234u);
  machine.memory.Unmap(page);

  // The extended space is the window's alone; the ports reach 256 bytes.
  machine.memory.Write(function + 0x100, 0x11, 1);
  EXPECT_EQ(pci.ConfigRead(sim::Pci::Key(2, 3, 1), 0x100, 1), 0x11u);
  // Without the enable bit the data port reaches nothing.
  machine.ports.Out(0xCF8, (address | 0x44) & 0x7FFFFFFF, 4);
  machine.ports.Out(0xCFC, 0, 4);
  EXPECT_EQ(machine.ports.In(0xCFC, 4), 0xFFFFFFFFu);
  EXPECT_EQ(pci.ConfigRead(sim::Pci::Key(2, 3, 1), 0x44, 4), 0xCAFEF00Du);
  // An absent function reads all ones both ways.
  machine.ports.Out(0xCF8, 0x80000000u | 7u << 16, 4);
  EXPECT_EQ(machine.ports.In(0xCFC, 4), 0xFFFFFFFFu);
  EXPECT_EQ(machine.memory.Read(0xE0000000 + (7u << 20), 4), 0xFFFFFFFFu);

  // A window over part of the buses starts at its first bus; one over RAM is refused.
  ASSERT_TRUE(pci.MapEcam(0xF0000000, 2, 3));
  EXPECT_EQ(machine.memory.Read(0xF0000000 + (3u << 15) + (1u << 12), 4), 0x12347A1Cu);
  EXPECT_EQ(machine.memory.Read(0xE0000000 + (2u << 20), 4), 0xFFFFFFFFu) << "the old window is gone";
  ASSERT_TRUE(machine.memory.AddRam(0xD0000000, 0x1000));
  EXPECT_FALSE(pci.MapEcam(0xD0000000, 0, 0));
}

// ---- interrupts -------------------------------------------------------------------

TEST(Interrupts, TheLineFollowsTheDeviceUnlessDisabled) {
  sim::Machine machine;
  const std::uint32_t key = sim::Pci::Key(0, 25, 0);
  machine.pci().Add(0, 25, 0, 0x7A1C, 0x1533).config[0x3D] = 1;  // INTA
  sim::Interrupts& interrupts = machine.interrupts;
  using Kind = sim::InterruptRecord::Kind;

  EXPECT_EQ(interrupts.SetLine(key, true), sim::Delivery::kSent);
  EXPECT_EQ(machine.pci().ConfigRead(key, 0x06, 1) & 0x08, 0x08u) << "interrupt status";
  machine.clock.AdvanceTo(500);
  machine.pci().ConfigWrite(key, 0x04, 0x0400, 2);  // interrupt disable
  EXPECT_FALSE(interrupts.LineAsserted(key));
  EXPECT_EQ(machine.pci().ConfigRead(key, 0x06, 1) & 0x08, 0x08u) << "the device still asserts";
  machine.pci().ConfigWrite(key, 0x04, 0, 2);
  EXPECT_EQ(interrupts.SetLine(key, false), sim::Delivery::kSent);
  EXPECT_EQ(machine.pci().ConfigRead(key, 0x06, 1) & 0x08, 0u);
  machine.pci().ConfigWrite(key, 0x04, 0x0400, 2);
  EXPECT_EQ(interrupts.SetLine(key, true), sim::Delivery::kDisabled);

  std::vector<std::pair<Kind, std::uint64_t>> seen;
  for (const auto& r : interrupts.log) {
    EXPECT_EQ(r.function, key);
    EXPECT_EQ(r.vector, 1u);
    seen.emplace_back(r.kind, r.time);
  }
  const std::vector<std::pair<Kind, std::uint64_t>> expected = {
      {Kind::kLineAsserted, 0}, {Kind::kLineDeasserted, 500}, {Kind::kLineAsserted, 500}, {Kind::kLineDeasserted, 500}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(machine.interrupts.SetLine(sim::Pci::Key(9, 0, 0), true), sim::Delivery::kNoFunction);
}

// A function with an MSI capability at 0x50 (64-bit, per-vector masks, four
// messages) and an MSI-X capability at 0x70 whose four-entry table lies in
// BAR 0 at 0x2000.
struct MessageDevice {
  static constexpr std::uint32_t kKey = (4u << 8) | (0u << 3) | 0u;
  static constexpr sim::Register kTable[] = {
      {.name = "ADDR0", .offset = 0x2000, .width = 4},
      {.name = "UADDR0", .offset = 0x2004, .width = 4},
      {.name = "DATA0", .offset = 0x2008, .width = 4},
      {.name = "CTRL0", .offset = 0x200C, .width = 4, .reset = 1},
      {.name = "ADDR1", .offset = 0x2010, .width = 4},
      {.name = "UADDR1", .offset = 0x2014, .width = 4},
      {.name = "DATA1", .offset = 0x2018, .width = 4},
      {.name = "CTRL1", .offset = 0x201C, .width = 4, .reset = 1},
  };
  sim::Machine& machine;
  sim::RegisterFile table{machine.clock, 0x4000, kTable};

  explicit MessageDevice(sim::Machine& m) : machine(m) {
    sim::PciFunction& f = machine.pci().Add(4, 0, 0, 0x7A1C, 0x1533);
    f.config[0x06] = 0x10;  // a capability list
    f.config[0x34] = 0x50;
    f.Set(0x50, 0x01847005, 4);  // MSI, next 0x70; per-vector masks, 64-bit, four messages capable
    f.SetMasks(0x52, 2, 0x0071);  // enable and the enabled count
    f.Set(0x70, 0x00030011, 4);  // MSI-X, last; four entries
    f.SetMasks(0x72, 2, 0xC000);  // enable and function mask
    f.Set(0x74, 0x2000, 4);      // table in BAR 0 at 0x2000
    f.SetMasks(0x74, 4, 0);
    f.DeclareBar(0, sim::BarKind::kMemory32, 0x4000, false, table.Access());
  }
  void Config(std::uint32_t offset, std::uint32_t value, int width) {
    machine.pci().ConfigWrite(kKey, offset, value, width);
  }
};

TEST(Interrupts, MsiMessagesAreObserved) {
  sim::Machine machine;
  MessageDevice device(machine);
  const std::uint32_t key = MessageDevice::kKey;
  sim::Interrupts& interrupts = machine.interrupts;
  EXPECT_EQ(interrupts.Msi(key, 1), sim::Delivery::kDisabled) << "MSI not enabled";

  device.Config(0x54, 0xFEE01000, 4);
  device.Config(0x58, 0x00000001, 4);
  device.Config(0x5C, 0x4060, 2);
  device.Config(0x60, 0x4, 4);         // vector 2 masked
  device.Config(0x52, 0x0021, 2);      // enabled, four messages
  EXPECT_EQ(interrupts.Msi(key, 1), sim::Delivery::kDisabled) << "no bus mastering";
  device.Config(0x04, 0x0004, 2);
  machine.clock.AdvanceTo(7 * sim::kMicrosecond);
  EXPECT_EQ(interrupts.Msi(key, 1), sim::Delivery::kSent);
  EXPECT_EQ(interrupts.Msi(key, 2), sim::Delivery::kMasked);
  EXPECT_EQ(machine.pci().ConfigRead(key, 0x64, 4), 0x4u) << "pending";
  EXPECT_EQ(interrupts.Signal(key, 3), sim::Delivery::kSent) << "MSI is what the device uses";
  ASSERT_EQ(interrupts.log.size(), 2u);
  const sim::InterruptRecord& first = interrupts.log[0];
  EXPECT_EQ(first.kind, sim::InterruptRecord::Kind::kMsi);
  EXPECT_EQ(first.function, key);
  EXPECT_EQ(first.vector, 1u);
  EXPECT_EQ(first.address, 0x1FEE01000ull);
  EXPECT_EQ(first.data, 0x4061u);
  EXPECT_EQ(first.time, 7 * sim::kMicrosecond);
  EXPECT_EQ(interrupts.log[1].data, 0x4063u);
}

TEST(Interrupts, MsiXMessagesComeFromTheTableInTheBar) {
  sim::Machine machine;
  MessageDevice device(machine);
  const std::uint32_t key = MessageDevice::kKey;
  sim::Interrupts& interrupts = machine.interrupts;
  device.Config(0x10, 0xFE100000, 4);
  device.Config(0x04, 0x0006, 2);  // memory decoding, bus mastering
  // Software fills entry 1 and unmasks it through the BAR.
  machine.memory.Write(0xFE102010, 0xFEE02000, 4);
  machine.memory.Write(0xFE102018, 0x0000004A, 4);
  machine.memory.Write(0xFE10201C, 0, 4);
  device.table.log.clear();

  EXPECT_EQ(interrupts.MsiX(key, 1), sim::Delivery::kDisabled) << "MSI-X not enabled";
  device.Config(0x72, 0xC000, 2);  // enabled, function masked
  EXPECT_EQ(interrupts.MsiX(key, 1), sim::Delivery::kMasked);
  device.Config(0x72, 0x8000, 2);
  EXPECT_EQ(interrupts.Signal(key, 1), sim::Delivery::kSent) << "MSI-X before MSI";
  EXPECT_EQ(interrupts.MsiX(key, 0), sim::Delivery::kMasked) << "entry 0 is masked from reset";
  EXPECT_EQ(interrupts.MsiX(key, 4), sim::Delivery::kDisabled) << "past the table";
  ASSERT_EQ(interrupts.log.size(), 1u);
  EXPECT_EQ(interrupts.log[0].kind, sim::InterruptRecord::Kind::kMsiX);
  EXPECT_EQ(interrupts.log[0].vector, 1u);
  EXPECT_EQ(interrupts.log[0].address, 0xFEE02000u);
  EXPECT_EQ(interrupts.log[0].data, 0x4Au);
  EXPECT_TRUE(device.table.log.empty()) << "the machine's look at the table is no access of software's";
}

}  // namespace

namespace {

// ---- capabilities and slots ----------------------------------------------------------

TEST(PciCapabilities, BuildersLinkTheListAndShapeTheExpressRegisters) {
  sim::Pci pci;
  const std::uint32_t key = sim::Pci::Key(0, 28, 0);
  sim::PciFunction& f = pci.AddBridge(0, 28, 0, 0x7A1C, 0x7A38, 1, 1);
  f.AddCapability(0x50, sim::kPciCapabilityMsi, {0x80, 0x00});
  sim::PciExpressSlot slot;
  slot.number = 5;
  slot.attention_indicator = false;
  f.AddPciExpress(0x60, {4, 2, 1, slot});
  f.AddCapability(0xA0, sim::kPciCapabilityMsiX);

  EXPECT_EQ(f.config[sim::kPciStatus] & sim::kPciCapabilityList, sim::kPciCapabilityList);
  EXPECT_EQ(f.config[0x34], 0x50);
  EXPECT_EQ(f.config[0x51], 0x60);
  EXPECT_EQ(f.config[0x61], 0xA0);
  EXPECT_EQ(f.config[0xA1], 0x00);
  EXPECT_EQ(f.FindCapability(sim::kPciCapabilityMsiX), 0xA0u);
  EXPECT_EQ(pci.ConfigRead(key, 0x60, 4), 0x0142A010u) << "version 2, root port, slot implemented";
  EXPECT_EQ(pci.ConfigRead(key, 0x68, 2), 0x0020u) << "Max Payload Size 256 bytes";
  EXPECT_EQ(pci.ConfigRead(key, 0x74, 4), 0x00280052u) << "slot 5, hot-plug, power indicator, power controller";
  EXPECT_EQ(pci.ConfigRead(key, 0x7A, 2), 0x0040u) << "a card is present";

  const struct Case {
    const char* name;
    std::uint32_t offset;
    int width;
    std::uint32_t before, written, after;
  } kCases[] = {
      {"the list links are read-only", 0x50, 2, 0x6005, 0xFFFF, 0x6005},
      {"capabilities are read-only", 0x60, 4, 0x0142A010, 0xFFFFFFFF, 0x0142A010},
      {"device control is writable", 0x68, 2, 0x0020, 0x0040, 0x0040},
      {"device status events clear on a 1", 0x68, 4, 0x000F0020, 0x00050020, 0x000A0020},
      {"link status events clear on a 1", 0x70, 4, 0xC0110000, 0x80000000, 0x40110000},
      {"slot capabilities are read-only", 0x74, 4, 0x00280052, 0, 0x00280052},
      {"slot control: no attention indicator to set", 0x78, 2, 0x0100, 0x03E0, 0x0320},
      {"slot status: presence stays, events clear", 0x7A, 2, 0x0148, 0x0148, 0x0040},
  };
  for (const Case& c : kCases) {
    f.Set(c.offset, c.before, c.width);
    pci.ConfigWrite(key, c.offset, c.written, c.width);
    EXPECT_EQ(pci.ConfigRead(key, c.offset, c.width), c.after) << c.name;
  }
}

// The slot of a root port over buses 2-3: its power controller control bit
// holds the functions there off, and they come back as out of reset.
TEST(PciSlot, PowerControllerPowersTheFunctionsBelowOffAndOn) {
  sim::Machine machine;
  sim::Pci& pci = machine.pci();
  ASSERT_TRUE(pci.MapEcam(0xE0000000, 0, 255));
  const std::uint32_t port = sim::Pci::Key(0, 28, 0);
  const std::uint32_t card = sim::Pci::Key(2, 0, 0);
  const std::uint32_t second = sim::Pci::Key(2, 0, 1);
  const std::uint32_t beyond = sim::Pci::Key(3, 0, 0);
  const std::uint32_t outside = sim::Pci::Key(4, 0, 0);
  pci.AddBridge(0, 28, 0, 0x7A1C, 0x7A38, 2, 3).AddPciExpress(0x40, {4, 2, 0, sim::PciExpressSlot{}});
  sim::RegisterFile device(machine.clock, 0x1000, kBarRegisters);
  sim::PciFunction& adapter = pci.Add(2, 0, 0, 0x7A1C, 0x1533);
  adapter.config[sim::kPciHeaderType] = sim::kPciMultiFunction;
  adapter.DeclareBar(0, sim::BarKind::kMemory32, 0x1000, false, device.Access());
  pci.Add(2, 0, 1, 0x7A1C, 0x1533);
  pci.Add(3, 0, 0, 0x7A1C, 0x1534);
  pci.Add(4, 0, 0, 0x7A1C, 0x1535);

  // Software sets the adapter up.
  pci.ConfigWrite(card, 0x10, 0xFE100000, 4);
  pci.ConfigWrite(card, 0x04, 0x0006, 2);
  pci.ConfigWrite(card, 0x3C, 0x0B, 1);
  EXPECT_EQ(machine.memory.Read(0xFE100008, 4), 0x600DF00Du);

  pci.ConfigWrite(port, 0x58, sim::kPcieSlotPowerOff, 2);
  for (const std::uint32_t key : {card, second, beyond}) {
    EXPECT_EQ(pci.ConfigRead(key, 0, 4), 0xFFFFFFFFu) << sim::Pci::Name(key);
    EXPECT_EQ(pci.Read(key >> 8, (key >> 3) & 0x1F, key & 7, 0), 0xFFFFFFFFu);
  }
  EXPECT_EQ(machine.memory.Read(0xE0200000, 4), 0xFFFFFFFFu) << "through the window too";
  EXPECT_EQ(machine.memory.Read(0xFE100008, 4), 0xFFFFFFFFu) << "the BAR decodes nowhere";
  EXPECT_EQ(pci.ConfigRead(outside, 0, 4), 0x15357A1Cu);
  EXPECT_EQ(pci.ConfigRead(port, 0x5A, 2) & sim::kPcieSlotPresenceDetected, sim::kPcieSlotPresenceDetected);
  pci.ConfigWrite(card, 0x3C, 0x05, 1);  // lost: nobody answers
  EXPECT_EQ(adapter.config[0x3C], 0x0B);

  pci.ConfigWrite(port, 0x58, 0, 2);
  EXPECT_EQ(pci.ConfigRead(card, 0, 4), 0x15337A1Cu);
  EXPECT_EQ(pci.ConfigRead(card, 0x0C, 4), 0x00800000u) << "still multi-function";
  EXPECT_EQ(pci.ConfigRead(card, 0x10, 4), 0u) << "as out of reset";
  EXPECT_EQ(pci.ConfigRead(card, 0x04, 2), 0u);
  EXPECT_EQ(pci.ConfigRead(card, 0x3C, 1), 0u);
  EXPECT_EQ(pci.ConfigRead(beyond, 0, 4), 0x15347A1Cu);
  EXPECT_EQ(machine.memory.Read(0xFE100008, 4), 0xFFFFFFFFu);
  pci.ConfigWrite(card, 0x10, 0xFE100000, 4);  // restored, it decodes again
  pci.ConfigWrite(card, 0x04, 0x0002, 2);
  EXPECT_EQ(machine.memory.Read(0xFE100008, 4), 0x600DF00Du);
}

TEST(PciSlot, WithoutAPowerControllerOrBusNumbersNothingIsPowered) {
  sim::Pci pci;
  sim::PciExpressSlot no_controller;
  no_controller.power_controller = false;
  pci.AddBridge(0, 28, 0, 0x7A1C, 0x7A38, 2, 2).AddPciExpress(0x40, {4, 2, 0, no_controller});
  pci.AddBridge(0, 29, 0, 0x7A1C, 0x7A39, 0, 0).AddPciExpress(0x40, {4, 2, 0, sim::PciExpressSlot{}});
  pci.Add(2, 0, 0, 0x7A1C, 0x1533);
  pci.ConfigWrite(sim::Pci::Key(0, 28, 0), 0x58, sim::kPcieSlotPowerOff, 2);
  EXPECT_EQ(pci.ConfigRead(sim::Pci::Key(0, 28, 0), 0x58, 2) & sim::kPcieSlotPowerOff, 0u) << "the bit is not there";
  pci.ConfigWrite(sim::Pci::Key(0, 29, 0), 0x58, sim::kPcieSlotPowerOff, 2);
  EXPECT_EQ(pci.ConfigRead(sim::Pci::Key(0, 29, 0), 0, 4), 0x7A397A1Cu) << "a bridge never powers itself off";
  EXPECT_EQ(pci.ConfigRead(sim::Pci::Key(2, 0, 0), 0, 4), 0x15337A1Cu);
}

}  // namespace
