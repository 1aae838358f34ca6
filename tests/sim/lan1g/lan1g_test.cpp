// The gigabit controller model: its two register layouts, the bus side,
// and each engine behind the registers, driven as software drives them
// (register reads and writes, bit by bit on the EEPROM lines).
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "sim/devices/lan1g/lan1g_vf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/machine.h"
#include "support/lan1g_device.h"
#include "support/quilmet_run.h"

namespace {

using sim::Lan1g;
using sim::Lan1gPersonality;
using sim::SerialEepromOutcome;

using lan1g_sim_test::Device;

std::vector<std::uint16_t> Image(std::size_t words) {
  std::vector<std::uint16_t> image(words);
  for (std::size_t i = 0; i < words; ++i) image[i] = static_cast<std::uint16_t>(0x1100 + i * 0x0101);
  return image;
}

// Software's side of the EEPROM lines: one held value, every change
// written; `select` is the level that selects the part.
struct Lines {
  Device& d;
  bool select_high;
  std::uint32_t value = 0;

  void Put(std::uint32_t v) {
    value = v;
    d.Write(sim::lan1g::kEepromControl, v);
  }
  bool Request(int max_reads = 10) {
    Put(value | sim::lan1g::kEeRequest);
    for (int i = 0; i < max_reads; ++i) {
      if ((d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeGrant) != 0) return true;
    }
    return false;
  }
  void Select() {
    Put(select_high ? (value | sim::lan1g::kEeSelect) & ~sim::lan1g::kEeClock
                    : value & ~(sim::lan1g::kEeSelect | sim::lan1g::kEeClock));
  }
  void Deselect() {
    Put(select_high ? value & ~(sim::lan1g::kEeSelect | sim::lan1g::kEeClock)
                    : (value | sim::lan1g::kEeSelect) & ~sim::lan1g::kEeClock);
  }
  void Out(std::uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      Put(((bits >> i) & 1) != 0 ? value | sim::lan1g::kEeDataIn : value & ~sim::lan1g::kEeDataIn);
      Put(value | sim::lan1g::kEeClock);
      Put(value & ~sim::lan1g::kEeClock);
    }
    Put(value & ~sim::lan1g::kEeDataIn);
  }
  std::uint32_t In(int count) {
    std::uint32_t bits = 0;
    for (int i = 0; i < count; ++i) {
      Put(value | sim::lan1g::kEeClock);
      bits = bits << 1 | ((d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeDataOut) != 0 ? 1 : 0);
      Put(value & ~sim::lan1g::kEeClock);
    }
    return bits;
  }
  // Reads of the control register until data-out is set, at most `limit`.
  std::optional<int> PollDataOut(int limit) {
    for (int i = 1; i <= limit; ++i) {
      if ((d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeDataOut) != 0) return i;
    }
    return std::nullopt;
  }
};

// ---- layout and bus ---------------------------------------------------------------

TEST(Lan1gLayout, TheOldestMacKeepsItsTablesAtTheOlderOffsets) {
  const struct Case {
    std::uint32_t later;
    std::uint32_t kelbin;
  } kCases[] = {
      {0x2804, 0x114},                       // a ring register
      {0x2168, 0x160},                       // receive threshold high
      {sim::lan1g::kMulticastTable, 0x200},  // table bases and elements
      {sim::lan1g::kMulticastTable + 0x1FC, 0x3FC},
      {sim::lan1g::kReceiveAddress + 24, 0x58},  // entry 3, low and high
      {sim::lan1g::kReceiveAddress + 28, 0x5C},
      {sim::lan1g::kVlanTable + 4, 0x604},
      {0x2824, 0x2824},  // not moved
      {sim::lan1g::kControl, sim::lan1g::kControl},
  };
  Device kelbin(Lan1gPersonality::kKelbin);
  Device later(Lan1gPersonality::kGeneric);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.later);
    EXPECT_EQ(kelbin.nic.At(c.later), c.kelbin);
    EXPECT_EQ(later.nic.At(c.later), c.later);
  }
  kelbin.Write(0x58, 0x44332211);
  EXPECT_EQ(kelbin.Read(0x58), 0x44332211u);
  later.Write(0x58, 0x44332211);
  EXPECT_EQ(later.Read(0x58), 0u) << "no register there on a later controller";
  later.Write(sim::lan1g::kReceiveAddressHigh, 0x80006655);
  EXPECT_EQ(later.Read(sim::lan1g::kReceiveAddressHigh), 0x80006655u) << "entry 16";

  for (std::uint32_t offset : {sim::lan1g::kEepromRead, sim::lan1g::kHostRam, sim::lan1g::kHostControl,
                               sim::lan1g::kSemaphore, sim::lan1g::kExtConfigControl, sim::lan1g::kPcsLinkStatus}) {
    EXPECT_FALSE(kelbin.nic.Has(offset)) << offset;
    EXPECT_TRUE(later.nic.Has(offset)) << offset;
  }
}

TEST(Lan1gBus, ConfigurationWordsAndBothWindows) {
  sim::Machine machine;
  Lan1g nic(machine.clock, Lan1gPersonality::kGeneric);
  nic.bus.pci_x = true;
  nic.bus.multi_function = true;
  nic.bus.pci_x_speed = 2;
  nic.bus.lan_function = 1;
  sim::PciFunction& f = machine.pci().Add(2, 0, 0, 0x7A1C, 0x1001);
  nic.Attach(f, 2);
  nic.Apply();
  sim::Pci& pci = machine.pci();
  const std::uint32_t key = sim::Pci::Key(2, 0, 0);
  EXPECT_EQ(pci.ConfigRead(key, 0x08, 2), 0x0002u) << "revision";
  EXPECT_EQ(pci.ConfigRead(key, 0x0E, 1), 0x80u) << "header type";
  EXPECT_EQ(pci.ConfigRead(key, 0xE4, 1), sim::kPciCapabilityPciX);
  EXPECT_EQ(pci.ConfigRead(key, 0xE6, 2), 0x0008u) << "PCI-X command";
  EXPECT_EQ(pci.ConfigRead(key, 0xEA, 2), 0x0040u) << "PCI-X status, high word";
  pci.ConfigWrite(key, 0xEA, 0, 2);
  EXPECT_EQ(pci.ConfigRead(key, 0xEA, 2), 0x0040u) << "read-only";
  pci.ConfigWrite(key, 0xE6, 0x0004, 2);
  EXPECT_EQ(pci.ConfigRead(key, 0xE6, 2), 0x0004u);
  pci.ConfigWrite(key, 0x04, 0x0017, 2);
  EXPECT_EQ(pci.ConfigRead(key, 0x04, 2), 0x0017u) << "memory write and invalidate is writable";

  pci.ConfigWrite(key, 0x10, 0xF0000000, 4);
  pci.ConfigWrite(key, 0x18, 0xE000, 4);
  EXPECT_EQ(machine.memory.Read(0xF0000008, 4), 0x0000A004u) << "status: PCI-X at 133, function 1";
  machine.memory.Write(0xF0000000 + sim::lan1g::kMulticastTable, 0x1234, 4);
  machine.ports.Out(0xE000, sim::lan1g::kMulticastTable, 4);
  EXPECT_EQ(machine.ports.In(0xE004, 4), 0x1234u);
  machine.ports.Out(0xE004, 0x5678, 4);
  EXPECT_EQ(nic.registers.Value(sim::lan1g::kMulticastTable), 0x5678u);
}

