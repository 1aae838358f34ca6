// The gigabit model's later PCI and PCI Express families (sarrow, dunvick,
// prattonlan): their EEPROM straps, the write register, the flash and its
// update, configuration done, the semaphores they share with the other
// port and with firmware, the transmit FIFO registers, the scripted receive
// configuration words, the interconnect and the firmware-shared register,
// and their keys in a machine description.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/blocks/mac_phy_interconnect.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "sim/machine.h"
#include "support/lan1g_device.h"

namespace {

using lan1g_sim_test::Device;
using sim::Lan1g;
using sim::Lan1gPersonality;

constexpr std::uint32_t kStraps =
    sim::lan1g::kEeWide | sim::lan1g::kEeSizeField | sim::lan1g::kEeSpi | sim::lan1g::kEeFlash;

std::vector<std::uint16_t> Words(std::size_t count) {
  std::vector<std::uint16_t> words(count);
  for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(0x2000 + i);
  return words;
}

// ---- straps ---------------------------------------------------------------------------

TEST(Lan1gStraps, EepromControlShowsThePartFitted) {
  enum class Part { kMicrowire, kSpi, kFlash };
  const struct Case {
    const char* what;
    Lan1gPersonality personality;
    Part part;
    std::uint32_t words;
    int address_bits;
    std::uint32_t straps;
    std::uint32_t width = 0;  // bits 15-16 of a serial part as software programs them
  } kCases[] = {
      {"sarrow, small Microwire", Lan1gPersonality::kSarrow, Part::kMicrowire, 64, 6, 0},
      {"sarrow, large Microwire", Lan1gPersonality::kSarrow, Part::kMicrowire, 256, 8, sim::lan1g::kEeWide},
      {"sarrow, small SPI", Lan1gPersonality::kSarrow, Part::kSpi, 256, 8, sim::lan1g::kEeSpi},
      {"sarrow, large SPI", Lan1gPersonality::kSarrow, Part::kSpi, 1024, 16, sim::lan1g::kEeSpi | sim::lan1g::kEeWide},
      {"dunvick, 256-word SPI: s = 2", Lan1gPersonality::kDunvick, Part::kSpi, 256, 8, 2u << 11, sim::lan1g::kEeWidth8},
      {"dunvick, the largest SPI: s = 8", Lan1gPersonality::kDunvick, Part::kSpi, 16384, 16,
       sim::lan1g::kEeWide | 8u << 11, sim::lan1g::kEeWidth16},
      {"dunvick, flash", Lan1gPersonality::kDunvick, Part::kFlash, 2048, 0,
       sim::lan1g::kEeWide | 5u << 11 | sim::lan1g::kEeFlash},
      {"prattonlan, 512-word SPI", Lan1gPersonality::kPrattonlan, Part::kSpi, 512, 16, sim::lan1g::kEeWide | 3u << 11,
       sim::lan1g::kEeWidth16},
      {"lomrey: none of these", Lan1gPersonality::kLomrey, Part::kMicrowire, 256, 8, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Device d(c.personality);
    if (c.part == Part::kMicrowire) d.nic.UseMicrowire(Words(c.words), c.address_bits);
    if (c.part == Part::kSpi) d.nic.UseSpi(Words(c.words), c.address_bits, 32);
    if (c.part == Part::kFlash) d.nic.UseFlash(Words(c.words));
    EXPECT_EQ(d.Read(sim::lan1g::kEepromControl) & kStraps, c.straps | c.width);
    // Software cannot change the type, size and flash straps.
    const std::uint32_t fixed = kStraps & ~sim::lan1g::kEeWide & ~(c.width != 0 ? sim::lan1g::kEeFlash : 0);
    d.Write(sim::lan1g::kEepromControl, d.Read(sim::lan1g::kEepromControl) ^ fixed);
    EXPECT_EQ(d.Read(sim::lan1g::kEepromControl) & fixed, c.straps & fixed);
  }
}

TEST(Lan1gStraps, SoftwareForcesTheWidthUntilTheNextReset) {
  Device d(Lan1gPersonality::kSarrow, 0x1090);
  d.nic.UseSpi(Words(256), 8, 8);
  d.Write(sim::lan1g::kEepromControl, d.Read(sim::lan1g::kEepromControl) | sim::lan1g::kEeWide);
  EXPECT_EQ(d.Read(sim::lan1g::kEepromControl) & kStraps, sim::lan1g::kEeSpi | sim::lan1g::kEeWide);
  d.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset);
  EXPECT_EQ(d.Read(sim::lan1g::kEepromControl) & kStraps, sim::lan1g::kEeSpi) << "the strap again";
}

// ---- the write register and the flash ------------------------------------------------

TEST(Lan1gNvmWrite, TheWordReachesThePartWhenDoneReadsSet) {
  const struct Case {
    std::uint32_t after_reads;
    bool never;
  } kCases[] = {{0, false}, {1, false}, {4, false}, {0, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.after_reads + 100 * c.never);
    Device d(Lan1gPersonality::kDunvick, 0x10F0);
    d.nic.UseSpi(Words(256), 8, 32);
    d.nic.eeprom_write_after_reads = c.after_reads;
    d.nic.eeprom_write_never_done = c.never;
    EXPECT_EQ(d.Read(sim::lan1g::kEepromWrite) & sim::lan1g::kEeWriteDone, sim::lan1g::kEeWriteDone) << "idle";
    d.Write(sim::lan1g::kEepromWrite, 0xBEEFu << 16 | 0x15u << 2 | sim::lan1g::kEeWriteStart);
    std::uint32_t busy_reads = 0;
    while (busy_reads < 10 && (d.Read(sim::lan1g::kEepromWrite) & sim::lan1g::kEeWriteDone) == 0) ++busy_reads;
    if (c.never) {
      EXPECT_EQ(busy_reads, 10u);
      EXPECT_EQ(d.nic.nvm()->Word(0x15), 0x2015);
      EXPECT_EQ(d.nic.nvm_writes, 0u);
      continue;
    }
    EXPECT_EQ(busy_reads, c.after_reads);
    EXPECT_EQ(d.nic.nvm()->Word(0x15), 0xBEEF);
    EXPECT_EQ(d.nic.nvm_writes, 1u);
    d.Write(sim::lan1g::kEepromRead, 0x15u << 2 | sim::lan1g::kEeReadStart);
    while ((d.Read(sim::lan1g::kEepromRead) & sim::lan1g::kEeReadDone) == 0) {
    }
    EXPECT_EQ(d.Read(sim::lan1g::kEepromRead) >> 16, 0xBEEFu) << "the read register sees it";
  }
}

TEST(Lan1gFlash, AnUpdateStoresTheWordsSomeTimeLaterAndAResetLosesWhatWasNotStored) {
  Device d(Lan1gPersonality::kDunvick, 0x10F0);
  d.nic.UseFlash(Words(2048));
  d.nic.flash_update_us = 3000;
  EXPECT_EQ(d.Read(sim::lan1g::kReceiveAddress), 0x20012000u) << "the station address from the flash";
  d.Write(sim::lan1g::kEepromWrite, 0x1234u << 16 | 0x7FFu << 2 | sim::lan1g::kEeWriteStart);
  (void)d.Read(sim::lan1g::kEepromWrite);
  ASSERT_NE(d.Read(sim::lan1g::kEepromWrite) & sim::lan1g::kEeWriteDone, 0u);
  EXPECT_EQ(d.nic.NvmWord(0x7FF), 0x1234);
  EXPECT_EQ(d.nic.flash()[0x7FF], 0x27FF) << "not in the flash yet";

  d.Write(sim::lan1g::kEepromControl, d.Read(sim::lan1g::kEepromControl) | sim::lan1g::kEeFlashUpdate);
  d.Write(sim::lan1g::kEepromControl, d.Read(sim::lan1g::kEepromControl) & ~sim::lan1g::kEeFlashUpdate);
  EXPECT_NE(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeFlashUpdate, 0u)
      << "the device's until the update ends";
  d.Wait(2999);
  EXPECT_NE(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeFlashUpdate, 0u);
  d.Wait(1);
  EXPECT_EQ(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeFlashUpdate, 0u);
  EXPECT_EQ(d.nic.flash()[0x7FF], 0x1234);
  EXPECT_EQ(d.nic.flash_updates, 1u);

  // A word not stored by an update is gone after a reset's auto-read.
  d.Write(sim::lan1g::kEepromWrite, 0x5555u << 16 | 0x20u << 2 | sim::lan1g::kEeWriteStart);
  (void)d.Read(sim::lan1g::kEepromWrite);
  (void)d.Read(sim::lan1g::kEepromWrite);
  EXPECT_EQ(d.nic.NvmWord(0x20), 0x5555);
  d.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset);
  d.Wait(d.nic.auto_read_us);
  EXPECT_EQ(d.nic.NvmWord(0x20), 0x2020);
  EXPECT_EQ(d.nic.NvmWord(0x7FF), 0x1234);

