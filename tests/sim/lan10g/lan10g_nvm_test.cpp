// The 10-gigabit model's NVM as software reaches it: the SPI EEPROM on the
// EEPROM control lines behind the grant, the word registers over the
// EEPROM or the shadow RAM, the flash update, orvik's FLSW writes, the
// register semaphore and the NVM keys of the kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"
#include "support/lan10g_entry.h"

namespace {

using sim::Lan10g;
using sim::Lan10gPersonality;

// Software's side of the EEPROM lines, request held, chip select active low.
struct NvmLines {
  Lan10g& nic;
  void Set(std::uint32_t v) { nic.registers.Write(sim::lan10g::kEepromControl, sim::lan10g::kEeRequest | v, 4); }
  bool Out() { return (nic.registers.Read(sim::lan10g::kEepromControl, 4) & sim::lan10g::kEeDataOut) != 0; }
  void Send(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      const std::uint32_t data = ((value >> i) & 1) != 0 ? sim::lan10g::kEeDataIn : 0;
      Set(data);
      Set(data | sim::lan10g::kEeClock);
      Set(data);
    }
  }
  std::uint32_t Receive(int bits) {
    std::uint32_t value = 0;
    for (int i = 0; i < bits; ++i) {
      Set(sim::lan10g::kEeClock);
      value = value << 1 | (Out() ? 1 : 0);
      Set(0);
    }
    return value;
  }
  // Word `word` of an 8-bit-address part by opcode 0x03, its bytes swapped back.
  std::uint16_t ReadWord(std::uint32_t word) {
    Set(sim::lan10g::kEeSelect);
    Set(0);
    const std::uint32_t byte_address = 2 * word;
    Send(0x03 | ((byte_address >> 5) & 0x8), 8);
    Send(byte_address & 0xFF, 8);
    const std::uint32_t wire = Receive(16);
    Set(sim::lan10g::kEeSelect);
    return static_cast<std::uint16_t>((wire >> 8) | (wire & 0xFF) << 8);
  }
};

std::uint32_t Eec(Lan10g& nic) {
  return static_cast<std::uint32_t>(nic.registers.Read(sim::lan10g::kEepromControl, 4));
}

TEST(Lan10gNvm, EepromControlShowsThePartFitted) {
  struct Case {
    const char* name;
    bool spi;
    std::uint32_t words;
    int address_bits;
    std::uint32_t size_code;
    bool wide;
  };
  const Case cases[] = {
      {"64-word SPI part", true, 64, 8, 0, false},
      {"256-word SPI part", true, 256, 8, 2, false},
      {"2048-word SPI part", true, 2048, 16, 5, true},
      {"4096-word flash", false, 4096, 0, 6, false},
      {"32768-word flash", false, 32768, 0, 9, false},
  };
  sim::Clock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lan10g nic(clock, c.spi ? Lan10gPersonality::kVelnik : Lan10gPersonality::kTessal);
    if (c.spi) {
      nic.UseSpi(std::vector<std::uint16_t>(c.words, 0xFFFF), c.address_bits, 32);
    } else {
      nic.UseFlash(std::vector<std::uint16_t>(c.words, 0xFFFF));
    }
    const std::uint32_t eec = Eec(nic);
    EXPECT_EQ((eec & sim::lan10g::kEeSize) >> sim::lan10g::kEeSizeShift, c.size_code);
    EXPECT_EQ((eec & sim::lan10g::kEeAddress16) != 0, c.wide);
    EXPECT_NE(eec & sim::lan10g::kEepromPresent, 0u);
    EXPECT_EQ(eec & sim::lan10g::kEeFlashUpdateDone, c.spi ? 0u : sim::lan10g::kEeFlashUpdateDone);
    nic.registers.Write(sim::lan10g::kEepromControl, 0, 4);
    nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset, 4);
    EXPECT_EQ(Eec(nic) & (sim::lan10g::kEeSize | sim::lan10g::kEeAddress16),
              eec & (sim::lan10g::kEeSize | sim::lan10g::kEeAddress16))
        << "kept through a reset";
  }
}

