#include "support/hid_devices.h"

namespace test {

sim::HidDevice HidDevice(std::uint16_t vendor_id, std::uint16_t product_id, std::size_t instance,
                         std::uint16_t input_report_length, std::uint16_t feature_report_length) {
  sim::HidDevice device;
  device.path = sim::HidDevicePath(vendor_id, product_id, instance);
  device.vendor_id = vendor_id;
  device.product_id = product_id;
  device.input_report_length = input_report_length;
  device.feature_report_length = feature_report_length;
  return device;
}

sim::HidDevice TouchController(std::uint16_t vendor_id, std::uint16_t product_id, std::size_t instance) {
  sim::HidDevice device = HidDevice(vendor_id, product_id, instance, 513, 514);
  device.touch.emplace().info = {10, 0x7A1C, 0x4D12, 0x00000003, 0x00010842, 0x00001A40, 0x00000200, 1, 10, 2, 2};
  return device;
}

}  // namespace test
