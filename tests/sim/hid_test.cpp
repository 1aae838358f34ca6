// HID devices as a program reaches them: enumerated by the HID class,
// opened by path, their attributes and capabilities, the touch controller's
// feature report and its faults, the preparsed data ledger, and the [[hid]]
// description keys.
#include "sim/devices/hid/hid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os/devices.h"
#include "os/files.h"
#include "os/hid.h"
#include "sim/machine.h"
#include "support/hid_devices.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The records as the 32-bit system lays them out; the machine writes them at
// these offsets.
static_assert(offsetof(os::HiddAttributes, VendorID) == 4);
static_assert(offsetof(os::HiddAttributes, ProductID) == 6);
static_assert(offsetof(os::HiddAttributes, VersionNumber) == 8);
static_assert(offsetof(os::HidpCaps, InputReportByteLength) == 4);
static_assert(offsetof(os::HidpCaps, FeatureReportByteLength) == 8);
static_assert(offsetof(os::HidpCaps, NumberLinkCollectionNodes) == 44);

sim::HidDevice Keyboard() {
  sim::HidDevice device = test::HidDevice(0x1B2F, 0x0101, 0, 9);
  device.version = 0x0110;
  device.usage_page = 0x01;
  device.usage = 0x06;
  return device;
}

sim::HidDevice Touch() { return test::TouchController(); }

struct HidMachine {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  HidMachine() { machine.hid().devices = {Keyboard(), Touch()}; }
  sim::HidDevice& touch() { return machine.hid().devices[1]; }

  os::Handle Open(const std::string& path) {
    return os::CreateFileA(path.c_str(), os::GENERIC_READ | os::GENERIC_WRITE,
                           os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, nullptr, os::OPEN_EXISTING,
                           os::FILE_FLAG_OVERLAPPED, nullptr);
  }
};

// Every interface path of the HID class, in enumeration order.
std::vector<std::string> EnumerateHid() {
  os::Guid hid_class{};
  os::HidD_GetHidGuid(&hid_class);
  os::HDEVINFO set = os::SetupDiGetClassDevsA(&hid_class, nullptr, nullptr, os::DIGCF_PRESENT | os::DIGCF_DEVICEINTERFACE);
  std::vector<std::string> paths;
  os::SpDeviceInterfaceData data{};
  data.cbSize = sizeof(data);
  for (os::DWORD index = 0; os::SetupDiEnumDeviceInterfaces(set, nullptr, &hid_class, index, &data); ++index) {
    os::DWORD size = 0;
    os::SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr);
    if (size == 0) continue;  // its detail cannot be read
    std::vector<char> detail(size);
    reinterpret_cast<os::SpDeviceInterfaceDetailDataA*>(detail.data())->cbSize = 5;
    EXPECT_TRUE(os::SetupDiGetDeviceInterfaceDetailA(
        set, &data, reinterpret_cast<os::SpDeviceInterfaceDetailDataA*>(detail.data()), size, nullptr, nullptr));
    paths.emplace_back(detail.data() + 4);
  }
  os::SetupDiDestroyDeviceInfoList(set);
  return paths;
}

Bytes ReportRequest(std::uint8_t report_id, std::uint32_t command) {
  Bytes report(514, 0);
  report[0] = report_id;
  for (int i = 0; i < 4; ++i) report[1 + i] = static_cast<std::uint8_t>(command >> (8 * i));
  report[5] = 0x77;  // the time: not examined
  return report;
}