// ---- reset and auto-read ----------------------------------------------------------------

TEST(Lan1gReset, DefaultsComeBackAndAutoReadFinishesLater) {
  for (const auto personality : {Lan1gPersonality::kKelbin, Lan1gPersonality::kGeneric}) {
    Device d(personality);
    d.nic.UseMicrowire({0x1100, 0x3322, 0x5544}, 6);
    d.nic.auto_read_us = 300;
    EXPECT_NE(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeAutoReadDone, 0u) << "powered up long ago";
    const std::uint32_t table = d.nic.At(sim::lan1g::kMulticastTable);
    d.Write(table, 0xFFFF);
    d.Write(d.nic.At(sim::lan1g::kReceiveAddress), 0);
    d.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset | sim::lan1g::kSetLinkUp);
    EXPECT_EQ(d.Read(sim::lan1g::kControl) & ~sim::lan1g::kSignalDetect, sim::lan1g::kLinkReset)
        << "bit 26 cleared itself, defaults back";
    EXPECT_EQ(d.Read(table), 0u);
    EXPECT_EQ(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeAutoReadDone, 0u);
    d.Wait(299);
    EXPECT_EQ(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeAutoReadDone, 0u);
    d.Wait(1);
    EXPECT_NE(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeAutoReadDone, 0u);
    EXPECT_EQ(d.Read(d.nic.At(sim::lan1g::kReceiveAddress)), 0x33221100u) << "station address from words 0-2";
    EXPECT_EQ(d.Read(d.nic.At(sim::lan1g::kReceiveAddress) + 4), 0x80005544u);
    EXPECT_EQ(d.nic.device_resets, 1u);

    // A reload of the NVM starts another auto-read; one that never ends.
    d.nic.auto_read_never = true;
    d.Write(sim::lan1g::kExtendedControl, sim::lan1g::kNvmReload);
    EXPECT_EQ(d.Read(sim::lan1g::kExtendedControl), 0u);
    d.Wait(10000);
    EXPECT_EQ(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeAutoReadDone, 0u);
    EXPECT_EQ(d.nic.auto_reads, 1u);
  }
}

// ---- the NVM ------------------------------------------------------------------

TEST(Lan1gNvm, RequestIsGrantedAfterReadsOrNever) {
  const struct Case {
    std::optional<std::uint32_t> after;
    std::optional<int> granted_on;  // the read that first sees the grant
  } kCases[] = {{0, 1}, {3, 4}, {std::nullopt, std::nullopt}};
  for (const Case& c : kCases) {
    Device d(Lan1gPersonality::kGeneric);
    d.nic.UseSpi(Image(128), 8, 8);
    d.nic.grant_after_reads = c.after;
    d.Write(sim::lan1g::kEepromControl, sim::lan1g::kEeRequest);
    std::optional<int> seen;
    for (int i = 1; i <= 20 && !seen; ++i) {
      if ((d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeGrant) != 0) seen = i;
    }
    EXPECT_EQ(seen, c.granted_on);
    d.Write(sim::lan1g::kEepromControl, 0);
    EXPECT_EQ(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeGrant, 0u) << "clearing the request drops the grant";
  }
}

TEST(Lan1gNvm, PinsReachThePartOnlyWhileGranted) {
  Device d(Lan1gPersonality::kGeneric);
  d.nic.UseSpi(Image(128), 8, 8);
  Lines lines{d, false, sim::lan1g::kEeSelect};
  lines.Put(sim::lan1g::kEeSelect);
  lines.Select();
  lines.Out(0x06, 8);
  lines.Deselect();
  EXPECT_TRUE(d.nic.nvm()->log.empty()) << "no grant: the part saw nothing";
  ASSERT_TRUE(lines.Request());
  lines.Select();
  lines.Out(0x06, 8);
  lines.Deselect();
  ASSERT_EQ(d.nic.nvm()->log.size(), 1u);
  EXPECT_EQ(d.nic.nvm()->log[0].outcome, SerialEepromOutcome::kEnabled);
}

// What the lines drove onto the part and what was looked at, driven again
// on the part alone, is the same cycle with the same answer.
TEST(Lan1gNvm, TheLinesRecordWhatReachedThePart) {
  Device d(Lan1gPersonality::kGeneric);
  d.nic.UseMicrowire(Image(64), 6);
  Lines lines{d, true};
  std::vector<Lan1g::NvmLine> record;
  d.nic.nvm_lines = &record;
  lines.Select();
  EXPECT_TRUE(record.empty()) << "no grant: nothing reached the part";
  ASSERT_TRUE(lines.Request());
  record.clear();
  lines.Select();
  lines.Out(0b110, 3);
  lines.Out(5, 6);
  const std::uint32_t word = lines.In(16);
  lines.Deselect();
  d.nic.nvm_lines = nullptr;
  EXPECT_EQ(word, Image(64)[5]);
  int looks = 0;
  for (const Lan1g::NvmLine& line : record) looks += line.look ? 1 : 0;
  EXPECT_EQ(looks, 16) << "one look per bit read";

  d.nic.nvm()->log.clear();
  std::uint32_t again = 0;
  for (const Lan1g::NvmLine& line : record) {
    if (line.look) {
      again = again << 1 | (d.nic.nvm()->DataOut() ? 1 : 0);
    } else {
      d.nic.nvm()->SetLines(line.select, line.clock, line.data_in);
    }
  }
  EXPECT_EQ(again, word);
  ASSERT_EQ(d.nic.nvm()->log.size(), 1u);
  EXPECT_EQ(d.nic.nvm()->log[0].address, 5u);
}

TEST(Lan1gNvm, ReadRegisterAnswersAfterReads) {
  Device d(Lan1gPersonality::kGeneric);
  d.nic.UseSpi(Image(128), 8, 8);
  d.nic.eeprom_read_after_reads = 2;
  d.Write(sim::lan1g::kEepromRead, 5u << 2 | sim::lan1g::kEeReadStart);
  EXPECT_EQ(d.Read(sim::lan1g::kEepromRead) & sim::lan1g::kEeReadDone, 0u);
  EXPECT_EQ(d.Read(sim::lan1g::kEepromRead) & sim::lan1g::kEeReadDone, 0u);
  const std::uint32_t done = d.Read(sim::lan1g::kEepromRead);
  EXPECT_EQ(done & sim::lan1g::kEeReadDone, sim::lan1g::kEeReadDone);
  EXPECT_EQ(done >> 16, 0x1605u);
  EXPECT_EQ(d.Read(sim::lan1g::kEepromRead), done) << "stays until the next start";

  d.nic.eeprom_read_never_done = true;
  d.Write(sim::lan1g::kEepromRead, 6u << 2 | sim::lan1g::kEeReadStart);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(d.Read(sim::lan1g::kEepromRead) & sim::lan1g::kEeReadDone, 0u);
}

