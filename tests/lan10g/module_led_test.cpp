// The 10-gigabit module's LED, its blink and the interrupt mask, on one
// controller per case: what reaches LED control 0x200 and the interrupt
// registers, in order and how far apart in virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hwl_defaults.h"
#include "sim/core/clock.h"
#include "support/lan10g_controller.h"

namespace lan10g_test {
namespace {

using Lan10gLed = Lan10gControllerTest;

constexpr std::uint32_t kLedControl = 0x200;
constexpr std::uint32_t kKept = 0x12345678;  // LED control before a blink

// The values written to LED control since the log was cleared.
std::vector<std::uint32_t> LedWrites(const sim::RegisterLog& log) {
  std::vector<std::uint32_t> writes;
  for (const sim::RegisterAccess& access : log) {
    if (access.write && access.offset == kLedControl) writes.push_back(static_cast<std::uint32_t>(access.value));
  }
  return writes;
}

// LED 2's mode (bits 16-19): 0xE on, 0xF off.
std::uint32_t Led2(std::uint32_t value) { return (value >> 16) & 0xF; }

// LED control with LED 2 in `mode`.
std::uint32_t WithLed2(std::uint32_t value, std::uint32_t mode) { return (value & ~0xF0000u) | mode << 16; }

TEST_F(Lan10gLed, SetLedDrivesLedTwo) {
  Fit(0x5200);
  Open();
  EXPECT_EQ(HwlSetLed(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Led2(Register(kLedControl)), 0xEu);
  EXPECT_EQ(HwlSetLed(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Led2(Register(kLedControl)), 0xFu);
}

// A blink without time only turns the LED off: tessal first puts its LED
// (bits 0-7) in the blink's mode, the velnik board whose LED sits in bits
// 8-15 those, the others nothing; LED control is given back as it was and
// no time passes.
TEST_F(Lan10gLed, ABlinkWithoutTimeOnlyTurnsTheLedOffAndRestoresLedControl) {
  const struct {
    std::uint16_t device_id;
    std::uint32_t seconds;
    std::uint32_t interval;
    std::uint32_t blink_mode;  // 0: not written
  } kCases[] = {
      {0x5400, 0, 500, 0x1234564E}, {0x520D, 0, 500, 0x12344E78}, {0x5200, 0, 500, 0},
      {0x5600, 0, 500, 0},          {0x5400, 5, 0, 0x1234564E},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " " << c.seconds << " s " << c.interval << " ms");
    Fit(c.device_id);
    Open();
    nic_->registers.Set(kLedControl, kKept);
    nic_->registers.log.clear();
    const std::uint64_t start = machine_.clock.Now();
    EXPECT_EQ(HwlBlinkLed(adapter_, c.seconds, c.interval), HWL_SUCCESS);
    std::vector<std::uint32_t> expected;
    if (c.blink_mode != 0) expected.push_back(c.blink_mode);
    expected.push_back(WithLed2(c.blink_mode != 0 ? c.blink_mode : kKept, 0xF));
    expected.push_back(kKept);
    EXPECT_EQ(LedWrites(nic_->registers.log), expected);
    EXPECT_EQ(Register(kLedControl), kKept);
    EXPECT_LT(machine_.clock.Now() - start, sim::kMillisecond) << "no wait";
    Close();
  }
}

// A whole blink: from off, one toggle per interval begun before the end,
// each followed by its wait, then off and LED control as it was.
TEST_F(Lan10gLed, ABlinkTogglesEachIntervalUntilTheTimeIsUp) {
  Fit(0x5400);
  Open();
  nic_->registers.Set(kLedControl, kKept);
  nic_->registers.log.clear();
  const std::uint64_t start = machine_.clock.Now();
  EXPECT_EQ(HwlBlinkLed(adapter_, 1, 300), HWL_SUCCESS);  // toggles at 0, 300, 600 and 900 ms
  std::vector<std::uint32_t> modes;
  std::vector<std::uint64_t> times;
  for (const sim::RegisterAccess& access : nic_->registers.log) {
    if (!access.write || access.offset != kLedControl) continue;
    modes.push_back(Led2(static_cast<std::uint32_t>(access.value)));
    times.push_back((access.time - start) / sim::kMillisecond);
  }
  // The blink mode write, four toggles, off, and the kept value.
  EXPECT_EQ(modes, (std::vector<std::uint32_t>{0x4, 0xE, 0xF, 0xE, 0xF, 0xF, 0x4}));
  EXPECT_EQ(times, (std::vector<std::uint64_t>{0, 0, 300, 600, 900, 1200, 1200}));
  EXPECT_EQ(Register(kLedControl), kKept);
}

// Blinks whose time or sum of intervals passes 32 bits of milliseconds end
// after their time, neither cut short nor endless.
TEST_F(Lan10gLed, ALongBlinkEndsAfterItsTime) {
  Fit(0x5200);
  Open();
  const struct {
    std::uint32_t seconds;
    std::uint32_t interval;
  } kCases[] = {{4294967, 0x80000000}, {4294968, 0xFFFFFFFF}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.seconds << " s " << c.interval << " ms");
    nic_->registers.Set(kLedControl, kKept);
    nic_->registers.log.clear();
    EXPECT_EQ(HwlBlinkLed(adapter_, c.seconds, c.interval), HWL_SUCCESS);
    std::vector<std::uint32_t> modes;
    for (const std::uint32_t value : LedWrites(nic_->registers.log)) modes.push_back(Led2(value));
    EXPECT_EQ(modes, (std::vector<std::uint32_t>{0xE, 0xF, 0xF, Led2(kKept)})) << "two toggles, off, kept";
  }
}

// Enable sets every mask bit; disable clears the auto-clear, every mask
// bit, the cause (by its read) and the other causes' mask, 1 µs apart.
TEST_F(Lan10gLed, InterruptsAreMaskedAndUnmaskedInOrder) {
  Fit(0x5400);
  Open();
  struct Access {
    std::uint32_t offset;
    bool write;
    std::uint32_t value;
    std::uint64_t microseconds;  // after the call began
    bool operator==(const Access&) const = default;
  };
  const auto accesses = [this](std::uint8_t enable) {
    nic_->registers.log.clear();
    const std::uint64_t start = machine_.clock.Now();
    EXPECT_EQ(HwlSetInterrupts(adapter_, enable), HWL_SUCCESS);
    std::vector<Access> seen;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      seen.push_back({access.offset, access.write, access.write ? static_cast<std::uint32_t>(access.value) : 0,
                      (access.time - start) / 1000});
    }
    return seen;
  };
  EXPECT_EQ(accesses(1), (std::vector<Access>{{0x880, true, 0xFFFFFFFF, 0}}));
  EXPECT_EQ(Register(0x880), 0xFFFFFFFFu);
  EXPECT_EQ(accesses(0), (std::vector<Access>{{0x810, true, 0, 0},
                                              {0x888, true, 0xFFFFFFFF, 1},
                                              {0x800, false, 0, 2},
                                              {0x11068, true, 0x000FFFFF, 3}}));
  EXPECT_EQ(Register(0x880), 0u);
}

}  // namespace
}  // namespace lan10g_test