TEST(Hid, DevicesAreEnumeratedOpenedAndDescribed) {
  HidMachine m;
  os::Guid hid_class{};
  os::HidD_GetHidGuid(&hid_class);
  EXPECT_EQ(sim::GuidText(hid_class), "{4D1E55B2-F16F-11CF-88CB-001111000030}");
  EXPECT_EQ(EnumerateHid(), (std::vector<std::string>{Keyboard().path, Touch().path}));

  os::Handle keyboard = m.Open(Keyboard().path);
  ASSERT_NE(keyboard, os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(m.machine.hid().open_handles, 1);
  os::HiddAttributes attributes{};
  ASSERT_TRUE(os::HidD_GetAttributes(keyboard, &attributes));
  EXPECT_EQ(attributes.Size, 12u);
  EXPECT_EQ(attributes.VendorID, 0x1B2F);
  EXPECT_EQ(attributes.ProductID, 0x0101);
  EXPECT_EQ(attributes.VersionNumber, 0x0110);

  os::PHIDP_PREPARSED_DATA preparsed = nullptr;
  ASSERT_TRUE(os::HidD_GetPreparsedData(keyboard, &preparsed));
  EXPECT_EQ(m.machine.hid().preparsed.size(), 1u);
  os::HidpCaps caps{};
  ASSERT_EQ(os::HidP_GetCaps(preparsed, &caps), os::HIDP_STATUS_SUCCESS);
  EXPECT_EQ(caps.UsagePage, 0x01);
  EXPECT_EQ(caps.Usage, 0x06);
  EXPECT_EQ(caps.InputReportByteLength, 9);
  EXPECT_EQ(caps.FeatureReportByteLength, 0);
  EXPECT_TRUE(os::HidD_FreePreparsedData(preparsed));
  EXPECT_TRUE(m.machine.hid().preparsed.empty());
  EXPECT_FALSE(os::HidD_FreePreparsedData(preparsed)) << "freed twice";
  EXPECT_EQ(os::HidP_GetCaps(preparsed, &caps), os::HIDP_STATUS_INVALID_PREPARSED_DATA);

  EXPECT_TRUE(os::CloseHandle(keyboard));
  EXPECT_EQ(m.machine.hid().open_handles, 0);
  EXPECT_FALSE(os::HidD_GetAttributes(keyboard, &attributes));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
  EXPECT_EQ(m.machine.hid().devices[0].opens, 1);
}

TEST(Hid, DeviceFaults) {
  const struct Case {
    const char* name;
    std::function<void(sim::HidDevice&)> fault;
    bool listed, opens, attributes, preparsed;
  } kCases[] = {
      {"none", [](sim::HidDevice&) {}, true, true, true, true},
      {"detail unreadable", [](sim::HidDevice& d) { d.detail_fails = true; }, false, true, true, true},
      {"open refused", [](sim::HidDevice& d) { d.open_fails = true; }, true, false, false, false},
      {"attributes fail", [](sim::HidDevice& d) { d.attributes_fail = true; }, true, true, false, true},
      {"preparsed data unavailable", [](sim::HidDevice& d) { d.preparsed_fails = true; }, true, true, true, false},
  };
  for (const Case& c : kCases) {
    HidMachine m;
    c.fault(m.touch());
    EXPECT_EQ(EnumerateHid().size(), c.listed ? 2u : 1u) << c.name;
    os::Handle device = m.Open(Touch().path);
    EXPECT_EQ(device != os::INVALID_HANDLE_VALUE, c.opens) << c.name;
    if (device == os::INVALID_HANDLE_VALUE) {
      EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED) << c.name;
      continue;
    }
    os::HiddAttributes attributes{};
    EXPECT_EQ(os::HidD_GetAttributes(device, &attributes) != 0, c.attributes) << c.name;
    os::PHIDP_PREPARSED_DATA preparsed = nullptr;
    EXPECT_EQ(os::HidD_GetPreparsedData(device, &preparsed) != 0, c.preparsed) << c.name;
    if (preparsed != nullptr) os::HidD_FreePreparsedData(preparsed);
    os::CloseHandle(device);
    EXPECT_TRUE(m.machine.handles.open.empty()) << c.name;
  }
}

TEST(Hid, TouchControllerAnswersTheSensorInformation) {
  HidMachine m;
  os::Handle device = m.Open(Touch().path);
  Bytes report = ReportRequest(0x5A, 8);
  ASSERT_TRUE(os::HidD_SetFeature(device, report.data(), 514));
  EXPECT_EQ(m.touch().features_set, std::vector<Bytes>{report});

  Bytes answer(514, 0xCC);
  answer[0] = 0x5A;
  ASSERT_TRUE(os::HidD_GetFeature(device, answer.data(), 514));
  Bytes want(514, 0);
  const Bytes info = {0x0A, 0, 0, 0, 0x1C, 0x7A, 0x12, 0x4D, 3, 0, 0, 0, 0x42, 0x08, 0x01, 0, 0x40, 0x1A, 0, 0,
                      0x00, 0x02, 0, 0, 1, 0, 0, 0, 10, 2, 2};
  want[0] = 0x5A;
  want[1] = 8;
  std::copy(info.begin(), info.end(), want.begin() + 9);
  EXPECT_EQ(answer, want);
  os::CloseHandle(device);
}

