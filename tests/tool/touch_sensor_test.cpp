// The touch controller's sensor information over HID: finding the device by
// the driver service's registry values and its input report length, the
// feature report out and back with their retries, the answer's checks, the
// once-per-run cache, and every road giving back its handles and preparsed
// data.
#include "platform/touch_sensor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/output.h"
#include "os/files.h"
#include "sim/devices/hid/hid.h"
#include "sim/machine.h"
#include "sim/core/wall_clock.h"
#include "support/hid_devices.h"
#include "support/quilmet_run.h"

namespace {

constexpr std::uint16_t kVendor = 0x7A1C;
constexpr std::uint16_t kProduct = 0x0C21;
constexpr char kMessage[] =
    "\nError 483: Communication error between application and Arvane(R) Warden module (Arvane(R) Padsense client).\n";

// A keyboard, the touch controller, and a second keyboard after it.
struct TouchMachine {
  sim::Machine machine;
  sim::ScopedMachine use{machine};

  TouchMachine() {
    ResetOutputState();
    ResetTouchSensorInfo();
    machine.registry().SetString(test::kConfigKey, "Manufacturer", "0x7A1C");
    machine.registry().SetString(test::kConfigKey, "Product", "0x0C21");
    machine.hid().devices = {test::HidDevice(0x1B2F, 0x0101, 0, 9), test::TouchController(), test::HidDevice(0x1B2F, 0x0102, 3, 9)};
  }
  ~TouchMachine() {
    ResetTouchSensorInfo();
    ResetOutputState();
  }