  d.nic.flash_update_never = true;
  d.Write(sim::lan1g::kEepromControl, d.Read(sim::lan1g::kEepromControl) | sim::lan1g::kEeFlashUpdate);
  d.Wait(1000000);
  EXPECT_NE(d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeFlashUpdate, 0u);
}

TEST(Lan1gFlash, FirmwareHoldingTheFlashLetsGoOnlyAfterTheResetItIsAsked) {
  for (const bool asks_reset : {false, true}) {
    SCOPED_TRACE(asks_reset);
    Device d(Lan1gPersonality::kDunvick, 0x10F0);
    d.nic.UseFlash(Words(2048));
    d.nic.firmware.flash_state = sim::lan1g::kFlashBusyState;
    d.nic.Apply();
    EXPECT_EQ(d.Read(sim::lan1g::kFlashState), 0xDB00u);
    if (asks_reset) {
      d.Write(sim::lan1g::kHostControl, sim::lan1g::kHostFirmwareReset);
      d.Write(sim::lan1g::kHostControl, sim::lan1g::kHostFirmwareResetGo);
    }
    d.Write(sim::lan1g::kEepromControl, d.Read(sim::lan1g::kEepromControl) | sim::lan1g::kEeFlashUpdate);
    d.Wait(d.nic.flash_update_us);
    EXPECT_EQ((d.Read(sim::lan1g::kEepromControl) & sim::lan1g::kEeFlashUpdate) == 0, asks_reset);
    EXPECT_EQ(d.nic.flash_updates, asks_reset ? 1u : 0u);
    EXPECT_EQ(d.nic.firmware_resets, asks_reset ? 1u : 0u);
    EXPECT_EQ(d.Read(sim::lan1g::kFlashState), asks_reset ? 0u : 0xDB00u);
  }
}