// Microwire on the oldest MAC (or another family without a grant): chip
// select active high.
struct MicrowireHost {
  explicit MicrowireHost(std::uint32_t busy_polls = 0, Lan1gPersonality personality = Lan1gPersonality::kKelbin)
      : d(personality) {
    d.nic.UseMicrowire(Image(64), 6, busy_polls);
  }
  std::uint16_t ReadWord(std::uint32_t address) {
    lines.Select();
    lines.Out(0x6, 3);
    lines.Out(address, 6);
    const auto word = static_cast<std::uint16_t>(lines.In(16));
    lines.Deselect();
    return word;
  }
  void Special(std::uint32_t code) {
    lines.Select();
    lines.Out(code, 5);
    lines.Out(0, 4);
    lines.Deselect();
  }
  // The write, then the polls of data-out it took (none: not within 200).
  std::optional<int> WriteWord(std::uint32_t address, std::uint16_t value) {
    lines.Select();
    lines.Out(0x5, 3);
    lines.Out(address, 6);
    lines.Out(value, 16);
    lines.Deselect();
    lines.Select();
    const std::optional<int> polls = lines.PollDataOut(200);
    lines.Deselect();
    return polls;
  }
  Device d;
  Lines lines{d, true};
};

TEST(Lan1gMicrowire, ReadsWritesAndTheirLog) {
  MicrowireHost host(3);
  sim::MicrowireEeprom& part = *host.d.nic.microwire();
  EXPECT_EQ(host.ReadWord(0), 0x1100);
  EXPECT_EQ(host.ReadWord(63), 0x503F);

  EXPECT_EQ(host.WriteWord(7, 0xBEEF), 1) << "not enabled: nothing to wait for";
  EXPECT_EQ(part.Word(7), 0x1807);
  host.Special(0x13);
  EXPECT_EQ(host.WriteWord(7, 0xBEEF), 4) << "busy for three polls";
  EXPECT_EQ(host.ReadWord(7), 0xBEEF);
  host.Special(0x10);
  EXPECT_EQ(host.WriteWord(8, 0), 1);
  EXPECT_EQ(part.Word(8), 0x1908);

  using O = SerialEepromOutcome;
  const std::vector<sim::SerialEepromCycle> expected = {
      {0x6, 0, {0x1100}, O::kRead},        {0x6, 63, {0x503F}, O::kRead},      {0x5, 7, {0xBEEF}, O::kNotEnabled},
      {0x13, 0x30, {}, O::kEnabled},       {0x5, 7, {0xBEEF}, O::kWritten},    {0x6, 7, {0xBEEF}, O::kRead},
      {0x10, 0x00, {}, O::kDisabled},      {0x5, 8, {0x0000}, O::kNotEnabled},
  };
  EXPECT_EQ(part.log, expected);
}

TEST(Lan1gMicrowire, EarlyFamiliesNeedNoGrantAndLomreyStrapsTheSize) {
  for (const auto personality : {Lan1gPersonality::kPlimsby, Lan1gPersonality::kCobbet}) {
    MicrowireHost host(0, personality);
    EXPECT_EQ(host.ReadWord(5), 0x1605);
  }
  // Bit 9 tells a part of 256 words, before and after a reset; the
  // auto-read still loads the station address, and leaves the bit.
  for (const std::uint32_t words : {64u, 256u}) {
    SCOPED_TRACE(words);
    const std::uint32_t strap = words == 256 ? sim::lan1g::kEeSizeStrap : 0;
    Device d(Lan1gPersonality::kLomrey);
    d.nic.UseMicrowire(Image(words), words == 256 ? 8 : 6);
    EXPECT_EQ(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeSizeStrap, strap);
    d.Write(sim::lan1g::kReceiveAddress, 0);
    d.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset);
    EXPECT_EQ(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeSizeStrap, strap);
    d.Wait(1000);
    EXPECT_EQ(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeSizeStrap, strap);
    EXPECT_EQ(d.nic.auto_reads, 1u);
    EXPECT_EQ(d.Read(sim::lan1g::kReceiveAddress), 0x12011100u);
  }
}

TEST(Lan1gMicrowire, FaultsAndCommandsWhileBusy) {
  {
    MicrowireHost host;
    host.d.nic.microwire()->faults.busy_forever = true;
    host.Special(0x13);
    EXPECT_EQ(host.WriteWord(1, 0x1234), std::nullopt) << "the write never completes";
    host.WriteWord(2, 0x5678);
    EXPECT_EQ(host.d.nic.microwire()->log.back().outcome, SerialEepromOutcome::kBusy);
  }
  {
    MicrowireHost host;
    host.d.nic.microwire()->faults.write_lost = true;
    host.Special(0x13);
    EXPECT_EQ(host.WriteWord(1, 0x1234), 1) << "looks done";
    EXPECT_EQ(host.ReadWord(1), 0x1201) << "but the word kept its value";
  }
  {
    MicrowireHost host;
    host.lines.Select();
    host.lines.Out(0x5, 3);
    host.lines.Out(1, 6);
    host.lines.Out(0xAB, 8);  // half a word
    host.lines.Deselect();
    EXPECT_EQ(host.d.nic.microwire()->log.back().outcome, SerialEepromOutcome::kIgnored);
  }
}

// SPI on a later controller: granted, chip select active low.
struct SpiHost {
  SpiHost(int address_bits, std::uint32_t page_bytes, std::uint32_t busy_polls, std::size_t words) {
    d.nic.UseSpi(Image(words), address_bits, page_bytes, busy_polls);
    lines.Put(sim::lan1g::kEeSelect);
    EXPECT_TRUE(lines.Request());
  }
  void Command(std::uint32_t opcode) {
    lines.Select();
    lines.Out(opcode, 8);
    lines.Deselect();
  }
  std::uint8_t Status() {
    lines.Select();
    lines.Out(0x05, 8);
    const auto status = static_cast<std::uint8_t>(lines.In(8));
    lines.Deselect();
    return status;
  }
  void Address(std::uint32_t opcode, std::uint32_t byte_address, int address_bits) {
    lines.Select();
    lines.Out(opcode, 8);
    lines.Out(byte_address, address_bits);
  }
  Device d{Lan1gPersonality::kGeneric};
  Lines lines{d, false};
};

TEST(Lan1gSpi, ReadsBothHalvesOfAnEightBitPart) {
  SpiHost host(8, 8, 0, 256);
  for (const auto& [opcode, word] : {std::pair{0x03u, 2u}, std::pair{0x0Bu, 130u}}) {
    host.Address(opcode, (word * 2) & 0xFF, 8);
    const std::uint32_t bytes = host.lines.In(32);
    host.lines.Deselect();
    const std::uint16_t expected = host.d.nic.spi()->Word(word);
    const std::uint16_t next = host.d.nic.spi()->Word(word + 1);
    EXPECT_EQ(bytes, static_cast<std::uint32_t>((expected & 0xFF) << 24 | (expected >> 8) << 16 | (next & 0xFF) << 8 |
                                                 next >> 8))
        << "low byte first, reading on";
  }
}

