#include "sim/devices/hid/hid.h"

#include <algorithm>
#include <cstdio>

#include "sim/machine.h"
#include "sim/core/record_fields.h"

namespace sim {

std::vector<std::uint8_t> TouchController::InfoBytes() const {
  std::vector<std::uint8_t> bytes(touch::kInfoSize, 0);
  StoreU32(bytes.data(), 0, info.state);
  StoreU16(bytes.data(), 4, info.vendor_id);
  StoreU16(bytes.data(), 6, info.device_id);
  StoreU32(bytes.data(), 8, info.hw_revision);
  StoreU32(bytes.data(), 12, info.fw_revision);
  StoreU32(bytes.data(), 16, info.frame_size);
  StoreU32(bytes.data(), 20, info.feedback_size);
  StoreU32(bytes.data(), 24, info.sensor_mode);
  bytes[28] = info.max_touch_points;
  bytes[29] = info.spi_frequency;
  bytes[30] = info.spi_io_mode;
  return bytes;
}

os::DWORD HidDevice::SetFeature(const std::uint8_t* report, std::size_t length) {
  features_set.emplace_back(report, report + std::min<std::size_t>(length, feature_report_length));
  if (feature_report_length == 0) return os::ERROR_INVALID_FUNCTION;
  if (length < feature_report_length) return os::ERROR_INVALID_PARAMETER;
  if (!touch) return os::ERROR_SUCCESS;  // a plain device takes what it is given
  if (touch->set_feature_fails > 0) {
    --touch->set_feature_fails;
    return os::ERROR_GEN_FAILURE;
  }
  if (report[0] != touch::kReportId) return os::ERROR_INVALID_PARAMETER;  // no such report
  touch->command = LoadU32(report, touch::kCommandOffset);
  return os::ERROR_SUCCESS;
}

os::DWORD HidDevice::GetFeature(std::uint8_t* report, std::size_t length) {
  ++features_got;
  if (feature_report_length == 0) return os::ERROR_INVALID_FUNCTION;
  if (length < feature_report_length) return os::ERROR_INVALID_PARAMETER;
  const std::uint8_t asked = report[0];
  if (touch) {
    if (touch->get_feature_fails > 0) {
      --touch->get_feature_fails;
      return os::ERROR_GEN_FAILURE;
    }
    if (asked != touch::kReportId) return os::ERROR_INVALID_PARAMETER;
  }
  std::fill(report, report + feature_report_length, 0);
  report[0] = asked;
  if (!touch) return os::ERROR_SUCCESS;
  // The answer to the last command: its ID, the command echoed and, for the
  // sensor-information command, the information.
  report[0] = touch->answer_report_id.value_or(touch::kReportId);
  StoreU32(report, touch::kCommandOffset, touch->answer_echo.value_or(touch->command));
  if (touch->command == touch::kSensorInfoCommand && feature_report_length >= touch::kInfoOffset + touch::kInfoSize) {
    const std::vector<std::uint8_t> info = touch->InfoBytes();
    std::copy(info.begin(), info.end(), report + touch::kInfoOffset);
  }
  return os::ERROR_SUCCESS;
}

std::string HidDevicePath(std::uint16_t vendor_id, std::uint16_t product_id, std::size_t instance) {
  char path[128];
  std::snprintf(path, sizeof(path), "\\\\?\\hid#vid_%04x&pid_%04x#7&%08zx&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                vendor_id, product_id, 0x2A1C0000 + instance);
  return path;
}

HidDevice* HidDevices::Find(std::string_view path) {
  const auto found = std::find_if(devices.begin(), devices.end(),
                                  [path](const HidDevice& d) { return SameDevicePath(d.path, path); });
  return found == devices.end() ? nullptr : &*found;
}

void HidDeviceObject::Closed(Machine& machine) { --machine.hid().open_handles; }

DeviceEntry HidDevicesEntry() {
  DeviceEntry entry;
  entry.listing = [](Machine& machine) {
    DeviceListing listing;
    for (const HidDevice& device : machine.hid().devices) {
      listing.interfaces.push_back({kHidInterfaceClass, device.path, device.detail_fails});
    }
    listing.present = !listing.interfaces.empty();
    return listing;
  };
  entry.open = [](Machine& machine, const DeviceOpenRequest& request) {
    DeviceOpening opening;
    HidDevice* device = machine.hid().Find(request.path);
    if (device == nullptr) {
      opening.error = os::ERROR_FILE_NOT_FOUND;
      return opening;
    }
    ++device->opens;
    if (device->open_fails) {
      opening.error = os::ERROR_ACCESS_DENIED;
      return opening;
    }
    auto object = std::make_unique<HidDeviceObject>();
    object->path = device->path;
    opening.device = std::move(object);
    ++machine.hid().open_handles;
    return opening;
  };
  return entry;
}

}  // namespace sim
