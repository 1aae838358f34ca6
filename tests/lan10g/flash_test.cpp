// The 10-gigabit module's flash writes switch and orvik's whole-flash
// erase: what reaches EEPROM control and FLA, in order, and the erase that
// never finishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_i_polls.h"
#include "support/lan10g_controller.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

using Lan10gFlash = Lan10gControllerTest;

constexpr std::uint32_t kEepromControl = 0x10010;
constexpr std::uint32_t kFlashAccess = 0x1001C;
constexpr std::uint64_t kSecond = 1000000000;  // the clock counts nanoseconds

// The writes to EEPROM control and FLA, as "EEC value" and "FLA value", in order.
std::vector<std::string> Writes(const sim::RegisterLog& log) {
  std::vector<std::string> writes;
  for (const sim::RegisterAccess& access : log) {
    if (!access.write || (access.offset != kEepromControl && access.offset != kFlashAccess)) continue;
    char line[32];
    std::snprintf(line, sizeof line, "%s %08X", access.offset == kEepromControl ? "EEC" : "FLA",
                  static_cast<std::uint32_t>(access.value));
    writes.push_back(line);
  }
  return writes;
}

// EEPROM control bits 5-4: 10 enabled, 01 disabled; its other bits kept.
TEST_F(Lan10gFlash, WritesAreSwitchedByEepromControlBitsFourAndFive) {
  for (const std::uint16_t device_id : {0x5100, 0x5600}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Fit(device_id);
    Open();
    const std::uint32_t others = Register(kEepromControl) & ~0x30u;
    EXPECT_EQ(HwlEnableFlashWrites(adapter_), HWL_SUCCESS);
    EXPECT_EQ(Register(kEepromControl), others | 0x20);
    EXPECT_EQ(HwlDisableFlashWrites(adapter_), HWL_SUCCESS);
    EXPECT_EQ(Register(kEepromControl), others | 0x10);
    Close();
  }
}

// The erase clears the write bits, starts with FLA bit 31 and waits for bit
// 30 to clear, 1 ms apart; EEPROM control is put back on either road.
TEST_F(Lan10gFlash, OrvikEraseWaitsForBusyAndRestoresEepromControl) {
  Fit(0x5600);
  Open();
  nic_->flash_switches.erase_ms = 2;  // bit 30 set this long
  ASSERT_EQ(HwlEnableFlashWrites(adapter_), HWL_SUCCESS);
  const std::uint32_t saved = Register(kEepromControl);
  nic_->registers.log.clear();
  std::uint64_t start = machine_.clock.Now();
  EXPECT_EQ(HwlEraseFlashImage(adapter_), HWL_SUCCESS);
  const std::vector<std::string> writes = Writes(nic_->registers.log);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[1], "FLA 80000000");
  char line[32];
  std::snprintf(line, sizeof line, "EEC %08X", saved & ~0x30u);
  EXPECT_EQ(writes[0], line);
  std::snprintf(line, sizeof line, "EEC %08X", saved);
  EXPECT_EQ(writes[2], line);
  EXPECT_EQ(Register(kEepromControl), saved);
  const std::uint64_t took = machine_.clock.Now() - start;
  EXPECT_GE(took, 2 * kSecond / 1000) << "polled until the erase ends";
  EXPECT_LT(took, 4 * kSecond / 1000) << "1 ms apart";
  EXPECT_EQ(nic_->fla_erases(), 1u);

  // Busy for ever: every poll at full length, then "Flash write failed".
  nic_->flash_switches.erase_never = true;
  HwlSetDebugMask(0x80000);
  (void)TakeTrace();
  start = machine_.clock.Now();
  nic_->registers.log.logging = false;
  EXPECT_EQ(HwlEraseFlashImage(adapter_), status::kFlashWriteFailed);
  EXPECT_GE(machine_.clock.Now() - start, std::uint64_t{gLan10gModulePolls.FlashErase - 1} * kSecond / 1000);
  EXPECT_EQ(Register(kEepromControl), saved);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
    return line.find("Erase did not succeed.") != std::string::npos;
  }));
  HwlSetDebugMask(0);
  Close();

  Fit(0x5400);
  Open();
  EXPECT_EQ(HwlEraseFlashImage(adapter_), status::kNotImplemented) << "orvik's alone";
}

}  // namespace
}  // namespace lan10g_test