TEST(Lan1gSpi, WritesWrapWithinThePageAndStayBusy) {
  SpiHost host(16, 8, 2, 64);
  sim::SpiEeprom& part = *host.d.nic.spi();
  // Without write enable nothing happens.
  host.Address(0x02, 6, 16);
  host.lines.Out(0xAABB, 16);
  host.lines.Deselect();
  EXPECT_EQ(part.log.back().outcome, SerialEepromOutcome::kNotEnabled);

  host.Command(0x06);
  EXPECT_EQ(host.Status(), 0x02) << "write-enable latch";
  // Words 3, 4 and 5 in one cycle from byte 6: the page is bytes 0-7.
  host.Address(0x02, 6, 16);
  host.lines.Out(0x1111, 16);
  host.lines.Out(0x2222, 16);
  host.lines.Out(0x3333, 16);
  host.lines.Deselect();
  EXPECT_EQ(part.log.back().outcome, SerialEepromOutcome::kWritten);
  EXPECT_EQ(part.Word(3), 0x1111);
  EXPECT_EQ(part.Word(0), 0x2222) << "wrapped to the page start";
  EXPECT_EQ(part.Word(1), 0x3333);
  EXPECT_EQ(part.Word(4), 0x1504) << "the next page untouched";
  host.Command(0x06);
  EXPECT_EQ(part.log.back().outcome, SerialEepromOutcome::kBusy);
  host.Address(0x03, 0, 16);
  EXPECT_EQ(host.lines.In(16), 0xFFFFu) << "a busy part answers no data";
  host.lines.Deselect();
  EXPECT_EQ(part.log.back().outcome, SerialEepromOutcome::kBusy);
  EXPECT_EQ(host.Status(), 0x01) << "busy, latch cleared by the write";
  EXPECT_EQ(host.Status(), 0x01);
  EXPECT_EQ(host.Status(), 0x00);
}

// ---- counters, semaphores, manageability registers -------------------------------------

TEST(Lan1gRegisters, CountersClearOnReadAndFirmwareRegistersHoldTheirBits) {
  Device d(Lan1gPersonality::kGeneric);
  d.nic.registers.Set(sim::lan1g::kStatistics + 0x74, 42);
  EXPECT_EQ(d.Read(sim::lan1g::kStatistics + 0x74), 42u);
  EXPECT_EQ(d.Read(sim::lan1g::kStatistics + 0x74), 0u);

  d.nic.firmware.firmware_semaphore = 0x8008;
  d.nic.firmware.manageability_control = 0x00020001;
  d.nic.Apply();
  d.Write(sim::lan1g::kFirmwareSemaphore, 0);
  EXPECT_EQ(d.Read(sim::lan1g::kFirmwareSemaphore), 0x8008u) << "read-only to software";
  EXPECT_EQ(d.Read(sim::lan1g::kManageabilityControl), 0x00020001u);
  d.Write(sim::lan1g::kPassThroughControl, 0x20000000);
  EXPECT_EQ(d.Read(sim::lan1g::kPassThroughControl), 0x20000000u);

  d.Write(sim::lan1g::kInterruptMaskSet, 0xFF);
  d.Write(sim::lan1g::kInterruptMaskClear, 0x0F);
  EXPECT_EQ(d.Read(sim::lan1g::kInterruptMaskSet), 0xF0u);
  d.nic.registers.Set(sim::lan1g::kInterruptCause, 0x4);
  EXPECT_EQ(d.Read(sim::lan1g::kInterruptCause), 0x4u);
  EXPECT_EQ(d.Read(sim::lan1g::kInterruptCause), 0u);

  // Master requests drain at once unless the switch keeps them pending.
  d.Write(sim::lan1g::kControl, sim::lan1g::kMasterDisable);
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & sim::lan1g::kMasterPending, 0u);
  d.nic.master_requests_stuck = true;
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & sim::lan1g::kMasterPending, sim::lan1g::kMasterPending);
  d.Write(sim::lan1g::kControl, 0);
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & sim::lan1g::kMasterPending, 0u);
}

