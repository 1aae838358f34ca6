// HID devices that several tests use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/devices/hid/hid.h"

namespace test {

// The touch sensor driver's configuration key.
inline constexpr char kConfigKey[] = "HKLM\\System\\CurrentControlSet\\services\\Padsense\\Parameters\\Config";

// A device with the usual path for its IDs and place.
sim::HidDevice HidDevice(std::uint16_t vendor_id, std::uint16_t product_id, std::size_t instance,
                         std::uint16_t input_report_length, std::uint16_t feature_report_length = 0);

// The touch controller (513-byte input and 514-byte feature reports) with a
// valid sensor: raw data, 10 touch points, 30 MHz, quad I/O.
sim::HidDevice TouchController(std::uint16_t vendor_id = 0x7A1C, std::uint16_t product_id = 0x0C21,
                               std::size_t instance = 1);

}  // namespace test