// ---- semaphores, ownership, configuration done -----------------------------------------

TEST(Lan1gSemaphores, ThePortBitStuckSetAndWhatADeviceResetLeaves) {
  Device d(Lan1gPersonality::kDunvick, 0x10D0);
  d.Write(sim::lan1g::kSemaphore, sim::lan1g::kSemaphoreSoftware);
  EXPECT_EQ(d.Read(sim::lan1g::kSemaphore), sim::lan1g::kSemaphoreSoftware);
  d.Write(sim::lan1g::kSemaphore, 0);
  EXPECT_EQ(d.Read(sim::lan1g::kSemaphore), 0u);

  d.nic.inter_port_stuck = true;
  d.nic.Apply();
  d.Write(sim::lan1g::kSemaphore, sim::lan1g::kSemaphoreFirmware);
  EXPECT_EQ(d.Read(sim::lan1g::kSemaphore), sim::lan1g::kSemaphoreSoftware | sim::lan1g::kSemaphoreFirmware)
      << "bit 1 still works";
  d.nic.inter_port_stuck = false;
  d.nic.Apply();
  EXPECT_EQ(d.Read(sim::lan1g::kSemaphore), sim::lan1g::kSemaphoreFirmware) << "let go";

  // The ownership bit and the semaphore are the port's: a device reset
  // clears them. The register the two ports share keeps its bits.
  d.Write(sim::lan1g::kExtConfigControl, sim::lan1g::kSoftwareFlag);
  d.Write(sim::lan1g::kPortPair, 0x2);
  ASSERT_EQ(d.Read(sim::lan1g::kExtConfigControl) & sim::lan1g::kSoftwareFlag, sim::lan1g::kSoftwareFlag);
  d.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset);
  EXPECT_EQ(d.Read(sim::lan1g::kExtConfigControl) & sim::lan1g::kSoftwareFlag, 0u);
  EXPECT_EQ(d.Read(sim::lan1g::kSemaphore), 0u);
  EXPECT_EQ(d.Read(sim::lan1g::kPortPair), 0x2u);
}

