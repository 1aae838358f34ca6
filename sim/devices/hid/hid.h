// HID devices: each one interface of the HID class in the device namespace,
// opened by its path, with vendor and product IDs, report lengths and
// feature reports; the touch controller answers the sensor-information
// feature report. The preparsed data the HID calls hand out is counted here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/devices.h"
#include "sim/windows/namespace.h"

namespace sim {

// The HID device-interface class, as HidD_GetHidGuid gives it.
constexpr os::Guid kHidInterfaceClass{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The touch controller's feature report: its ID, the sensor-information
// command, where the answer's information starts, and the report lengths.
namespace touch {
constexpr std::uint8_t kReportId = 0x5A;
constexpr std::uint32_t kSensorInfoCommand = 8;
constexpr std::size_t kCommandOffset = 1;
constexpr std::size_t kInfoOffset = 9;
constexpr std::size_t kInfoSize = 48;
constexpr std::uint16_t kFeatureReportLength = 514;
constexpr std::uint16_t kInputReportLength = 513;
}  // namespace touch

// The sensor information the controller answers, field by field.
struct TouchSensorFields {
  std::uint32_t state = 0;  // 6 sensor not found; 0 or 10 valid
  std::uint16_t vendor_id = 0;
  std::uint16_t device_id = 0;
  std::uint32_t hw_revision = 0;
  std::uint32_t fw_revision = 0;
  std::uint32_t frame_size = 0;
  std::uint32_t feedback_size = 0;
  std::uint32_t sensor_mode = 0;  // 0 HID, 1 raw data
  std::uint8_t max_touch_points = 0;
  std::uint8_t spi_frequency = 0;  // 1 = 17 MHz, 2 = 30 MHz
  std::uint8_t spi_io_mode = 0;    // 0 single, 1 dual, 2 quad
};

struct TouchController {
  TouchSensorFields info;
  // Faults.
  int set_feature_fails = 0;  // that many feature writes fail first
  int get_feature_fails = 0;  // that many feature reads fail first
  std::optional<std::uint8_t> answer_report_id;  // answers with this report ID
  std::optional<std::uint32_t> answer_echo;      // answers with this command echo
  // State: the command of the last feature write taken.
  std::uint32_t command = 0;

  // The 48 bytes of the answer, laid out at their offsets.
  std::vector<std::uint8_t> InfoBytes() const;
};

struct HidDevice {
  std::string path;  // an interface path, "\\?\hid#..."
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t version = 0;
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;
  std::uint16_t input_report_length = 0;  // report ID included
  std::uint16_t output_report_length = 0;
  std::uint16_t feature_report_length = 0;
  // Faults.
  bool detail_fails = false;      // its interface's detail record cannot be read
  bool open_fails = false;        // opening is refused (access denied), as for a keyboard the system holds
  bool attributes_fail = false;   // HidD_GetAttributes fails
  bool preparsed_fails = false;   // HidD_GetPreparsedData fails
  std::optional<TouchController> touch;  // answers the touch controller's feature report

  // Observations.
  std::vector<std::vector<std::uint8_t>> features_set;  // every feature write, failed ones too
  int features_got = 0;                                // feature reads, failed ones too
  int opens = 0;

  // A feature write or read of `length` bytes at `report`: ERROR_SUCCESS or
  // the error the call fails with.
  os::DWORD SetFeature(const std::uint8_t* report, std::size_t length);
  os::DWORD GetFeature(std::uint8_t* report, std::size_t length);
};

// The usual interface path of a HID device: vendor, product and instance.
std::string HidDevicePath(std::uint16_t vendor_id, std::uint16_t product_id, std::size_t instance);

// Preparsed data handed out by HidD_GetPreparsedData: the device's
// capabilities as HidP_GetCaps gives them.
struct HidPreparsed {
  std::vector<std::uint8_t> caps;
};

struct HidDevices {
  std::vector<HidDevice> devices;  // in the order enumeration finds them
  // Observations.
  std::map<const void*, std::unique_ptr<HidPreparsed>> preparsed;  // handed out, not yet freed
  int open_handles = 0;

  HidDevice* Find(std::string_view path);
};

// An open HID device: the path it was opened by.
struct HidDeviceObject : DeviceObject {
  std::string path;
  void Closed(Machine& machine) override;
};

// The registration of every HID device.
DeviceEntry HidDevicesEntry();

}  // namespace sim
