// The gigabit module's LEDs and blinking, thermal sensors, NVM image
// version, PBA string, hardware information, pool masks, and the host
// commands and transmit arbitration that only the module calls.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_i_diagnostics.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

constexpr std::uint32_t kLed = 0x0E00;

// Every call that reaches the LED operation, in order.
std::vector<std::uint8_t> gLedCalls;
HWL_STATUS CountingSetLed(HwlAdapter* adapter, std::uint8_t on) {
  gLedCalls.push_back(on);
  return HwlGbe1SetLed(adapter, on);
}

class Gbe1Diagnostics : public Gbe1Test {
 protected:
  void SetUp() override { gLedCalls.clear(); }

  void OpenCode(std::uint32_t code, std::uint32_t flags = GBE1_INIT_CLAIMED) {
    Fit(DeviceIdOfCode(code));
    Open(flags);
  }
  // A 512-word SPI part whose size word says so.
  static std::vector<std::uint16_t> Image512() {
    std::vector<std::uint16_t> image = NvmImage(0x3000, {{0x12, 0x4C13}});
    image.resize(512, 0);
    return image;
  }
  void OpenSpi(std::uint32_t code, std::vector<std::uint16_t> image) {
    Fit(DeviceIdOfCode(code));
    nic_->UseSpi(std::move(image), 16, 32);
    Open(kOpenWithNvm);
  }
  void Write(std::uint32_t offset, std::uint32_t value) {
    ASSERT_EQ(HwlWriteMacRegister32(adapter_, offset, value), HWL_SUCCESS);
  }
  std::vector<std::uint32_t> WritesTo(std::uint32_t offset) const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& a : nic_->registers.log) {
      if (a.write && a.offset == offset) values.push_back(static_cast<std::uint32_t>(a.value));
    }
    return values;
  }
  std::uint64_t ElapsedMs(std::uint64_t since) const { return (machine_.clock.Now() - since) / sim::kMillisecond; }
};