TEST(Lan1gConfigDone, TheFunctionsBitSetsAfterAResetOrNever) {
  const struct Case {
    const char* what;
    Lan1gPersonality personality;
    std::uint8_t function;
    bool never;
    std::uint32_t bit;  // set at power-on and config_done_us after the reset
  } kCases[] = {
      {"prattonlan, function 0", Lan1gPersonality::kPrattonlan, 0, false, sim::lan1g::kConfigDone},
      {"prattonlan, function 1", Lan1gPersonality::kPrattonlan, 1, false, sim::lan1g::kConfigDone << 1},
      {"dunvick, function 1: one bit for both", Lan1gPersonality::kDunvick, 1, false, sim::lan1g::kConfigDone},
      {"never after the reset", Lan1gPersonality::kDunvick, 0, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Device d(c.personality);
    d.nic.bus.lan_function = c.function;
    d.nic.config_done_never = c.never;
    d.nic.Apply();
    EXPECT_EQ(d.Read(sim::lan1g::kManageabilityEeprom), c.never ? sim::lan1g::kConfigDone : c.bit)
        << "done at power-on";
    d.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset);
    EXPECT_EQ(d.Read(sim::lan1g::kManageabilityEeprom), 0u);
    d.Write(sim::lan1g::kManageabilityEeprom, sim::lan1g::kConfigDone | sim::lan1g::kConfigDone << 1);
    EXPECT_EQ(d.Read(sim::lan1g::kManageabilityEeprom), 0u) << "software cannot set it";
    d.Wait(d.nic.config_done_us - 1);
    EXPECT_EQ(d.Read(sim::lan1g::kManageabilityEeprom), 0u);
    d.Wait(100000);
    EXPECT_EQ(d.Read(sim::lan1g::kManageabilityEeprom), c.bit);
  }
}

TEST(Lan1gManageability, FirmwareKeepsThePhyOutOfReset) {
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked);
    Device d(Lan1gPersonality::kSarrow, 0x1090);
    d.nic.firmware.manageability_control = blocked ? sim::lan1g::kManageabilityPhyBlock | 0x2001 : 0x2001;
    d.nic.Apply();
    EXPECT_EQ(d.Read(sim::lan1g::kManageabilityControl), d.nic.firmware.manageability_control);
    d.Write(sim::lan1g::kManageabilityControl, d.Read(sim::lan1g::kManageabilityControl) & ~0x2000u);
    EXPECT_EQ(d.Read(sim::lan1g::kManageabilityControl) & 0x2001, 0x1u) << "software clears bit 13";
    const std::uint32_t resets = d.nic.phy_resets;
    d.Write(sim::lan1g::kControl, sim::lan1g::kPhyReset);
    d.Write(sim::lan1g::kControl, 0);
    EXPECT_EQ(d.nic.phy_resets, resets + (blocked ? 0 : 1));
  }
}

// ---- the transmit FIFO -----------------------------------------------------------------

TEST(Lan1gFifo, PacketBufferAndFifoPointersReadBack) {
  Device d(Lan1gPersonality::kSarrow, 0x10B0);
  EXPECT_EQ(d.Read(sim::lan1g::kPacketBuffer), 0x00100030u) << "a 16 KB transmit FIFO from 0x30 << 7";
  std::uint32_t value = 0x100;
  for (const std::uint32_t offset :
       {sim::lan1g::kTxFifoHead, sim::lan1g::kTxFifoTail, sim::lan1g::kTxFifoSavedHead, sim::lan1g::kTxFifoSavedTail,
        sim::lan1g::kTxDescriptorHead, sim::lan1g::kTxDescriptorTail, sim::lan1g::kTxDescriptorControl}) {
    SCOPED_TRACE(offset);
    d.Write(offset, value);
    EXPECT_EQ(d.Read(offset), value);
    value += 0x10;
  }
}