TEST(Lan1gRegisters, SemaphoreAndSoftwareFlagWithOrWithoutFirmware) {
  const struct Case {
    const char* name;
    bool holds_semaphore, holds_firmware_semaphore, holds_flag, refuses_flag;
    std::uint32_t semaphore_after_write;  // software wrote 0x3
    std::uint32_t flag_after_write;       // software wrote 0x20
    std::uint32_t semaphore_after_clear, flag_after_clear;
  } kCases[] = {
      {"free", false, false, false, false, 0x3, 0x20, 0, 0},
      {"firmware holds the software bit", true, false, false, false, 0x3, 0x20, 0x1, 0},
      {"firmware holds the firmware bit", false, true, false, false, 0x1, 0x20, 0, 0},
      {"firmware holds the flag", false, false, true, false, 0x3, 0x20, 0, 0x20},
      {"the flag never sets", false, false, false, true, 0x3, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Device d(Lan1gPersonality::kGeneric);
    d.nic.firmware.holds_semaphore = c.holds_semaphore;
    d.nic.firmware.holds_firmware_semaphore = c.holds_firmware_semaphore;
    d.nic.firmware.holds_software_flag = c.holds_flag;
    d.nic.firmware.refuses_software_flag = c.refuses_flag;
    d.nic.Apply();
    d.Write(sim::lan1g::kSemaphore, 0x3);
    d.Write(sim::lan1g::kExtConfigControl, sim::lan1g::kSoftwareFlag);
    EXPECT_EQ(d.Read(sim::lan1g::kSemaphore), c.semaphore_after_write);
    EXPECT_EQ(d.Read(sim::lan1g::kExtConfigControl), c.flag_after_write);
    d.Write(sim::lan1g::kSemaphore, 0);
    d.Write(sim::lan1g::kExtConfigControl, 0);
    EXPECT_EQ(d.Read(sim::lan1g::kSemaphore), c.semaphore_after_clear);
    EXPECT_EQ(d.Read(sim::lan1g::kExtConfigControl), c.flag_after_clear);
    // Firmware lets go some time later.
    d.machine.clock.At(d.machine.clock.Now() + sim::kMillisecond, [&d] {
      d.nic.firmware = {};
      d.nic.Apply();
    });
    d.Wait(1000);
    EXPECT_EQ(d.Read(sim::lan1g::kSemaphore), 0u);
    EXPECT_EQ(d.Read(sim::lan1g::kExtConfigControl), 0u);
  }
}

// ---- the fiber link --------------------------------------------------------------

TEST(Lan1gFiber, LinkFollowsThePartnerAndTheMacSettings) {
  const struct Case {
    const char* name;
    sim::Lan1gFiberPartner partner;
    std::uint32_t control;   // written
    std::uint32_t transmit;  // transmit configuration word
    std::uint32_t status;    // expected link bits of status
    std::uint32_t receive;   // expected receive configuration word
  } kCases[] = {
      {"autonegotiation with /C/", {}, 0, 0x800001A0, 0x83, 0x600001A0},
      {"autonegotiation, partner silent", {true, false}, 0, 0x800001A0, 0, sim::lan1g::kSynchronised},
      {"forced link, partner silent",
       {true, false},
       sim::lan1g::kSetLinkUp | 1,
       0x000001A0,
       0x83,
       sim::lan1g::kSynchronised},
      {"link reset held", {}, sim::lan1g::kLinkReset, 0x800001A0, 0, 0x600001A0},
      {"no signal", {false}, sim::lan1g::kSetLinkUp, 0x800001A0, 0, 0},
      {"no sync", {true, true, false}, sim::lan1g::kSetLinkUp, 0x800001A0, 0, 0},
      {"invalid symbols", {true, true, true, true, 0x0020}, 0, 0x800001A0, 0x83, 0x68000020},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const auto personality : {Lan1gPersonality::kKelbin, Lan1gPersonality::kGeneric}) {
      Device d(personality);
      d.nic.partner = c.partner;
      d.Write(sim::lan1g::kControl, c.control);
      d.Write(sim::lan1g::kTransmitConfigWord, c.transmit);
      EXPECT_EQ(d.Read(sim::lan1g::kStatus) & 0x83, c.status);
      EXPECT_EQ(d.Read(sim::lan1g::kReceiveConfigWord), c.receive);
      EXPECT_EQ(d.Read(sim::lan1g::kControl) & sim::lan1g::kSignalDetect,
                c.partner.signal ? sim::lan1g::kSignalDetect : 0u);
      d.Write(sim::lan1g::kControl, c.control & ~sim::lan1g::kSignalDetect);
      EXPECT_EQ(d.Read(sim::lan1g::kControl) & sim::lan1g::kSignalDetect,
                c.partner.signal ? sim::lan1g::kSignalDetect : 0u)
          << "the pin is an input";
      if (personality == Lan1gPersonality::kGeneric) {
        const bool words = c.partner.signal && c.partner.sync && c.partner.config_words;
        EXPECT_EQ(d.Read(sim::lan1g::kPcsLinkStatus) & sim::lan1g::kPcsAutonegComplete,
                  words ? sim::lan1g::kPcsAutonegComplete : 0u);
        EXPECT_EQ(d.Read(sim::lan1g::kPcsPartnerAbility), words ? c.partner.ability : 0u);
      }
    }
  }
}

// ---- host interface ---------------------------------------------------------------

TEST(Lan1gHostInterface, FirmwareTakesTheCommandAndAnswers) {
  Device d(Lan1gPersonality::kGeneric);
  d.nic.firmware.command_us = 2000;
  d.nic.firmware.reply = [](std::vector<std::uint32_t>& ram) { ram[2] = ram[2] + 1; };
  EXPECT_EQ(d.Read(sim::lan1g::kHostControl), sim::lan1g::kHostEnabled);
  d.Write(sim::lan1g::kHostRam, 0x00000040);
  d.Write(sim::lan1g::kHostRam + 4, 0x00040000);  // four bytes of payload
  d.Write(sim::lan1g::kHostRam + 8, 0x11223344);
  d.Write(sim::lan1g::kHostControl, sim::lan1g::kHostEnabled | sim::lan1g::kHostCommand);
  d.Wait(1999);
  EXPECT_EQ(d.Read(sim::lan1g::kHostControl), sim::lan1g::kHostEnabled | sim::lan1g::kHostCommand);
  d.Wait(1);
  EXPECT_EQ(d.Read(sim::lan1g::kHostControl), sim::lan1g::kHostEnabled | sim::lan1g::kHostStatusValid);
  EXPECT_EQ(d.Read(sim::lan1g::kHostRam + 8), 0x11223345u) << "the reply";
  ASSERT_EQ(d.nic.host_commands.size(), 1u);
  EXPECT_EQ(d.nic.host_commands[0].ram, (std::vector<std::uint32_t>{0x40, 0x00040000, 0x11223344}));

  // The cookie the firmware leaves at the end of the RAM reads as words.
  const std::uint8_t cookie[] = {'O', 'S', 'K', 'U', 0x01};
  d.nic.SetHostBytes(0x6F0, cookie);
  EXPECT_EQ(d.Read(sim::lan1g::kHostRam + 0x6F0), 0x554B534Fu);
  EXPECT_EQ(d.Read(sim::lan1g::kHostRam + 0x6F4), 0x01u);
  EXPECT_EQ(d.nic.HostBytes(0x6F0, 5), std::vector<std::uint8_t>(std::begin(cookie), std::end(cookie)));
}

TEST(Lan1gHostInterface, FirmwareThatStaysBusyOrGivesNoStatus) {
  const struct Case {
    const char* name;
    bool stays_busy, status_valid, enabled;
    std::uint32_t control;  // long after the command
  } kCases[] = {
      {"stays busy", true, true, true, sim::lan1g::kHostEnabled | sim::lan1g::kHostCommand},
      {"no status valid", false, false, true, sim::lan1g::kHostEnabled},
      {"host interface off: nobody takes it", false, true, false, sim::lan1g::kHostCommand},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Device d(Lan1gPersonality::kGeneric);
    d.nic.firmware.stays_busy = c.stays_busy;
    d.nic.firmware.status_valid = c.status_valid;
    d.nic.firmware.host_interface = c.enabled;
    d.nic.Apply();
    d.Write(sim::lan1g::kHostControl, sim::lan1g::kHostCommand | sim::lan1g::kHostStatusValid);
    d.Wait(1000000);
    EXPECT_EQ(d.Read(sim::lan1g::kHostControl), c.control);
  }
}

TEST(Lan1gLogging, TheSwitchStopsTheLogs) {
  MicrowireHost host;
  host.d.nic.SetLogging(false);
  host.ReadWord(1);
  EXPECT_TRUE(host.d.nic.registers.log.empty());
  EXPECT_TRUE(host.d.nic.microwire()->log.empty());
  host.d.nic.SetLogging(true);
  host.d.Write(sim::lan1g::kControl, 0);
  ASSERT_EQ(host.d.nic.registers.log.size(), 1u);
  EXPECT_TRUE(host.d.nic.registers.log[0].write);
}

// ---- the machine description ---------------------------------------------------------