  sim::HidDevice& touch() { return machine.hid().devices[1]; }
  std::vector<int> opens() const {
    std::vector<int> counts;
    for (const sim::HidDevice& device : machine.hid().devices) counts.push_back(device.opens);
    return counts;
  }
};

void ExpectInfo(const TouchSensorInfo& got, const sim::TouchSensorFields& want, const std::string& name) {
  EXPECT_EQ(got.SensorState, want.state) << name;
  EXPECT_EQ(got.VendorId, want.vendor_id) << name;
  EXPECT_EQ(got.DeviceId, want.device_id) << name;
  EXPECT_EQ(got.HwRevisionId, want.hw_revision) << name;
  EXPECT_EQ(got.FwRevisionId, want.fw_revision) << name;
  EXPECT_EQ(got.FrameSize, want.frame_size) << name;
  EXPECT_EQ(got.FeedbackSize, want.feedback_size) << name;
  EXPECT_EQ(got.SensorMode, want.sensor_mode) << name;
  EXPECT_EQ(got.MaxTouchPoints, want.max_touch_points) << name;
  EXPECT_EQ(got.SpiFrequency, want.spi_frequency) << name;
  EXPECT_EQ(got.SpiIoMode, want.spi_io_mode) << name;
}

// The error log an error message opened is the output layer's, closed at exit.
void ExpectAllGivenBack(const sim::Machine& machine, const std::string& name) {
  SCOPED_TRACE(name);
  CloseLogFiles();
  test::ExpectNothingLeft(machine);
  EXPECT_EQ(machine.hid().open_handles, 0);
}

TEST(TouchSensor, Outcomes) {
  using Setup = std::function<void(TouchMachine&)>;
  const struct Case {
    const char* name;
    Setup setup;
    int code;
    std::uint64_t elapsed_ms;  // the retries' sleeps
    std::vector<int> opens;    // per device, in enumeration order
    std::size_t sets;          // feature writes the controller saw
    int gets;                  // feature reads
  } kCases[] = {
      {"answers", [](TouchMachine&) {}, 0, 0, {1, 1, 0}, 1, 1},
      {"no Product value",
       [](TouchMachine& m) { m.machine.registry().Key(test::kConfigKey).values.erase("product"); },
       484,
       0,
       {0, 0, 0},
       0,
       0},
      {"no Manufacturer value",
       [](TouchMachine& m) { m.machine.registry().Key(test::kConfigKey).values.erase("manufacturer"); },
       484,
       0,
       {0, 0, 0},
       0,
       0},
      {"IDs as decimal text",
       [](TouchMachine& m) {
         m.machine.registry().SetString(test::kConfigKey, "Manufacturer", "31260");
         m.machine.registry().SetString(test::kConfigKey, "Product", "3105");
       },
       0,
       0,
       {1, 1, 0},
       1,
       1},
      {"vendor ID with its top bit set",
       [](TouchMachine& m) {
         m.machine.registry().SetString(test::kConfigKey, "Manufacturer", "0x9A1C");
         m.touch().vendor_id = 0x9A1C;
       },
       0,
       0,
       {1, 1, 0},
       1,
       1},
      {"other product", [](TouchMachine& m) { m.touch().product_id = 0x0C22; }, 484, 0, {1, 1, 1}, 0, 0},
      {"other vendor", [](TouchMachine& m) { m.touch().vendor_id = 0x7A1D; }, 484, 0, {1, 1, 1}, 0, 0},
      {"input report of 512 bytes skipped",
       [](TouchMachine& m) { m.touch().input_report_length = 512; },
       484,
       0,
       {1, 1, 1},
       0,
       0},
      {"a collection with the same IDs and a 64-byte input report comes first",
       [](TouchMachine& m) {
         m.machine.hid().devices.insert(m.machine.hid().devices.begin() + 1, test::HidDevice(kVendor, kProduct, 5, 64));
       },
       0,
       0,
       {1, 1, 1, 0},
       1,
       1},
      {"open refused", [](TouchMachine& m) { m.touch().open_fails = true; }, 484, 0, {1, 1, 1}, 0, 0},
      {"detail unreadable", [](TouchMachine& m) { m.touch().detail_fails = true; }, 484, 0, {1, 0, 1}, 0, 0},
      {"attributes fail", [](TouchMachine& m) { m.touch().attributes_fail = true; }, 484, 0, {1, 1, 1}, 0, 0},
      {"preparsed data unavailable",
       [](TouchMachine& m) { m.touch().preparsed_fails = true; },
       484,
       0,
       {1, 1, 1},
       0,
       0},
      {"no HID device", [](TouchMachine& m) { m.machine.hid().devices.clear(); }, 484, 0, {}, 0, 0},
      {"answer with report ID 0x5B",
       [](TouchMachine& m) { m.touch().touch->answer_report_id = 0x5B; },
       483,
       0,
       {1, 1, 0},
       1,
       1},
      {"answer with a command echo of 0",
       [](TouchMachine& m) { m.touch().touch->answer_echo = 0; },
       483,
       0,
       {1, 1, 0},
       1,
       1},
      {"request fails four times",
       [](TouchMachine& m) { m.touch().touch->set_feature_fails = 4; },
       0,
       40,
       {1, 1, 0},
       5,
       1},
      {"request fails ten times",
       [](TouchMachine& m) { m.touch().touch->set_feature_fails = 10; },
       483,
       100,
       {1, 1, 0},
       10,
       0},
      {"answer fails nine times",
       [](TouchMachine& m) { m.touch().touch->get_feature_fails = 9; },
       0,
       90,
       {1, 1, 0},
       1,
       10},
      {"answer fails ten times",
       [](TouchMachine& m) { m.touch().touch->get_feature_fails = 10; },
       483,
       100,
       {1, 1, 0},
       1,
       10},
  };
  for (const Case& c : kCases) {
    TouchMachine m;
    c.setup(m);
    TouchSensorInfo info{};
    std::memset(&info, 0xEE, sizeof(info));
    const std::uint64_t before = m.machine.clock.NowMicroseconds();
    EXPECT_EQ(GetTouchSensorInfo(&info), c.code) << c.name;
    const std::uint64_t elapsed_us = m.machine.clock.NowMicroseconds() - before;
    EXPECT_GE(elapsed_us, c.elapsed_ms * 1000) << c.name;
    EXPECT_LT(elapsed_us, c.elapsed_ms * 1000 + 1000) << c.name;
    EXPECT_EQ(m.machine.console.text, c.code == 483 ? kMessage : "") << c.name;
    EXPECT_EQ(m.opens(), c.opens) << c.name;
    const sim::HidDevice* touch = m.machine.hid().devices.empty() ? nullptr : m.machine.hid().Find(test::TouchController().path);
    EXPECT_EQ(touch == nullptr ? 0 : touch->features_set.size(), c.sets) << c.name;
    EXPECT_EQ(touch == nullptr ? 0 : touch->features_got, c.gets) << c.name;
    if (c.code == 0) {
      ExpectInfo(info, touch->touch->info, c.name);
    } else {
      EXPECT_EQ(info.SensorState, 0xEEEEEEEEu) << c.name << ": the output is left alone";
    }
    ExpectAllGivenBack(m.machine, c.name);
  }
}

TEST(TouchSensor, RequestCarriesCommandAndTime) {
  TouchMachine m;
  m.machine.clock.AdvanceTo(75 * sim::kSecond);
  TouchSensorInfo info{};
  ASSERT_EQ(GetTouchSensorInfo(&info), 0);
  ASSERT_EQ(m.touch().features_set.size(), 1u);
  const std::vector<std::uint8_t>& request = m.touch().features_set[0];
  ASSERT_EQ(request.size(), 514u);
  std::vector<std::uint8_t> want(514, 0);
  const std::uint32_t now = static_cast<std::uint32_t>(sim::kMachineStartTime + 75);
  want[0] = 0x5A;
  want[1] = 8;
  for (int i = 0; i < 4; ++i) want[5 + i] = static_cast<std::uint8_t>(now >> (8 * i));
  EXPECT_EQ(request, want);
}

TEST(TouchSensor, OneQueryPerRunUntilReset) {
  TouchMachine m;
  TouchSensorInfo first{};
  ASSERT_EQ(GetTouchSensorInfo(&first), 0);
  const sim::TouchSensorFields asked = m.touch().touch->info;
  m.touch().touch->info.state = 6;  // the controller would now say otherwise

  TouchSensorInfo second{};
  EXPECT_EQ(GetTouchSensorInfo(&second), 0);
  EXPECT_EQ(std::memcmp(&first, &second, sizeof(first)), 0);
  ExpectInfo(second, asked, "kept");
  EXPECT_EQ(m.touch().features_set.size(), 1u) << "the second call sends nothing";
  EXPECT_EQ(m.opens(), (std::vector<int>{1, 1, 0})) << "nor opens anything";

  ResetTouchSensorInfo();  // a new process
  ASSERT_EQ(GetTouchSensorInfo(&second), 0);
  EXPECT_EQ(second.SensorState, 6u);
  EXPECT_EQ(m.touch().features_set.size(), 2u);
  ExpectAllGivenBack(m.machine, "after three calls");
}

TEST(TouchSensor, FailedQueryIsAskedAgain) {
  TouchMachine m;
  m.touch().touch->answer_echo = 0;
  TouchSensorInfo info{};
  ASSERT_EQ(GetTouchSensorInfo(&info), 483);
  m.touch().touch->answer_echo.reset();
  m.machine.console.text.clear();
  EXPECT_EQ(GetTouchSensorInfo(&info), 0);
  ExpectInfo(info, m.touch().touch->info, "second call");
  EXPECT_EQ(m.touch().features_set.size(), 2u);
  EXPECT_EQ(m.machine.console.text, "");
  ExpectAllGivenBack(m.machine, "after the retry");
}

TEST(TouchSensor, MissingBuffersAreRefused) {
  TouchMachine m;
  EXPECT_EQ(GetTouchSensorInfo(nullptr), 3);
  EXPECT_EQ(m.opens(), (std::vector<int>{0, 0, 0}));
  os::Handle device = os::INVALID_HANDLE_VALUE;
  ASSERT_EQ(OpenTouchDevice(&device), 1);
  EXPECT_EQ(SendTouchRequest(device, nullptr), 3);
  EXPECT_EQ(ReceiveTouchReply(device, nullptr), 3);
  EXPECT_TRUE(m.touch().features_set.empty());
  EXPECT_EQ(m.touch().features_got, 0);
  EXPECT_TRUE(os::CloseHandle(device));
  ExpectAllGivenBack(m.machine, "after the refusals");
}

TEST(TouchSensor, DefaultMachineHasAController) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ASSERT_EQ(machine.LoadDescription(sim::kDefaultMachineDescription, "default.toml"), "");
  ResetOutputState();
  ResetTouchSensorInfo();
  TouchSensorInfo info{};
  ASSERT_EQ(GetTouchSensorInfo(&info), 0);
  EXPECT_TRUE(info.SensorState == 0 || info.SensorState == 10);
  EXPECT_NE(info.VendorId, 0);
  EXPECT_NE(info.MaxTouchPoints, 0);
  EXPECT_EQ(machine.console.text, "");
  ResetTouchSensorInfo();
  ExpectAllGivenBack(machine, "default machine");
}

}  // namespace