// ---- LEDs ---------------------------------------------------------------------------------------------
TEST_F(Gbe1Diagnostics, Code31BlinksInSoftwareThroughTheLedOperationAndRestoresTheRegister) {
  OpenCode(31);
  adapter_->Operations.SetLed = CountingSetLed;
  Write(kLed, 0x07060504);
  const struct {
    std::uint32_t seconds;
    std::uint32_t interval;
    HWL_STATUS status;
    std::size_t toggles;
  } cases[] = {
      {2, 250, HWL_SUCCESS, 8},
      {0, 250, HWL_INVALID_PARAMETER, 0},
      {1, 0, HWL_INVALID_PARAMETER, 0},
      // 4294968 s is 4294968000 ms, past 32 bits: two intervals of 0xFFFFFFFF ms.
      {4294968, 0xFFFFFFFF, HWL_SUCCESS, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    gLedCalls.clear();
    EXPECT_EQ(HwlBlinkLed(adapter_, c.seconds, c.interval), c.status);
    EXPECT_EQ(gLedCalls.size(), c.toggles);
    for (std::size_t i = 0; i < gLedCalls.size(); ++i) EXPECT_EQ(gLedCalls[i], i & 1);
    EXPECT_EQ(Register(kLed), 0x07060504u);
    // The NVM was set up for the LEDs once and is remembered.
    EXPECT_NE(adapter_->InitFlags & GBE1_INIT_NVM, 0u);
  }
  // Code 31's LED operation works the invert bits of LEDs 0-2.
  ASSERT_EQ(HwlSetLed(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(kLed), 0x07464544u);
  ASSERT_EQ(HwlSetLed(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kLed), 0x07060504u);
}

TEST_F(Gbe1Diagnostics, ChipsetsOpenedWithoutTheNvmTakeTheLedModesFromTheSettingsWord) {
  OpenCode(50);
  Write(kLed, 0x44332211);
  EXPECT_EQ(HwlBlinkLed(adapter_, 0, 100), HWL_INVALID_PARAMETER);
  EXPECT_EQ(hw_->mac.ledctl_default, 0x44332211u);
  EXPECT_EQ(hw_->mac.ledctl_mode1, 0x440F0F11u);  // LED 1 0x0F, LED 2 0x0F
  EXPECT_EQ(hw_->mac.ledctl_mode2, 0x440F0E11u);  // LED 1 0x0E, LED 2 0x0F
  EXPECT_EQ(Register(kLed), 0x44332211u);
  EXPECT_EQ(adapter_->InitFlags & GBE1_INIT_NVM, 0u);

  // Each nibble value once: 2-3 touch mode 2, 4 and 7 mode 1, 5, 6, 8, 9 both.
  const struct {
    std::uint16_t word;
    std::uint32_t mode1;
    std::uint32_t mode2;
  } cases[] = {
      {0x2345, 0x44330E0E, 0x0E0F220E},
      {0x6789, 0x0E0F0F0F, 0x0F330E0F},
      {0x0000, 0x44332211, 0x44332211},
  };
  for (const auto& c : cases) {
    _HwlGbe1InitLedsFromSettingsWord(adapter_, c.word);
    EXPECT_EQ(hw_->mac.ledctl_mode1, c.mode1) << std::hex << c.word;
    EXPECT_EQ(hw_->mac.ledctl_mode2, c.mode2) << std::hex << c.word;
  }
}

TEST_F(Gbe1Diagnostics, TheHardwareBlinkCountsOnTheFourLedsInStepsOfTheInterval) {
  OpenCode(65);
  Write(kLed, 0x12345678);
  const struct {
    std::uint32_t seconds;
    std::uint32_t interval;
    std::uint64_t step;
    std::uint64_t rounds;
  } cases[] = {
      {1, 1000, 100, 3},   // at least 64 steps, less the last 16
      {1, 3200, 200, 3},   // from 1600 ms a sixteenth of the interval
      {10, 1000, 100, 6},  // ten seconds in 16-step rounds
      // Both the milliseconds and 64 steps pass 32 bits.
      {4294968, 0xFFFFFFF0, 0x0FFFFFFF, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    nic_->registers.log.clear();
    const std::uint64_t before = machine_.clock.Now();
    EXPECT_EQ(HwlBlinkLedHardware(adapter_, c.seconds, c.interval), HWL_SUCCESS);
    EXPECT_GE(ElapsedMs(before), c.rounds * 16 * c.step);
    EXPECT_LT(ElapsedMs(before), (c.rounds * 16 + 1) * c.step);
    const std::vector<std::uint32_t> writes = WritesTo(kLed);
    ASSERT_EQ(writes.size(), c.rounds * 16 + 1);
    EXPECT_EQ(writes[0], 0x0E0E0E0Eu);
    EXPECT_EQ(writes[5], 0x0E0F0E0Fu);   // LEDs 0 and 2
    EXPECT_EQ(writes[15], 0x0F0F0F0Fu);
    EXPECT_EQ(writes[16], 0x0E0E0E0Eu);  // the next round
    EXPECT_EQ(writes.back(), 0x12345678u);
  }
}

TEST_F(Gbe1Diagnostics, Code67BlinksTwoStatesThroughThePinMuxForFiveTimesAsLong) {
  OpenCode(67, 0);
  Write(kLed, 0x12345678);
  Write(0x8130, 0xABCD);
  nic_->registers.log.clear();
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(HwlBlinkLedHardware(adapter_, 1, 1000), HWL_SUCCESS);
  // 6400 ms x 5 in rounds of 1600 while more than 1600 is left: 19 of 500 ms.
  EXPECT_GE(ElapsedMs(before), 19u * 500);
  EXPECT_LT(ElapsedMs(before), 20u * 500);
  std::vector<std::uint32_t> expected;
  for (int i = 0; i < 19; ++i) expected.push_back(i % 2 == 0 ? 0xF : 0xE);
  expected.push_back(0x12345678);
  EXPECT_EQ(WritesTo(kLed), expected);
  EXPECT_EQ(WritesTo(0x8130), (std::vector<std::uint32_t>{0x3210, 0xABCD}));
}

// ---- thermal sensors -----------------------------------------------------------------------------------
TEST_F(Gbe1Diagnostics, TheSensorStateTakesAlarmsFirstThenEnabledSensorsOverThreshold) {
  OpenCode(65);
  hw_->phy.media_type = lan1g_media_type_copper;
  const struct {
    std::uint32_t status;
    std::uint32_t enabled;  // bit i: sensor control word i enabled
    std::uint32_t state;
    std::uint8_t overheated;
  } cases[] = {
      {0x00000000, 0x7, 0, 0}, {0x00000003, 0x0, 2, 0}, {0x00000002, 0x7, 1, 0},
      {0x20000000, 0x1, 3, 1}, {0x20000000, 0x6, 0, 1}, {0x00200000, 0x2, 3, 1},
      {0x00002000, 0x4, 3, 1}, {0x00002000, 0x3, 0, 1}, {0x00000100, 0x7, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    nic_->registers.Set(sim::lan1g::kThermalStatus, c.status);
    nic_->registers.Set(sim::lan1g::kThermalControl0, (c.enabled & 1) != 0 ? 0x01000000 : 0x00FFFFFF);
    nic_->registers.Set(sim::lan1g::kThermalControl1, (c.enabled & 2) != 0 ? 0x01000000 : 0);
    nic_->registers.Set(sim::lan1g::kThermalControl2, (c.enabled & 4) != 0 ? 0x01000000 : 0);
    std::uint32_t state = 99;
    EXPECT_EQ(HwlGetThermalSensorState(adapter_, &state), HWL_SUCCESS);
    EXPECT_EQ(state, c.state);
    std::uint8_t overheated = 99;
    EXPECT_EQ(HwlCheckOverheating(adapter_, &overheated), HWL_SUCCESS);
    EXPECT_EQ(overheated, c.overheated);
    EXPECT_EQ(Register(sim::lan1g::kSemaphore) & sim::lan1g::kSemaphoreSoftware, 0u);  // given back
  }
}

TEST_F(Gbe1Diagnostics, AHeldSemaphoreMakesTheSensorsUnavailableExceptOnFiber) {
  OpenCode(65);
  nic_->firmware.holds_semaphore = true;
  nic_->Apply();
  nic_->registers.Set(sim::lan1g::kThermalStatus, 0x1);
  std::uint32_t state = 99;
  std::uint8_t overheated = 99;
  hw_->phy.media_type = lan1g_media_type_copper;
  EXPECT_EQ(HwlGetThermalSensorState(adapter_, &state), status::kResourceIsUnavailable);
  EXPECT_EQ(HwlCheckOverheating(adapter_, &overheated), status::kResourceIsUnavailable);
  EXPECT_EQ(state, 99u);
  EXPECT_EQ(overheated, 99);

  for (lan1g_media_type media : {lan1g_media_type_fiber, lan1g_media_type_internal_serdes}) {
    hw_->phy.media_type = media;
    nic_->registers.log.clear();
    EXPECT_EQ(HwlGetThermalSensorState(adapter_, &state), HWL_SUCCESS);
    EXPECT_EQ(state, 4u);
    EXPECT_TRUE(WritesTo(sim::lan1g::kSemaphore).empty());
  }
}

TEST_F(Gbe1Diagnostics, ThermalOperationsAreStoredFromCode65AndTheDataReadIsTraced) {
  OpenCode(64);
  std::uint8_t overheated = 0;
  std::uint32_t state = 0;
  EXPECT_EQ(HwlCheckOverheating(adapter_, &overheated), status::kNotImplemented);
  EXPECT_EQ(HwlGetThermalSensorState(adapter_, &state), status::kNotImplemented);
  EXPECT_EQ(HwlBlinkLedHardware(adapter_, 1, 1000), status::kNotImplemented);

  std::uint8_t data[16] = {};
  const struct {
    std::uint32_t code;
    HWL_STATUS status;
  } cases[] = {{65, HWL_SUCCESS}, {67, status::kNotImplemented}};  // the shared code reads code 65's sensors only
  for (const auto& c : cases) {
    OpenCode(c.code);
    HwlSetDebugMask(GBE1_TRACE_ENTRY);
    (void)TakeTrace();
    EXPECT_EQ(HwlReadThermalData(adapter_, data), c.status);
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
      return line == "00010000 Entering _HwlTamsinReadThermalData";
    }));
    HwlSetDebugMask(0);
  }
}

// ---- image version and PBA -----------------------------------------------------------------------------
TEST_F(Gbe1Diagnostics, TheNvmImageVersionFollowsWord0x51ToItsBlock) {
  const struct {
    std::uint16_t pointer;  // word 0x51
    std::uint16_t block;    // word pointer + 1
    HWL_STATUS status;
    const char* text;
  } cases[] = {
      {0x80, 0x100, HWL_SUCCESS, "DATE:12-31-20 REV:1.35"},
      {0xFFFF, 0, status::kEepromIndexIsBadOrOutOfRange, nullptr},  // the block word lies past the part
      {0x80, 0x1F9, status::kEepromIndexIsBadOrOutOfRange, nullptr},  // word B + 7 lies past the part: no text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer);
    std::vector<std::uint16_t> image = Image512();
    image[0x51] = c.pointer;
    if (c.pointer < 0x1FF) image[c.pointer + 1u] = c.block;
    const std::uint16_t words[3] = {0x0C1F, 0xAA14, 0x0123};
    for (std::uint32_t i = 0; i < 3 && c.block + 5u + i < image.size(); ++i) image[c.block + 5u + i] = words[i];
    OpenSpi(65, std::move(image));
    char text[HWL_FIRMWARE_VERSION_TEXT_SIZE];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(HwlGetFirmwareVersion(adapter_, text), c.status);
    if (c.text != nullptr) {
      EXPECT_STREQ(text, c.text);
    } else {
      EXPECT_EQ(text[0], 'x');
    }
  }
  OpenCode(64);
  char text[HWL_FIRMWARE_VERSION_TEXT_SIZE] = {};
  EXPECT_EQ(HwlGetFirmwareVersion(adapter_, text), status::kNotImplemented);
}

TEST_F(Gbe1Diagnostics, ThePbaStringReportsTheRoomItNeeds) {
  OpenSpi(65, Image512());
  std::uint8_t text[16];
  std::uint32_t length = 5;
  EXPECT_EQ(HwlReadPbaString(adapter_, text, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlReadPbaString(adapter_, text, &length), status::kNotEnoughSpace);
  EXPECT_EQ(length, 11u);
  EXPECT_EQ(HwlReadPbaString(adapter_, text, &length), HWL_SUCCESS);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(text)), 10u);
}