TEST(Hid, FeatureReportOutcomes) {
  using Setup = std::function<void(sim::TouchController&)>;
  const struct Case {
    const char* name;
    Setup setup;
    Bytes request;
    os::ULONG length;
    os::DWORD set_error;
    os::DWORD get_error;
    std::uint8_t answered_id;
    std::uint32_t answered_echo;
  } kCases[] = {
      {"answers", [](sim::TouchController&) {}, ReportRequest(0x5A, 8), 514, 0, 0, 0x5A, 8},
      {"another command is echoed", [](sim::TouchController&) {}, ReportRequest(0x5A, 3), 514, 0, 0, 0x5A, 3},
      {"set fails", [](sim::TouchController& t) { t.set_feature_fails = 1; }, ReportRequest(0x5A, 8), 514,
       os::ERROR_GEN_FAILURE, 0, 0x5A, 0},
      {"get fails", [](sim::TouchController& t) { t.get_feature_fails = 1; }, ReportRequest(0x5A, 8), 514, 0,
       os::ERROR_GEN_FAILURE, 0, 0},
      {"wrong report ID answered", [](sim::TouchController& t) { t.answer_report_id = 0x5B; }, ReportRequest(0x5A, 8),
       514, 0, 0, 0x5B, 8},
      {"wrong echo answered", [](sim::TouchController& t) { t.answer_echo = 0; }, ReportRequest(0x5A, 8), 514, 0, 0,
       0x5A, 0},
      {"another report ID refused", [](sim::TouchController&) {}, ReportRequest(0x5B, 8), 514,
       os::ERROR_INVALID_PARAMETER, 0, 0x5A, 0},
      {"a short report refused", [](sim::TouchController&) {}, ReportRequest(0x5A, 8), 513, os::ERROR_INVALID_PARAMETER,
       os::ERROR_INVALID_PARAMETER, 0, 0},
  };
  for (const Case& c : kCases) {
    HidMachine m;
    c.setup(*m.touch().touch);
    os::Handle device = m.Open(Touch().path);
    Bytes report = c.request;
    os::SetLastError(0);
    EXPECT_EQ(os::HidD_SetFeature(device, report.data(), c.length) != 0, c.set_error == 0) << c.name;
    EXPECT_EQ(os::GetLastError(), c.set_error) << c.name;
    Bytes answer(514, 0);
    answer[0] = 0x5A;
    os::SetLastError(0);
    EXPECT_EQ(os::HidD_GetFeature(device, answer.data(), c.length) != 0, c.get_error == 0) << c.name;
    EXPECT_EQ(os::GetLastError(), c.get_error) << c.name;
    if (c.get_error == 0) {
      EXPECT_EQ(answer[0], c.answered_id) << c.name;
      EXPECT_EQ(answer[1] | answer[2] << 8 | answer[3] << 16 | answer[4] << 24, static_cast<int>(c.answered_echo))
          << c.name;
    }
    os::CloseHandle(device);
  }
}

TEST(Hid, FailuresCountDown) {
  HidMachine m;
  m.touch().touch->set_feature_fails = 2;
  os::Handle device = m.Open(Touch().path);
  Bytes report = ReportRequest(0x5A, 8);
  EXPECT_FALSE(os::HidD_SetFeature(device, report.data(), 514));
  EXPECT_FALSE(os::HidD_SetFeature(device, report.data(), 514));
  EXPECT_TRUE(os::HidD_SetFeature(device, report.data(), 514));
  EXPECT_EQ(m.touch().features_set.size(), 3u) << "failed writes are seen too";
  os::CloseHandle(device);
}

TEST(Hid, ADeviceWithoutFeatureReportsRefusesThem) {
  HidMachine m;
  os::Handle keyboard = m.Open(Keyboard().path);
  Bytes report = ReportRequest(0x5A, 8);
  EXPECT_FALSE(os::HidD_SetFeature(keyboard, report.data(), 514));
  EXPECT_FALSE(os::HidD_GetFeature(keyboard, report.data(), 514));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_FUNCTION);
  os::CloseHandle(keyboard);
}

constexpr char kDescribed[] = R"(
[[hid]]
vendor_id = 0x1B2F
product_id = 0x0101
input_report_length = 9

[[hid]]
path = '\\?\hid#vid_7a1c&pid_0c21&col02#1#{4d1e55b2-f16f-11cf-88cb-001111000030}'
vendor_id = 0x7A1C
product_id = 0x0C21
version = 0x0102
usage_page = 0xFF00
usage = 1
input_report_length = 513
output_report_length = 513
feature_report_length = 514
open_fails = true
detail_fails = true
attributes_fail = true
preparsed_fails = true