// ---- the receive configuration word ----------------------------------------------------

TEST(Lan1gReceiveScript, EachReadTakesTheNextWordThenThePartnerAgain) {
  Device d(Lan1gPersonality::kDunvick, 0x10D5);
  d.nic.partner.ability = 0x01A0;
  d.nic.receive_script = {
      {.sync = false, .config_words = false, .invalid_symbols = false},
      {.sync = true, .config_words = false, .invalid_symbols = false},
      {.sync = true, .config_words = true, .invalid_symbols = true},
      {.sync = true, .config_words = false, .invalid_symbols = true},
  };
  const std::uint32_t kExpected[] = {
      0,
      sim::lan1g::kSynchronised,
      sim::lan1g::kSynchronised | sim::lan1g::kConfigWords | sim::lan1g::kInvalidSymbol | 0x01A0,
      sim::lan1g::kSynchronised | sim::lan1g::kInvalidSymbol,
      sim::lan1g::kSynchronised | sim::lan1g::kConfigWords | 0x01A0,  // the partner's
  };
  for (const std::uint32_t expected : kExpected) {
    (void)d.Read(sim::lan1g::kStatus);  // status reads take no word
    EXPECT_EQ(d.Read(sim::lan1g::kReceiveConfigWord), expected);
  }
  EXPECT_TRUE(d.nic.receive_script.empty());
  // The partner's link is what status shows throughout.
  d.Write(sim::lan1g::kTransmitConfigWord, sim::lan1g::kAutonegEnable);
  d.Write(sim::lan1g::kControl, 0);
  d.nic.receive_script = {{.sync = false, .config_words = false, .invalid_symbols = false}};
  EXPECT_EQ(d.Read(sim::lan1g::kReceiveConfigWord), 0u);
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & sim::lan1g::kLinkUp, sim::lan1g::kLinkUp);
}

// ---- the interconnect and the firmware-shared register ----------------------------------

TEST(Lan1gInterconnect, RegistersBehindTheControlRegisterAndReset) {
  Device d(Lan1gPersonality::kPrattonlan, 0x1120);
  ASSERT_NE(d.nic.interconnect(), nullptr);
  d.Write(sim::lan1g::kInterconnect, 4u << 16 | 0xFFFF);
  d.Write(sim::lan1g::kInterconnect, 4u << 16 | 0x200000);
  EXPECT_EQ(d.Read(sim::lan1g::kInterconnect) & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(d.nic.interconnect()->Value(4), 0xFFFF);
  d.nic.interconnect_reset_values[31] = 0x0004;
  d.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset);
  EXPECT_EQ(d.nic.interconnect()->Value(4), 0u) << "a device reset resets it";
  d.Write(sim::lan1g::kInterconnect, 31u << 16 | 0x200000);
  EXPECT_EQ(d.Read(sim::lan1g::kInterconnect) & 0xFFFF, 0x0004u) << "to the values the PHY side holds";
}

TEST(Lan1gSwFwSync, FirmwareHoldsItsResourceForAWhile) {
  Device d(Lan1gPersonality::kPrattonlan, 0x1120);
  d.nic.firmware.swfw_hold = 0x2;
  d.nic.firmware.swfw_hold_us = 5000;
  d.nic.Apply();
  EXPECT_EQ(d.Read(sim::lan1g::kSwFwSync), 0x2u << 16);
  d.Write(sim::lan1g::kSemaphore, sim::lan1g::kSemaphoreFirmware);
  d.Write(sim::lan1g::kSwFwSync, 0x1);
  EXPECT_EQ(d.Read(sim::lan1g::kSwFwSync), 0x2u << 16 | 0x1) << "software's half is software's";
  d.Write(sim::lan1g::kSemaphore, 0);
  d.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset);
  EXPECT_EQ(d.Read(sim::lan1g::kSwFwSync), 0x2u << 16) << "a reset clears software's bits, not firmware's";
  d.Wait(5000);
  EXPECT_EQ(d.Read(sim::lan1g::kSwFwSync), 0u);
}

// ---- the machine description -----------------------------------------------------------