TEST_F(Gbe1Diagnostics, Code69HasNoPbaAndSaysSoOnlyWhereItFits) {
  OpenCode(69);
  std::uint8_t text[8];
  std::memset(text, 'x', sizeof text);
  std::uint32_t length = 3;
  EXPECT_EQ(HwlReadPbaString(adapter_, text, &length), status::kNotEnoughSpace);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(HwlReadPbaString(adapter_, text, &length), HWL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<const char*>(text), "N/A");
  EXPECT_EQ(text[4], 'x');
}

// ---- hardware information and masks --------------------------------------------------------------------
TEST_F(Gbe1Diagnostics, TheHardwareInformationIsDecodedIntoTheFortyByteRecord) {
  OpenCode(65);
  // Each field's bits reversed over its width: 1, 6, 1, 3, 1/0, 5/1, 0/1, 1.
  nic_->registers.Set(sim::lan1g::kHardwareInfoLow, 0x8030081A);
  nic_->registers.Set(sim::lan1g::kHardwareInfoHigh, 0x00040D10);
  std::uint8_t raw[40];
  std::memset(raw, 0xAA, sizeof raw);
  ASSERT_EQ(HwlGetHardwareInfoRecord(adapter_, raw), HWL_SUCCESS);
  EXPECT_EQ(raw[17], 6);  // field 4 at its fixed offset
  EXPECT_EQ(raw[4], 0);   // padding zeroed
  HwlGbe1HardwareInfo r;
  std::memcpy(&r, raw, sizeof r);
  EXPECT_EQ(r.Valid, 1);
  EXPECT_EQ(r.Value, 0x00040D108030081Aull);
  EXPECT_EQ(r.F1, 1);
  EXPECT_EQ(r.F2, 6);
  EXPECT_EQ(r.F3, 1);
  EXPECT_EQ(r.F4, 3);
  EXPECT_EQ(r.F5, 1u);
  EXPECT_EQ(r.F6, 0);
  EXPECT_EQ(r.F7, 5);
  EXPECT_EQ(r.F7Flag, 1);
  EXPECT_EQ(r.F8, 0);
  EXPECT_EQ(r.F8Flag, 1);
  EXPECT_EQ(r.F9, 1);

  // Field 4 of 13 (0b1101 stored reversed): filled but not valid.
  nic_->registers.Set(sim::lan1g::kHardwareInfoLow, 0x2C);
  nic_->registers.Set(sim::lan1g::kHardwareInfoHigh, 0);
  EXPECT_EQ(HwlGetHardwareInfoRecord(adapter_, raw), status::kNotImplemented);
  std::memcpy(&r, raw, sizeof r);
  EXPECT_EQ(r.Valid, 0);
  EXPECT_EQ(r.F2, 13);
  EXPECT_EQ(r.Value, 0x2Cull);

  nic_->registers.Set(sim::lan1g::kHardwareInfoLow, 0);
  EXPECT_EQ(HwlGetHardwareInfoRecord(adapter_, raw), status::kNotImplemented);
  EXPECT_EQ(raw[0], 0);
  EXPECT_EQ(raw[17], 0);

  OpenCode(52);
  nic_->registers.Set(sim::lan1g::kHardwareInfoLow, 0x18);
  EXPECT_EQ(HwlGetHardwareInfoRecord(adapter_, raw), status::kNotImplemented);
  EXPECT_EQ(raw[17], 0);
}