// The lines reach the part only while granted: the grant comes the given
// reads after the request (or never) and goes with the request.
TEST(Lan10gNvm, BitBangReachesTheEepromOnlyWhileGranted) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> grant_after_reads;
    std::uint32_t misses;  // reads of EEPROM control without the grant, of at most 5
  };
  const Case cases[] = {{"at once", 0, 0}, {"after three reads", 3, 3}, {"never", std::nullopt, 6}};
  sim::Clock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lan10g nic(clock, Lan10gPersonality::kDorran);
    std::vector<std::uint16_t> words(256, 0xFFFF);
    words[1] = 0x1234;
    words[200] = 0xABCD;
    nic.UseSpi(words, 8, 32);
    nic.grant_after_reads = c.grant_after_reads;
    NvmLines lines{nic};
    lines.Set(sim::lan10g::kEeSelect);
    std::uint32_t misses = 0;
    while (misses <= 5 && (Eec(nic) & sim::lan10g::kEeGrant) == 0) ++misses;
    EXPECT_EQ(misses, c.misses);
    const bool granted = c.grant_after_reads.has_value();
    EXPECT_EQ(lines.ReadWord(1), granted ? 0x1234 : 0x0000);
    EXPECT_EQ(lines.ReadWord(200), granted ? 0xABCD : 0x0000) << "address bit 8 in the opcode";
    nic.registers.Write(sim::lan10g::kEepromControl, sim::lan10g::kEeSelect, 4);
    EXPECT_EQ(Eec(nic) & sim::lan10g::kEeGrant, 0u) << "request withdrawn";
  }
}

// The word registers reach the EEPROM (dorran, velnik) or the shadow RAM
// (tessal, orvik), done the given time after their start or never.
TEST(Lan10gNvm, WordRegistersReachTheEepromOrTheShadowRam) {
  struct Case {
    const char* name;
    Lan10gPersonality personality;
    bool never;
  };
  const Case cases[] = {
      {"velnik EEPROM", Lan10gPersonality::kVelnik, false},
      {"tessal shadow RAM", Lan10gPersonality::kTessal, false},
      {"never done", Lan10gPersonality::kOrvik, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Clock clock;
    Lan10g nic(clock, c.personality);
    const bool spi = c.personality == Lan10gPersonality::kVelnik;
    const std::vector<std::uint16_t> words = {0x1111, 0x2222, 0x3333, 0x4444};
    if (spi) {
      nic.UseSpi(words, 8, 32);
    } else {
      nic.UseFlash(words);
    }
    nic.word_done_us = 5;
    nic.read_never_done = nic.write_never_done = c.never;
    nic.registers.Write(sim::lan10g::kEepromRead, 2u << 2 | 1, 4);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kEepromRead, 4) & 0x2, 0u) << "before its time";
    clock.AdvanceTo(clock.Now() + 5 * sim::kMicrosecond);
    const std::uint64_t read = nic.registers.Read(sim::lan10g::kEepromRead, 4);
    EXPECT_EQ(read & 0x2, c.never ? 0u : 0x2u);
    EXPECT_EQ(read >> 16, c.never ? 0u : 0x3333u);

    EXPECT_NE(nic.registers.Read(sim::lan10g::kEepromWrite, 4) & 0x2, 0u) << "idle out of reset";
    nic.registers.Write(sim::lan10g::kEepromWrite, 0xBEEFu << 16 | 3u << 2 | 1, 4);
    clock.AdvanceTo(clock.Now() + 5 * sim::kMicrosecond);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kEepromWrite, 4) & 0x2, c.never ? 0u : 0x2u);
    EXPECT_EQ(nic.NvmWord(3), c.never ? 0x4444 : 0xBEEF);
    EXPECT_EQ(nic.nvm_writes, c.never ? 0u : 1u);
    if (spi) EXPECT_EQ(nic.eeprom()->Word(3), 0xBEEF);
    if (!spi) EXPECT_EQ(nic.flash()[3], 0x4444) << "the flash waits for an update";
  }
}

