// The touch and sensor-platform capability rows, and the ten rows that show
// the touch controller's sensor information by the sensor's state.
#include "report/touch_getters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/output.h"
#include "engine/fwu_client.h"
#include "platform/touch_sensor.h"
#include "report/feature_getters.h"
#include "sim/devices/hid/hid.h"
#include "sim/machine.h"
#include "support/getter_run.h"
#include "support/hid_devices.h"

namespace {

// The rows in the report's order.
constexpr FeatureGetter kTouchRows[] = {
    GetTouchVendorId,   GetTouchDeviceId,   GetTouchHwRevision, GetTouchFwRevision,   GetTouchFrameSize,
    GetTouchFeedbackSize, GetTouchSensorMode, GetTouchMaxPoints,  GetTouchSpiFrequency, GetTouchSpiIoMode,
};
constexpr std::size_t kRowCount = sizeof(kTouchRows) / sizeof(kTouchRows[0]);
using RowTexts = std::vector<std::string>;

class TouchGettersTest : public ::testing::Test {
 protected:
  TouchGettersTest() : use_(machine_) {
    ResetOutputState();
    ResetFwuClient();
    ResetTouchSensorInfo();
    machine_.registry().SetString(test::kConfigKey, "Manufacturer", "0x7A1C");
    machine_.registry().SetString(test::kConfigKey, "Product", "0x0C21");
  }
  ~TouchGettersTest() override {
    ResetFwuClient();
    ResetTouchSensorInfo();
    EXPECT_TRUE(machine_.handles.open.empty());
    EXPECT_EQ(machine_.hid().open_handles, 0);
    EXPECT_TRUE(machine_.hid().preparsed.empty());
    EXPECT_EQ(machine_.registry().open_keys, 0);
    machine_.RunExitHandlers();
  }
  // A keyboard, then the touch controller answering `info`.
  void Controller(const sim::TouchSensorFields& info) {
    sim::HidDevice touch = test::TouchController();
    touch.touch->info = info;
    machine_.hid().devices = {test::HidDevice(0x1B2F, 0x0101, 0, 9), touch};
  }
  static RowTexts RunRows() {
    RowTexts texts;
    for (FeatureGetter getter : kTouchRows) {
      const test::GetterOutcome got = test::RunGetter(getter);
      EXPECT_EQ(got.code, 0);
      texts.push_back(got.value);
    }
    return texts;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

TEST_F(TouchGettersTest, CapabilityRows) {
  const struct Case {
    FeatureGetter getter;
    int bit;
  } kRows[] = {{GetPadsenseCapability, 4}, {GetDravikCapability, 25}};
  for (const Case& row : kRows) {
    const std::uint32_t bit = 1u << row.bit;
    const struct {
      std::uint32_t capabilities, enablement;
      const char* value;
    } kWords[] = {
        {bit, bit, "PRESENT/ENABLED"},
        {bit, ~bit, "PRESENT/DISABLED"},
        {~bit, 0xFFFFFFFF, "NOT PRESENT"},
        {0, 0, "NOT PRESENT"},
    };
    for (const auto& w : kWords) {
      FwCapabilities = w.capabilities;
      FeatureEnablement = w.enablement;
      const test::GetterOutcome got = test::RunGetter(row.getter);
      EXPECT_EQ(got.code, 0) << row.bit;
      EXPECT_EQ(got.value, w.value) << "bit " << row.bit << " with 0x" << std::hex << w.capabilities << ", 0x"
                                    << w.enablement;
    }
  }
  EXPECT_EQ(machine_.console.text, "");
}

TEST_F(TouchGettersTest, SensorInformationToText) {
  const struct Case {
    const char* name;
    sim::TouchSensorFields info;
    RowTexts texts;
  } kCases[] = {
      {"valid (10)",
       {10, 0x7A1C, 0x4D12, 0x3, 0x00010842, 0x1A40, 0x200, 1, 10, 2, 2},
       {"0x7A1C", "0x4D12", "0x3", "0x10842", "0x1A40", "0x200", "Raw Data", "10", "30 Mhz", "Quad"}},
      {"valid (0)",
       {0, 0, 0xFFFF, 0xFFFFFFFF, 0, 0x80000000, 1, 0, 255, 1, 0},
       {"0x0", "0xFFFF", "0xFFFFFFFF", "0x0", "0x80000000", "0x1", "HID", "255", "17 Mhz", "Single"}},
      // Codes without a name: the 8-bit codes are taken as signed.
      {"other codes",
       {10, 1, 2, 3, 4, 5, 6, 7, 0, 0x90, 0x7F},
       {"0x1", "0x2", "0x3", "0x4", "0x5", "0x6", "0x7", "0", "0xFFFFFF90", "0x7F"}},
      {"more codes",
       {10, 1, 2, 3, 4, 5, 6, 2, 1, 0, 0xFF},
       {"0x1", "0x2", "0x3", "0x4", "0x5", "0x6", "0x2", "1", "0x0", "0xFFFFFFFF"}},
      {"frequency code 3, dual I/O", {0, 1, 2, 3, 4, 5, 6, 0, 5, 3, 1}, {"0x1", "0x2", "0x3", "0x4", "0x5", "0x6", "HID", "5", "0x3", "Dual"}},
      {"sensor not found", {6, 1, 2, 3, 4, 5, 6, 0, 5, 1, 1}, RowTexts(kRowCount, "Sensor Not Found")},
      {"sensor state 3", {3, 1, 2, 3, 4, 5, 6, 0, 5, 1, 1}, RowTexts(kRowCount, "Not Available")},
      {"sensor state 11", {11, 1, 2, 3, 4, 5, 6, 0, 5, 1, 1}, RowTexts(kRowCount, "Not Available")},
  };
  for (const Case& c : kCases) {
    ResetTouchSensorInfo();
    Controller(c.info);
    EXPECT_EQ(RunRows(), c.texts) << c.name;
    EXPECT_EQ(machine_.hid().devices[1].opens, 1) << c.name << ": asked once, then kept";
  }
  EXPECT_EQ(machine_.console.text, "");
}

// Only an answer is kept: without the controller every row looks again.
TEST_F(TouchGettersTest, NoControllerGivesNotAvailable) {
  machine_.hid().devices = {test::HidDevice(0x1B2F, 0x0101, 0, 9)};
  EXPECT_EQ(RunRows(), RowTexts(kRowCount, "Not Available"));
  EXPECT_EQ(machine_.hid().devices[0].opens, static_cast<int>(kRowCount)) << "one search per row";
  EXPECT_EQ(machine_.console.text, "");

  Controller({10, 0x7A1C, 0x4D12, 0x3, 0x00010842, 0x1A40, 0x200, 0, 10, 2, 2});
  EXPECT_EQ(test::RunGetter(GetTouchSensorMode).value, "HID");
}

// A controller that does not answer: the platform layer reports it, the
// rows show "Not Available" and succeed.
TEST_F(TouchGettersTest, SilentControllerGivesNotAvailable) {
  Controller({10, 0x7A1C, 0x4D12, 0x3, 0x00010842, 0x1A40, 0x200, 0, 10, 2, 2});
  machine_.hid().devices[1].touch->get_feature_fails = 1000;
  const test::GetterOutcome got = test::RunGetter(GetTouchVendorId);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.value, "Not Available");
  EXPECT_NE(machine_.console.text.find("Error 483"), std::string::npos) << machine_.console.text;
}

TEST(TouchGettersOnTheDefaultMachine, EveryRowHasItsValue) {
  ResetTouchSensorInfo();
  test::ExpectDefaultMachineValues({
      {GetTouchVendorId, "0x7A1C"},
      {GetTouchDeviceId, "0x4D12"},
      {GetTouchHwRevision, "0x3"},
      {GetTouchFwRevision, "0x10842"},
      {GetTouchFrameSize, "0x1A40"},
      {GetTouchFeedbackSize, "0x200"},
      {GetTouchSensorMode, "Raw Data"},
      {GetTouchMaxPoints, "10"},
      {GetTouchSpiFrequency, "30 Mhz"},
      {GetTouchSpiIoMode, "Quad"},
  });
  ResetTouchSensorInfo();
}

}  // namespace