TEST_F(Gbe1Diagnostics, ThePoolMaskFollowsTheMacCode) {
  const struct {
    std::uint32_t code;
    std::uint32_t mask;
  } cases[] = {{20, 0}, {31, 0x1F}, {60, 0xC0000F0F}, {62, 0x1FFFFFF}, {64, 0x1FFFFFF},
               {67, 0x1FFFFFF}, {68, 0x1F}, {69, 0x1F}};
  for (const auto& c : cases) {
    OpenCode(c.code);
    EXPECT_EQ(HwlGetMsixVectorMask(adapter_), c.mask) << c.code;
  }
}

// ---- host commands and transmit arbitration ------------------------------------------------------------
TEST_F(Gbe1Diagnostics, HostCommandsNeedTheManageabilitySubsystem) {
  const std::uint8_t bytes[4] = {0x2F, 0, 0, 0};
  EXPECT_EQ(_HwlGbe1HostInterfaceChecksum(bytes, 0), 0xD1);
  OpenCode(65);
  hw_->mac.arc_subsystem_valid = false;
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlGbe1SendHostInterfaceCommand(adapter_, 0x2F), status::kHostInterfaceCommandFailure);
  EXPECT_EQ(_HwlGbe1SendHostInterfaceSequence(adapter_), status::kHostInterfaceCommandFailure);
  EXPECT_TRUE(nic_->registers.log.empty());
}