// Bit 23 copies the shadow RAM into the flash after the update's time, bit
// 26 clear meanwhile; a revision-0 tessal raises bit 25 once a copy has
// ended. A device reset drops the update and reloads the shadow RAM.
TEST(Lan10gNvm, FlashUpdateCopiesTheShadowRam) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::string keys;
    bool copies;
    bool again;  // bit 25 after the copy
  };
  const Case cases[] = {
      {"revision-0 tessal", 0x5400, "revision = 0\n", true, true},
      {"tessal", 0x5400, "revision = 1\n", true, false},
      {"orvik after 5 ms", 0x5600, "nvm_faults = {update_ms = 5}\n", true, false},
      {"never done", 0x5400, "revision = 0\nnvm_faults = {update_never = true}\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    ASSERT_EQ(
        machine.LoadDescription(
            lan10g_sim_test::Adapter(3, c.device_id, "nvm = {kind = \"flash\", words = 64}\n" + c.keys), "m.toml"),
        "");
    Lan10g& nic = *machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0));
    const std::uint64_t us = nic.flash_update_us;
    nic.registers.Write(sim::lan10g::kEepromWrite, 0x1234u << 16 | 0x3Fu << 2 | 1, 4);
    nic.registers.Read(sim::lan10g::kEepromWrite, 4);
    EXPECT_EQ(nic.NvmWord(0x3F), 0x1234);
    nic.registers.Write(sim::lan10g::kEepromControl, Eec(nic) | sim::lan10g::kEeFlashUpdate, 4);
    EXPECT_EQ(Eec(nic) & (sim::lan10g::kEeFlashUpdateDone | sim::lan10g::kEeFlashUpdate), 0u) << "under way";
    machine.clock.AdvanceTo(machine.clock.Now() + us * sim::kMicrosecond - 1);
    EXPECT_EQ(nic.flash()[0x3F], 0xFFFF);
    machine.clock.AdvanceTo(machine.clock.Now() + 1);
    EXPECT_EQ(nic.flash()[0x3F], c.copies ? 0x1234 : 0xFFFF);
    EXPECT_EQ(Eec(nic) & sim::lan10g::kEeFlashUpdateDone, c.copies ? sim::lan10g::kEeFlashUpdateDone : 0u);
    EXPECT_EQ(Eec(nic) & sim::lan10g::kEeFlashUpdateAgain, c.again ? sim::lan10g::kEeFlashUpdateAgain : 0u);
    EXPECT_EQ(nic.flash_updates, c.copies ? 1u : 0u);

    nic.registers.Write(sim::lan10g::kEepromWrite, 0x5678u << 16 | 0x3Fu << 2 | 1, 4);
    nic.registers.Read(sim::lan10g::kEepromWrite, 4);
    nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset, 4);
    EXPECT_EQ(nic.NvmWord(0x3F), nic.flash()[0x3F]) << "reloaded";
    EXPECT_NE(Eec(nic) & sim::lan10g::kEeFlashUpdateDone, 0u) << "no update under way";
  }
}

// FLSW (orvik): a 2-byte write command at the word's byte address, then
// the data, reaches the shadow RAM; the faults show in the control register.
TEST(Lan10gNvm, FlswWritesTheShadowRamOnOrvik) {
  struct Case {
    const char* name;
    std::string faults;
    std::uint32_t state;  // control bits 28-31 after the data
    bool stored;
  };
  const Case cases[] = {
      {"written", "", 0x50000000, true},
      {"refused", "nvm_faults = {flsw = \"refuses\"}\n", 0x40000000, false},
      {"error", "nvm_faults = {flsw = \"error\"}\n", 0x70000000, true},
      {"never done", "nvm_faults = {flsw = \"never_done\"}\n", 0x90000000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    ASSERT_EQ(
        machine.LoadDescription(lan10g_sim_test::Adapter(
                                    3, 0x5600, "nvm = {kind = \"flash\", words = 64}\nflsw_writes = true\n" + c.faults),
                                "m.toml"),
        "");
    Lan10g& nic = *machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0));
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kFlashAccess, 4) & sim::lan10g::kFlaFlsw, sim::lan10g::kFlaFlsw);
    nic.registers.Write(sim::lan10g::kFlswCount, 2, 4);
    nic.registers.Write(sim::lan10g::kFlswControl, 1u << 24 | 2 * 0x21, 4);
    nic.registers.Write(sim::lan10g::kFlswData, 0xA55A, 4);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kFlswControl, 4) & 0xF0000000, c.state);
    EXPECT_EQ(nic.NvmWord(0x21), c.stored ? 0xA55A : 0xFFFF);
    EXPECT_EQ(nic.nvm_writes, c.stored ? 1u : 0u);
  }
  sim::Clock clock;
  Lan10g velnik(clock, Lan10gPersonality::kVelnik);
  EXPECT_FALSE(velnik.registers.Holds(sim::lan10g::kFlswControl)) << "orvik's only";
}

