// The gigabit model's EEPROM control bits around a serial part (present and
// valid, the programmed address width) and the dunvick family's locked size
// word with the firmware's NVM patch that writes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/lan1g/lan1g.h"

namespace {

using sim::Lan1g;
using sim::Lan1gPersonality;

constexpr std::uint16_t kDunvick = 0x10D0;  // MAC type 13
constexpr std::uint16_t kPrattonlan = 0x1120;

std::vector<std::uint16_t> Words() {
  std::vector<std::uint16_t> words(512);
  for (std::uint32_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint16_t>(0x1000 + i);
  return words;
}

// One word through the write register, done at the read that follows.
void WriteWord(Lan1g& nic, std::uint32_t index, std::uint16_t value) {
  nic.registers.Write(sim::lan1g::kEepromWrite, std::uint32_t{value} << 16 | index << 2 | sim::lan1g::kEeWriteStart, 4);
  while ((nic.registers.Read(sim::lan1g::kEepromWrite, 4) & sim::lan1g::kEeWriteDone) == 0) {
  }
}

std::uint32_t Eecd(Lan1g& nic) { return static_cast<std::uint32_t>(nic.registers.Read(sim::lan1g::kEepromControl, 4)); }

TEST(Lan1gNvmPatch, TheValidBitFollowsThePartAndLocksTheSizeWordOnDunvick) {
  sim::Clock clock;
  Lan1g nic(clock, Lan1gPersonality::kDunvick, kDunvick);
  EXPECT_EQ(Eecd(nic) & sim::lan1g::kEePresent, 0u);
  nic.UseSpi(Words(), 16, 32);
  EXPECT_NE(Eecd(nic) & sim::lan1g::kEePresent, 0u);
  nic.registers.Write(sim::lan1g::kEepromControl, Eecd(nic) & ~sim::lan1g::kEePresent, 4);  // software cannot clear it
  EXPECT_NE(Eecd(nic) & sim::lan1g::kEePresent, 0u);

  WriteWord(nic, 0x12, 0xBEEF);
  WriteWord(nic, 0x13, 0xBEEF);
  EXPECT_EQ(nic.nvm()->Word(0x12), 0x1012);
  EXPECT_EQ(nic.nvm()->Word(0x13), 0xBEEF);

  nic.eeprom_valid = false;
  nic.Apply();
  EXPECT_EQ(Eecd(nic) & sim::lan1g::kEePresent, 0u);
  WriteWord(nic, 0x12, 0xBEEF);
  EXPECT_EQ(nic.nvm()->Word(0x12), 0xBEEF);
}

TEST(Lan1gNvmPatch, SoftwareProgramsTheWidthOfASerialPart) {
  sim::Clock clock;
  Lan1g nic(clock, Lan1gPersonality::kPrattonlan, kPrattonlan);
  nic.UseSpi(Words(), 8, 8);
  EXPECT_EQ(Eecd(nic) & sim::lan1g::kEeFlash, sim::lan1g::kEeWidth8);
  nic.registers.Write(sim::lan1g::kEepromControl, (Eecd(nic) & ~sim::lan1g::kEeFlash) | sim::lan1g::kEeWidth16, 4);
  EXPECT_EQ(Eecd(nic) & sim::lan1g::kEeFlash, sim::lan1g::kEeWidth16);
  nic.registers.Write(sim::lan1g::kEepromControl, Eecd(nic) | sim::lan1g::kEeFlash, 4);  // both: no width
  EXPECT_EQ(Eecd(nic) & sim::lan1g::kEeFlash, sim::lan1g::kEeWidth16);
  nic.Reset();
  EXPECT_EQ(Eecd(nic) & sim::lan1g::kEeFlash, sim::lan1g::kEeWidth16);
}

TEST(Lan1gNvmPatch, FirmwareHoldsItsSemaphoreThenCopiesWord3FIntoWord12) {
  const struct {
    bool asked;        // semaphore bit 2 set before the reset request
    bool holds;        // firmware never lets go
    bool held_after;  // 60 ms on
    std::uint16_t word_12;
  } cases[] = {{true, false, false, 0x103F}, {false, false, false, 0x1012}, {true, true, true, 0x1012}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.asked << c.holds);
    sim::Clock clock;
    Lan1g nic(clock, Lan1gPersonality::kDunvick, kDunvick);
    nic.UseSpi(Words(), 16, 32);
    if (c.holds) nic.firmware.patch_hold_ms.reset();
    if (c.asked) nic.registers.Write(sim::lan1g::kSemaphore, sim::lan1g::kSemaphorePatch, 4);
    nic.registers.Write(sim::lan1g::kHostControl, sim::lan1g::kHostFirmwareReset | sim::lan1g::kHostFirmwareResetGo, 4);
    EXPECT_EQ(nic.registers.Read(sim::lan1g::kFirmwareSemaphore, 4) & sim::lan1g::kFirmwarePatchHeld,
              c.asked ? sim::lan1g::kFirmwarePatchHeld : 0u);
    clock.AdvanceTo(clock.Now() + 60 * sim::kMillisecond);
    EXPECT_EQ(nic.registers.Read(sim::lan1g::kFirmwareSemaphore, 4) & sim::lan1g::kFirmwarePatchHeld,
              c.held_after ? sim::lan1g::kFirmwarePatchHeld : 0u);
    EXPECT_EQ(nic.nvm()->Word(0x12), c.word_12);
  }
}

}  // namespace