TEST_F(Gbe1Diagnostics, TransmitArbitrationBySeries) {
  const struct {
    std::uint32_t code;
    std::uint32_t transmit_control;  // bit 28 decides queue 1's bit 28
    std::uint32_t queue0;            // 0x3828 after
    std::uint32_t arbitration0;      // 0x3840 after, from 0x78000001
    std::uint32_t queue1;            // 0x3928 after
    std::uint32_t arbitration1;      // 0x3940 after, from 0x16000000
  } cases[] = {
      {20, 0x00000000, 0x00400000, 0x03A00001, 0x00400000, 0x17000000},
      {20, 0x10000000, 0x00400000, 0x03A00001, 0x00400000, 0x07000000},
      {40, 0x10000000, 0x00404000, 0x00000001, 0x00400000, 0x06000000},
      {50, 0x00000000, 0x00400000, 0x05800001, 0x00400000, 0x17000000},
      {62, 0x00000000, 0x00000000, 0x78000001, 0x00000000, 0x16000000},  // outside 20-59: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    OpenCode(c.code);
    hw_->phy.media_type = lan1g_media_type_copper;
    Write(0x0400, c.transmit_control);
    Write(0x3828, 0);
    Write(0x3840, 0x78000001);
    Write(0x3928, 0);
    Write(0x3940, 0x16000000);
    _HwlGbe1SetTransmitArbitration(adapter_);
    EXPECT_EQ(Register(0x3828), c.queue0);
    EXPECT_EQ(Register(0x3840), c.arbitration0);
    EXPECT_EQ(Register(0x3928), c.queue1);
    EXPECT_EQ(Register(0x3940), c.arbitration1);
  }
  // 30 and 31 work the extended and device control instead.
  OpenCode(31);
  Write(0x0018, 0x00800000);
  _HwlGbe1SetTransmitArbitration(adapter_);
  EXPECT_EQ(Register(0x0018) & 0x00C00000, 0x00400000u);
  EXPECT_EQ(Register(0x0000) & 0x20000000, 0u);
}

}  // namespace
}  // namespace gbe1_test