// REGSMP is taken by the read that finds it clear and given back by a 0
// written; bit 4 reads set while the hardware holds the NVM.
TEST(Lan10gNvm, RegisterSemaphoreAndTheHardwaresNvmBit) {
  sim::Clock clock;
  Lan10g nic(clock, Lan10gPersonality::kTessal);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kSwFwSync, 4) & sim::lan10g::kRegsmp, 0u) << "the read that takes it";
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kSwFwSync, 4) & sim::lan10g::kRegsmp, sim::lan10g::kRegsmp);
  nic.registers.Write(sim::lan10g::kSwFwSync, 0x1, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kSwFwSync, 4), 0x1u) << "given back, taken again";
  nic.registers.Write(sim::lan10g::kSwFwSync, 0, 4);
  nic.nvm_hardware_busy = true;
  nic.Apply();
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kSwFwSync, 4) & sim::lan10g::kSwFwHardwareNvm,
            sim::lan10g::kSwFwHardwareNvm);
  nic.registers.Write(sim::lan10g::kSwFwSync, 0, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kSwFwSync, 4) & sim::lan10g::kSwFwHardwareNvm,
            sim::lan10g::kSwFwHardwareNvm)
      << "software cannot clear it";
}

TEST(Lan10gNvm, CoalescingAndLinkForceRegistersKeepWhatIsWritten) {
  struct Case {
    Lan10gPersonality personality;
    bool mac_control2, coalescing;
  };
  const Case cases[] = {{Lan10gPersonality::kVelnik, false, false},
                        {Lan10gPersonality::kTessal, true, false},
                        {Lan10gPersonality::kOrvik, true, true}};
  sim::Clock clock;
  for (const Case& c : cases) {
    Lan10g nic(clock, c.personality);
    for (const std::uint32_t offset :
         {sim::lan10g::kDmaCoalescing, sim::lan10g::kCoalescingControl2, sim::lan10g::kCoalescingThreshold + 28u}) {
      nic.registers.Write(offset, 0x90001234, 4);
      EXPECT_EQ(nic.registers.Read(offset, 4), c.coalescing ? 0x90001234u : 0u) << offset;
    }
    nic.registers.Write(sim::lan10g::kMacControl2, 0x70001, 4);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kMacControl2, 4), c.mac_control2 ? 0x70001u : 0u);
    nic.registers.Write(sim::lan10g::kReceiveBufferSize + 28, 0x14000, 4);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kReceiveBufferSize + 28, 4), 0x14000u);
  }
}

// The kind's NVM keys: the part, its size and addressing, and the faults.
TEST(Lan10gKind, NvmKeysFitThePartAndItsFaults) {
  sim::Machine machine;
  ASSERT_EQ(
      machine.LoadDescription(
          lan10g_sim_test::Adapter(3, 0x5100,
                                   "nvm = {kind = \"spi\", words = 2048, page_bytes = 64, busy_polls = 3}\n"
                                   "nvm_faults = {grant_never = true, read_never_done = true}\n") +
              lan10g_sim_test::Adapter(4, 0x5208, "nvm = {kind = \"spi\", words = 128}\n") +
              lan10g_sim_test::Adapter(5, 0x5600,
                                       "nvm = {kind = \"flash\", words = 512}\nnvm_faults = {write_never_done = true, "
                                       "update_ms = 7}\n"),
          "m.toml"),
      "");
  Lan10g& dorran = *machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(dorran.eeprom(), nullptr);
  EXPECT_EQ(dorran.eeprom()->WordCount(), 2048u);
  EXPECT_EQ(Eec(dorran) & sim::lan10g::kEeAddress16, sim::lan10g::kEeAddress16) << "16 bits past 512 bytes";
  EXPECT_FALSE(dorran.grant_after_reads.has_value());
  EXPECT_TRUE(dorran.read_never_done);
  Lan10g& velnik = *machine.adapter<Lan10g>(sim::Pci::Key(4, 0, 0));
  EXPECT_EQ(Eec(velnik) & (sim::lan10g::kEeAddress16 | sim::lan10g::kEeSize), 1u << sim::lan10g::kEeSizeShift);
  Lan10g& orvik = *machine.adapter<Lan10g>(sim::Pci::Key(5, 0, 0));
  EXPECT_EQ(orvik.flash().size(), 512u);
  EXPECT_TRUE(orvik.write_never_done);
  EXPECT_EQ(orvik.flash_update_us, 7000u);
  EXPECT_NE(orvik.flsw(), nullptr);
  EXPECT_EQ(orvik.registers.Read(sim::lan10g::kFlashAccess, 4) & sim::lan10g::kFlaFlsw, 0u);
}

}  // namespace