namespace description {

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

TEST(Lan1gDescription, AnAdapterWithItsImageAndPartner) {
  sim::Machine machine;
  WriteBytes(machine.files.cwd / "nvm.bin", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  const std::string name = (machine.files.cwd / "m.toml").string();
  ASSERT_EQ(machine.LoadDescription(R"(
[[adapter]]
bus = 3
device = 0
function = 0
model = "lan1g"
device_id = 0x1000
revision = 2
personality = "kelbin"
nvm = {kind = "microwire", words = 64, image = "nvm.bin", busy_polls = 4}
partner = {media = "fiber", config_words = false}

[[adapter]]
bus = 4
device = 0
function = 0
model = "lan1g"
device_id = 0x1001
nvm = {kind = "spi", words = 256}
)",
                                    name),
            "");
  ASSERT_EQ(machine.adapters().size(), 2u);
  ASSERT_NE(machine.adapter<Lan1g>(sim::Pci::Key(3, 0, 0)), nullptr);
  Lan1g& kelbin = *machine.adapter<Lan1g>(sim::Pci::Key(3, 0, 0));
  EXPECT_EQ(kelbin.personality, Lan1gPersonality::kKelbin);
  ASSERT_NE(kelbin.microwire(), nullptr);
  EXPECT_EQ(kelbin.microwire()->WordCount(), 64u);
  EXPECT_EQ(kelbin.microwire()->Word(2), 0x5544);
  EXPECT_EQ(kelbin.microwire()->Word(3), 0xFFFF) << "beyond the image: erased";
  EXPECT_FALSE(kelbin.partner.config_words);
  EXPECT_EQ(kelbin.registers.Value(0x40), 0x33221100u) << "the station address, auto-read at power-on";
  const std::uint32_t key = sim::Pci::Key(3, 0, 0);
  EXPECT_EQ(machine.pci().ConfigRead(key, 0x00, 4), 0x10007A1Cu);
  EXPECT_EQ(machine.pci().ConfigRead(key, 0x08, 1), 2u);
  ASSERT_TRUE(machine.pci().Find(key)->bars[0].has_value());
  // The BARs are where firmware leaves them, the second adapter's after the first's.
  EXPECT_EQ(machine.pci().ConfigRead(key, 0x10, 4) & ~0xFu, 0xF0000000u);
  EXPECT_EQ(machine.pci().ConfigRead(key, 0x18, 4) & ~0x3u, 0xE000u);
  EXPECT_EQ(machine.pci().ConfigRead(key, 0x04, 2) & 0x7u, 0x7u);
  const std::uint32_t second = sim::Pci::Key(4, 0, 0);
  EXPECT_EQ(machine.pci().ConfigRead(second, 0x10, 4) & ~0xFu, 0xF0100000u);
  EXPECT_EQ(machine.pci().ConfigRead(second, 0x18, 4) & ~0x3u, 0xE040u);
  EXPECT_EQ(machine.memory.Read(0xF0000000 + 0x40, 4), 0x33221100u) << "the window decodes";
  Lan1g* spi = machine.adapter<Lan1g>(second);
  ASSERT_NE(spi, nullptr);
  ASSERT_NE(spi->spi(), nullptr);
  EXPECT_EQ(spi->spi()->WordCount(), 256u);
  EXPECT_EQ(spi->personality, Lan1gPersonality::kGeneric);
}

TEST(Lan1gDescription, FaultyEntriesAreRefusedWhole) {
  const std::string entry = "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\ndevice_id = 1\n";
  const std::string kPhy = "phy = {kind = \"m88\", id = 0x01410C20}\n";
  std::string too_many;
  for (int i = 0; i <= 64; ++i) {
    too_many += "[[adapter]]\nbus = 3\ndevice = " + std::to_string(i / 8) + "\nfunction = " + std::to_string(i % 8) +
                "\nmodel = \"lan1g\"\ndevice_id = 1\n";
  }
  const struct Case {
    std::string toml;
    const char* error;  // a part of the one line
  } kCases[] = {
      {too_many, "more than 64 adapters"},
      {"[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\n", "needs a model and a device_id"},
      {"[[adapter]]\nbus = 3\ndevice = 0\nmodel = \"lan1g\"\ndevice_id = 1\n", "needs bus, device and function"},
      {entry + "revision = 256\n", "adapter[0].revision"},
      {"[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"x\"\ndevice_id = 1\n", "expected one of \"lan1g\""},
      {entry + "nvm = {words = 64}\n", "needs a kind"},
      {entry + "nvm = {kind = \"spi\", address_bits = 12}\n", "an SPI part has 8 or 16"},
      {entry + "nvm = {kind = \"microwire\", words = 256, address_bits = 6}\n", "too few to address every word"},
      {entry + "nvm = {kind = \"microwire\", words = 32769}\n", "adapter[0].nvm.words"},
      {entry + "nvm = {kind = \"microwire\", image = \"big.bin\"}\n", "adapter[0].nvm.image"},
      {entry + "nvm = {kind = \"microwire\", image = \"odd.bin\"}\n", "holds half a word"},
      {entry + "partner = {media = \"wire\"}\n", "expected one of \"fiber\", \"copper\""},
      {entry + "partner = {media = \"fiber\", colour = 1}\n", "unknown key"},
      {entry + "colour = 1\n", ":7: key 'adapter[0].colour': unknown key"},
      {entry + "personality = \"x\"\n",
       "expected one of \"kelbin\", \"generic\", \"plimsby\", \"cobbet\", \"lomrey\""},
      {entry + "phy = {id = 1}\n", "key 'adapter[0].phy': needs a kind and an id"},
      {entry + "phy = {kind = \"m99\", id = 1}\n", "key 'adapter[0].phy.kind': expected one of \"m88\", \"quarn\""},
      {entry + "phy = {kind = \"m88\", id = 0x100000000}\n", "key 'adapter[0].phy.id'"},
      {entry + "phy = {kind = \"m88\", id = 1, addr = 32}\n", "key 'adapter[0].phy.addr'"},
      {entry + "phy = {kind = \"m88\", id = 1, colour = 1}\n", "key 'adapter[0].phy.colour': unknown key"},
      {entry + "personality = \"kelbin\"\nphy = {kind = \"m88\", id = 1}\n",
       "key 'adapter[0].phy': the kelbin personality reaches no PHY"},
      {entry + "partner = {media = \"copper\"}\n", "key 'adapter[0].partner': a copper partner needs a phy"},
      {entry + kPhy + "partner = {media = \"copper\", ability = 0x40}\n",
       "key 'adapter[0].partner.ability': a copper partner's is a mask of 0x01 (10 half)"},
      {entry + kPhy + "partner = {media = \"copper\", speed = 50}\n",
       "key 'adapter[0].partner.speed': expected 10, 100 or 1000"},
      {entry + kPhy + "partner = {media = \"copper\", duplex = \"both\"}\n", "expected one of \"full\", \"half\""},
      {entry + kPhy + "partner = {media = \"copper\", link = 1}\n", "key 'adapter[0].partner.link': expected"},
      {entry + kPhy + "partner = {media = \"copper\", signal = true}\n",
       "key 'adapter[0].partner.signal': only a fiber partner has it"},
      {entry + "partner = {media = \"fiber\", downshift = true}\n",
       "key 'adapter[0].partner.downshift': only a copper partner has it"},
      {entry + "partner = {ability = 0x20}\n", "key 'adapter[0].partner': needs a media"},
      {entry + entry, "is described already"},
      {entry + "[[pci]]\nbus = 3\ndevice = 0\nfunction = 0\nvendor_id = 1\ndevice_id = 2\n", "is described already"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine machine;
    WriteBytes(machine.files.cwd / "big.bin", std::vector<std::uint8_t>(130));
    WriteBytes(machine.files.cwd / "odd.bin", std::vector<std::uint8_t>(3));
    const std::string error = machine.LoadDescription(c.toml, (machine.files.cwd / "t.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(machine.adapters().empty());
    EXPECT_EQ(machine.pci().Find(sim::Pci::Key(3, 0, 0)), nullptr);
  }
}

TEST(Lan1gDescription, PhyPartnerAndThePersonalityOfTheDeviceId) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(R"(
[[adapter]]
bus = 3
device = 0
function = 0
model = "lan1g"
device_id = 0x1020
phy = {kind = "m88", id = 0x01410C50, addr = 2}
partner = {media = "copper", ability = 0x0F, speed = 100, duplex = "half", downshift = true, link = true}

[[adapter]]
bus = 4
device = 0
function = 0
model = "lan1g"
device_id = 0x1062
personality = "generic"

[[adapter]]
bus = 5
device = 0
function = 0
model = "lan1g"
device_id = 0x1083
phy = {kind = "quarn_2", id = 0x01410C20}
partner = {media = "fiber", signal = false}
)",
                                    "t.toml"),
            "");
  Lan1g& copper = *machine.adapter<Lan1g>(sim::Pci::Key(3, 0, 0));
  EXPECT_EQ(copper.personality, Lan1gPersonality::kPlimsby);
  EXPECT_TRUE(copper.features.mdio_pins);
  EXPECT_TRUE(copper.copper);
  ASSERT_NE(copper.phy(), nullptr);
  EXPECT_EQ(&copper.phy()->kind(), &sim::lan1g_phy::kM88);
  EXPECT_EQ(copper.phy()->id(), 0x01410C50u);
  EXPECT_TRUE(copper.mdio.Answers(2));
  EXPECT_FALSE(copper.mdio.Answers(1));
  ASSERT_TRUE(copper.phy()->partner().has_value());
  const sim::CopperPartner& partner = *copper.phy()->partner();
  EXPECT_EQ(partner.ability, 0x0F);
  EXPECT_EQ(partner.speed, 100);
  EXPECT_FALSE(partner.full_duplex);
  EXPECT_TRUE(partner.downshift);
  EXPECT_TRUE(partner.link);

  Lan1g& named = *machine.adapter<Lan1g>(sim::Pci::Key(4, 0, 0));
  EXPECT_EQ(named.personality, Lan1gPersonality::kGeneric) << "the description's word over the ID's";
  EXPECT_FALSE(named.features.reset_register);
  EXPECT_EQ(named.phy(), nullptr);

  Lan1g& serdes = *machine.adapter<Lan1g>(sim::Pci::Key(5, 0, 0));
  EXPECT_EQ(serdes.personality, Lan1gPersonality::kLomrey);
  EXPECT_TRUE(serdes.features.reset_register);
  EXPECT_FALSE(serdes.copper) << "a PHY without a copper partner: the fiber partner's link";
  ASSERT_NE(serdes.phy(), nullptr);
  EXPECT_EQ(&serdes.phy()->kind(), &sim::lan1g_phy::kQuarn2);
  EXPECT_TRUE(serdes.mdio.Answers(1)) << "address 1 when left out";
  EXPECT_FALSE(serdes.phy()->partner().has_value());
  EXPECT_FALSE(serdes.partner.signal);
}

TEST(Lan1gDescription, TheGigabitSampleMachineLoads) {
  const std::string path = test::TestDataPath("../machines/gigabit.toml");
  std::ifstream file(path);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(text, path), "");
  enum class Nvm { kMicrowire, kSpi, kFlash, kInvm, kChipset };
  const struct Expected {
    std::uint32_t bus;
    Lan1gPersonality personality;
    std::optional<std::uint32_t> phy_id;
    bool copper;
    Nvm nvm;
  } kExpected[] = {
      {3, Lan1gPersonality::kKelbin, std::nullopt, false, Nvm::kMicrowire},
      {4, Lan1gPersonality::kPlimsby, 0x01410C54, true, Nvm::kMicrowire},
      {5, Lan1gPersonality::kCobbet, std::nullopt, false, Nvm::kMicrowire},
      {6, Lan1gPersonality::kLomrey, 0x01410C20, true, Nvm::kMicrowire},
      {7, Lan1gPersonality::kLomrey, 0x01410C20, false, Nvm::kMicrowire},
      {8, Lan1gPersonality::kSarrow, 0x02A80380, true, Nvm::kSpi},
      {9, Lan1gPersonality::kDunvick, std::nullopt, false, Nvm::kSpi},
      {10, Lan1gPersonality::kDunvick, 0x01410CC0, true, Nvm::kFlash},
      {11, Lan1gPersonality::kDunvick, 0x01410CB1, true, Nvm::kSpi},
      {12, Lan1gPersonality::kPrattonlan, 0x01410CA0, true, Nvm::kSpi},
      {13, Lan1gPersonality::kFennick, 0x01410C00, true, Nvm::kFlash},
      {14, Lan1gPersonality::kFennick, 0x01410C00, true, Nvm::kInvm},
      {15, Lan1gPersonality::kPellam, 0x01410DC0, true, Nvm::kSpi},
      {17, Lan1gPersonality::kPellam, 0x01410CC0, true, Nvm::kSpi},
      {18, Lan1gPersonality::kChipset, 0x02A803A0, true, Nvm::kChipset},
      {19, Lan1gPersonality::kChipset, 0x01540050, true, Nvm::kChipset},
      {20, Lan1gPersonality::kChipset, 0x01540120, true, Nvm::kChipset},
      {21, Lan1gPersonality::kSarrow, 0x02A80380, true, Nvm::kSpi},
      {22, Lan1gPersonality::kChipset, 0x02A803B0, true, Nvm::kChipset},
      {23, Lan1gPersonality::kChipset, 0x02A80340, true, Nvm::kChipset},
      {24, Lan1gPersonality::kChipset, 0x015400B0, true, Nvm::kChipset},
      {25, Lan1gPersonality::kPellam, 0x01410CC0, true, Nvm::kSpi},
      {26, Lan1gPersonality::kPellam, 0x01540150, true, Nvm::kSpi},
      {27, Lan1gPersonality::kPellam, 0x01540160, true, Nvm::kSpi},
      {28, Lan1gPersonality::kFennick, 0x01410C00, true, Nvm::kFlash},
  };
  // Besides them, the tamsin's virtual function (tests/sim/lan1g_vf_test.cpp).
  ASSERT_EQ(machine.adapters().size(), std::size(kExpected) + 1);
  ASSERT_NE(machine.adapter<sim::Lan1gVf>(sim::Pci::Key(16, 0, 0)), nullptr);
  machine.clock.AdvanceTo(machine.clock.Now() + 10 * sim::kMillisecond);
  std::vector<std::uint64_t> addresses;
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.bus);
    Lan1g& nic = *machine.adapter<Lan1g>(sim::Pci::Key(e.bus, 0, 0));
    EXPECT_EQ(nic.personality, e.personality);
    EXPECT_EQ(nic.microwire() != nullptr, e.nvm == Nvm::kMicrowire);
    EXPECT_EQ(nic.spi() != nullptr, e.nvm == Nvm::kSpi);
    EXPECT_EQ(nic.has_flash(), e.nvm == Nvm::kFlash);
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < 64; ++i) sum = static_cast<std::uint16_t>(sum + nic.NvmWord(i));
    // The straps tell software the part: the sarrow's type, the later families' size and flash.
    const auto eecd = static_cast<std::uint32_t>(nic.registers.Read(sim::lan1g::kEepromControl, 4));
    if (nic.features.eeprom_type_strap) {
      EXPECT_EQ((eecd & sim::lan1g::kEeSpi) != 0, e.nvm == Nvm::kSpi);
    }
    if (nic.features.eeprom_size_field && e.nvm == Nvm::kSpi) {
      EXPECT_EQ(1u << (((eecd & sim::lan1g::kEeSizeField) >> 11) + 6), nic.spi()->WordCount());
    }
    if (nic.features.eeprom_size_field) {
      EXPECT_EQ((eecd & sim::lan1g::kEeFlash) == sim::lan1g::kEeFlash, e.nvm == Nvm::kFlash);
    }
    // An integrated NVM holds no checksum.
    if (e.nvm != Nvm::kInvm) {
      EXPECT_EQ(sum, 0xBABA) << "the image checksums";
    }
    EXPECT_EQ(nic.invm.has_value(), e.nvm == Nvm::kInvm);
    addresses.push_back(nic.registers.Value(nic.At(sim::lan1g::kReceiveAddress)) |
                        (nic.registers.Value(nic.At(sim::lan1g::kReceiveAddress) + 4) & 0xFFFF) << 32);
    // The power-on auto-read puts NVM words 0-2 (the iNVM's records' on the wrenby) into receive address 0.
    EXPECT_EQ(addresses.back(), nic.NvmWord(0) | std::uint64_t{nic.NvmWord(1)} << 16 | std::uint64_t{nic.NvmWord(2)} << 32);
    EXPECT_NE(nic.registers.Value(nic.At(sim::lan1g::kReceiveAddress) + 4) & 0x80000000u, 0u) << "address valid";
    EXPECT_EQ(nic.copper, e.copper);
    if (!e.phy_id) {
      EXPECT_EQ(nic.phy(), nullptr);
      continue;
    }
    std::uint32_t id = 0;
    if (!nic.phy_on_mdio()) {
      // An SGMII PHY the NVM leaves off MDIO answers on the I2C bus, most
      // significant byte first.
      for (std::uint8_t address = 1; address <= 7 && id != *e.phy_id; ++address) {
        const std::optional<sim::I2cBytes> high = nic.i2c.Read(address, 2);
        const std::optional<sim::I2cBytes> low = nic.i2c.Read(address, 3);
        if (high && low) id = std::uint32_t{high->first} << 24 | high->second << 16 | low->first << 8 | low->second;
      }
    }
    // A PHY silent until the LANPHYPC toggle answers all ones before it.
    const bool silent = nic.phy()->silent;
    for (const std::uint32_t reg : {2u, 3u}) {
      if (!nic.phy_on_mdio()) break;
      nic.registers.Write(sim::lan1g::kMdiControl, sim::lan1g::kMdiRead | 1u << 21 | reg << 16, 4);
      const auto value = static_cast<std::uint32_t>(nic.registers.Read(sim::lan1g::kMdiControl, 4));
      ASSERT_EQ(value & (sim::lan1g::kMdiReady | sim::lan1g::kMdiError), sim::lan1g::kMdiReady);
      id = id << 16 | (value & 0xFFFF);
    }
    EXPECT_EQ(id, silent ? 0xFFFFFFFF : *e.phy_id) << "through the MDI control register or the I2C bus";
    if (e.copper) {
      EXPECT_EQ(nic.registers.Read(sim::lan1g::kStatus, 4) & 0xC3,
                sim::lan1g::kLinkUp | sim::lan1g::kFullDuplex | sim::lan1g::kSpeed1000)
          << "links at 1000 full";
    }
  }
  std::sort(addresses.begin(), addresses.end());
  EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end()) << "distinct station addresses";
}