[hid.touch]
state = 10
vendor_id = 0x7A1C
device_id = 0x4D12
hw_revision = 3
fw_revision = 0x10842
frame_size = 0x1A40
feedback_size = 0x200
sensor_mode = 1
max_touch_points = 10
spi_frequency = 2
spi_io_mode = 2
set_feature_fails = 4
get_feature_fails = 5
report_id = 0x5B
echo = 0
)";

TEST(HidDescription, KeysAreRead) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(kDescribed, "hid.toml"), "");
  ASSERT_EQ(machine.hid().devices.size(), 2u);
  const sim::HidDevice& keyboard = machine.hid().devices[0];
  EXPECT_EQ(keyboard.path, sim::HidDevicePath(0x1B2F, 0x0101, 0));
  EXPECT_EQ(keyboard.input_report_length, 9);
  EXPECT_FALSE(keyboard.touch);

  const sim::HidDevice& d = machine.hid().devices[1];
  EXPECT_EQ(d.path, "\\\\?\\hid#vid_7a1c&pid_0c21&col02#1#{4d1e55b2-f16f-11cf-88cb-001111000030}");
  EXPECT_EQ(d.vendor_id, 0x7A1C);
  EXPECT_EQ(d.product_id, 0x0C21);
  EXPECT_EQ(d.version, 0x0102);
  EXPECT_EQ(d.usage_page, 0xFF00);
  EXPECT_EQ(d.usage, 1);
  EXPECT_EQ(d.input_report_length, 513);
  EXPECT_EQ(d.output_report_length, 513);
  EXPECT_EQ(d.feature_report_length, 514);
  EXPECT_TRUE(d.open_fails && d.detail_fails && d.attributes_fail && d.preparsed_fails);
  ASSERT_TRUE(d.touch);
  const sim::TouchController& t = *d.touch;
  EXPECT_EQ(t.InfoBytes(), Touch().touch->InfoBytes());
  EXPECT_EQ(t.set_feature_fails, 4);
  EXPECT_EQ(t.get_feature_fails, 5);
  EXPECT_EQ(t.answer_report_id, 0x5B);
  EXPECT_EQ(t.answer_echo, 0u);

  // Described again, a device is described anew; the others stay.
  ASSERT_EQ(machine.LoadDescription(
                "[[hid]]\npath = '\\\\?\\HID#VID_7A1C&PID_0C21&COL02#1#{4D1E55B2-F16F-11CF-88CB-001111000030}'\n",
                "again.toml"),
            "");
  ASSERT_EQ(machine.hid().devices.size(), 2u);
  EXPECT_EQ(machine.hid().devices[1].vendor_id, 0);
  EXPECT_FALSE(machine.hid().devices[1].touch);
}

TEST(HidDescription, Errors) {
  std::string many;
  for (int i = 0; i < 257; ++i) many += "[[hid]]\nproduct_id = " + std::to_string(i) + "\n";
  const struct Case {
    const char* name;
    std::string toml;
    std::string error;
  } kCases[] = {
      {"not an array", "[hid]\nvendor_id = 1\n", "d.toml:1: key 'hid': expected an array"},
      {"unknown key", "[[hid]]\nvendor = 1\n", "d.toml:2: key 'hid[0].vendor': unknown key"},
      {"unknown touch key", "[[hid]]\n[hid.touch]\nstatus = 1\n", "d.toml:3: key 'hid[0].touch.status': unknown key"},
      {"ID out of range", "[[hid]]\nvendor_id = 0x10000\n",
       "d.toml:2: key 'hid[0].vendor_id': 65536 is out of range 0..65535"},
      {"touch byte out of range", "[[hid]]\n[hid.touch]\nmax_touch_points = 256\n",
       "d.toml:3: key 'hid[0].touch.max_touch_points': 256 is out of range 0..255"},
      {"a file path", "[[hid]]\npath = 'C:\\x'\n", "d.toml:2: key 'hid[0].path': expected a device path, \\\\?\\..."},
      {"described twice", "[[hid]]\npath = '\\\\?\\a'\n[[hid]]\npath = '\\\\.\\A'\n",
       "d.toml:3: key 'hid[1]': the device \\\\.\\A is described already, in hid[0]"},
      {"too many, with the one there", many, "d.toml:511: key 'hid[255]': more than 256 HID devices"},
  };
  for (const Case& c : kCases) {
    sim::Machine machine;
    machine.hid().devices = {Keyboard()};
    EXPECT_EQ(machine.LoadDescription(c.toml, "d.toml"), c.error) << c.name;
    EXPECT_EQ(machine.hid().devices.size(), 1u) << c.name << ": the machine is unchanged";
  }
}

}  // namespace
