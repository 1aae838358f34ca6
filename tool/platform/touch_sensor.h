// The touch controller's sensor information, read over HID with one feature
// report out and one back, once per run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/types.h"

constexpr int kErrTouchCommunication = 483;  // printed: the caller's only failure besides 484
constexpr int kErrTouchNoDevice = 484;       // "Cannot locate HID device." (not printed)
constexpr int kErrTouchReply = 485;          // "Incorrect Report ID received." (stays inside)
constexpr int kErrTouchRequest = 28;         // the request could not be sent (stays inside)

// The feature report, the same buffer for the request and the answer.
constexpr std::size_t kTouchReportSize = 514;
constexpr std::uint8_t kTouchReportId = 0x5A;
constexpr std::uint32_t kTouchSensorInfoCommand = 8;
constexpr std::size_t kTouchCommandOffset = 1;
constexpr std::size_t kTouchTimeOffset = 5;
constexpr std::size_t kTouchInfoOffset = 9;

// The answer's 48 bytes, little-endian.
struct TouchSensorInfo {
  std::uint32_t SensorState;  // 6 sensor not found; 0 or 10 valid; else not available
  std::uint16_t VendorId;
  std::uint16_t DeviceId;
  std::uint32_t HwRevisionId;
  std::uint32_t FwRevisionId;
  std::uint32_t FrameSize;
  std::uint32_t FeedbackSize;
  std::uint32_t SensorMode;     // 0 HID, 1 raw data
  std::uint8_t MaxTouchPoints;
  std::uint8_t SpiFrequency;    // 1 = 17 MHz, 2 = 30 MHz
  std::uint8_t SpiIoMode;       // 0 single, 1 dual, 2 quad
  std::uint8_t Reserved[17];
};
static_assert(sizeof(TouchSensorInfo) == 48);
static_assert(offsetof(TouchSensorInfo, HwRevisionId) == 8);
static_assert(offsetof(TouchSensorInfo, SensorMode) == 24);
static_assert(offsetof(TouchSensorInfo, MaxTouchPoints) == 28);
static_assert(offsetof(TouchSensorInfo, SpiIoMode) == 30);

// 1 when the touch controller's HID device is found (its handle, open, in
// `device`), 0 when not.
[[nodiscard]] int OpenTouchDevice(os::Handle* device);
// The request of kTouchReportSize bytes out: 0, 3 (no report) or 28.
[[nodiscard]] int SendTouchRequest(os::Handle device, std::uint8_t* report);
// The answer into the same kTouchReportSize bytes: 0, 3 (no report) or 485.
[[nodiscard]] int ReceiveTouchReply(os::Handle device, std::uint8_t* report);
// The sensor information, asked of the controller once per run: 0, 3 (no
// output), 52, 483 (printed) or 484.
[[nodiscard]] int GetTouchSensorInfo(TouchSensorInfo* info);

// Forgets the kept answer, as at process start.
void ResetTouchSensorInfo();