// Another kind of adapter, to show that a look-up by kind tells them apart.
class OtherModel final : public sim::AdapterModel {
 public:
  std::string_view model() const override { return "other"; }
  void Attach(sim::PciFunction&, std::uint8_t) override {}
  void Reset() override {}
  void SetLogging(bool on) override { logging = on; }
  const sim::RegisterLog& log() const override { return log_; }
  bool logging = true;

 private:
  sim::RegisterLog log_;
};

TEST(Lan1gDescription, AdaptersAreFoundByTheirFunctionAndKind) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(
                "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\ndevice_id = 0x1000\n", "t.toml"),
            "");
  auto other = std::make_unique<OtherModel>();
  other->location = sim::Pci::Key(5, 0, 1);
  OtherModel& placed = *other;
  machine.adapters().push_back(std::move(other));

  Lan1g* nic = machine.adapter<Lan1g>(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(nic, nullptr);
  EXPECT_EQ(nic->model(), "lan1g");
  EXPECT_EQ(machine.FindAdapter(sim::Pci::Key(3, 0, 0)), nic);
  EXPECT_EQ(machine.adapter<Lan1g>(sim::Pci::Key(3, 0, 1)), nullptr) << "absent";
  EXPECT_EQ(machine.adapter<Lan1g>(sim::Pci::Key(5, 0, 1)), nullptr) << "of another kind";
  EXPECT_EQ(machine.adapter<OtherModel>(sim::Pci::Key(5, 0, 1)), &placed);

  // The log is the register file's, and the machine's switch reaches every kind.
  (void)machine.memory.Read(0xF0000000 + sim::lan1g::kStatus, 4);
  ASSERT_FALSE(nic->log().empty());
  EXPECT_EQ(nic->log().back().offset, sim::lan1g::kStatus);
  machine.KeepRecords(false);
  EXPECT_FALSE(nic->registers.log.logging);
  EXPECT_FALSE(placed.logging);
  machine.KeepRecords(true);
  EXPECT_TRUE(nic->registers.log.logging);
  EXPECT_TRUE(placed.logging);

  // Reset through the interface is the device reset.
  const std::uint32_t resets = nic->device_resets;
  machine.FindAdapter(sim::Pci::Key(3, 0, 0))->Reset();
  EXPECT_EQ(nic->device_resets, resets + 1);
}

}  // namespace description

}  // namespace