namespace description {

TEST(Lan1gFamiliesDescription, FlashFirmwareGainsAndTheNewPhy) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(lan1g_sim_test::kAdapterEntry + R"(device_id = 0x1120
nvm = {kind = "flash"}
firmware = {swfw_hold = 0x4, swfw_ms = 7}
phy = {kind = "thessby", id = 0x01410CA0}
partner = {media = "copper", gains = [40, 41, 42, 127]}
)",
                                    "t.toml"),
            "");
  Lan1g& nic = *machine.adapter<Lan1g>(sim::Pci::Key(3, 0, 0));
  EXPECT_EQ(nic.personality, Lan1gPersonality::kPrattonlan);
  ASSERT_TRUE(nic.has_flash());
  EXPECT_EQ(nic.flash().size(), 2048u);
  EXPECT_EQ(nic.nvm(), nullptr);
  EXPECT_EQ(nic.firmware.swfw_hold, 0x4);
  EXPECT_EQ(nic.firmware.swfw_hold_us, 7000u);
  EXPECT_EQ(nic.registers.Value(sim::lan1g::kSwFwSync), 0x4u << 16);
  ASSERT_NE(nic.phy(), nullptr);
  EXPECT_EQ(&nic.phy()->kind(), &sim::lan1g_phy::kThessby);
  ASSERT_TRUE(nic.phy()->partner().has_value());
  EXPECT_EQ(nic.phy()->partner()->gains, (std::array<std::uint8_t, 4>{40, 41, 42, 127}));
}

TEST(Lan1gFamiliesDescription, BadValuesAreRefusedWithTheKey) {
  const std::string kCopper = "phy = {kind = \"quarn\", id = 0x02A80380}\npartner = {media = \"copper\", ";
  const struct Case {
    std::string toml;
    const char* error;
  } kCases[] = {
      {"nvm = {kind = \"flash\", address_bits = 16}\n", "key 'adapter[0].nvm.address_bits': a flash has no serial lines"},
      {"nvm = {kind = \"flash\", page_bytes = 8}\n", "key 'adapter[0].nvm.page_bytes': a flash has no serial lines"},
      {"nvm = {kind = \"flash\", busy_polls = 1}\n", "key 'adapter[0].nvm.busy_polls': a flash has no serial lines"},
      {"nvm = {kind = \"rom\"}\n", "expected one of \"microwire\", \"spi\", \"flash\""},
      {"nvm = {kind = \"flash\", words = 32769}\n", "key 'adapter[0].nvm.words'"},
      {"firmware = {swfw_ms = 5}\n", "key 'adapter[0].firmware.swfw_ms': needs swfw_hold"},
      {"firmware = {swfw_hold = 0}\n", "key 'adapter[0].firmware.swfw_hold'"},
      {"firmware = {swfw_hold = 0x10000}\n", "key 'adapter[0].firmware.swfw_hold'"},
      {"firmware = {swfw_hold = 1, swfw_ms = 0}\n", "key 'adapter[0].firmware.swfw_ms'"},
      {"firmware = {swfw_hold = 1, colour = 1}\n", "key 'adapter[0].firmware.colour': unknown key"},
      {"firmware = 3\n", "key 'adapter[0].firmware'"},
      {kCopper + "gains = [1, 2, 3]}\n", "key 'adapter[0].partner.gains': expected four gain indexes"},
      {kCopper + "gains = [1, 2, 3, 128]}\n", "key 'adapter[0].partner.gains[3]'"},
      {kCopper + "gains = 40}\n", "key 'adapter[0].partner.gains'"},
      {"partner = {media = \"fiber\", gains = [1, 2, 3, 4]}\n",
       "key 'adapter[0].partner.gains': only a copper partner has it"},
      {"phy = {kind = \"thessbie\", id = 1}\n", "\"harbold\", \"thessby\""},
      {"personality = \"nessil\"\n", "\"sarrow\", \"dunvick\", \"prattonlan\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine machine;
    const std::string error =
        machine.LoadDescription(lan1g_sim_test::kAdapterEntry + "device_id = 0x10F0\n" + c.toml, "t.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(machine.adapters().empty());
  }
}

}  // namespace description

}  // namespace
