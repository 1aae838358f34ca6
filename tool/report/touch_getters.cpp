#include "report/touch_getters.h"

#include <cstddef>
#include <cstdint>

#include "console/messages.h"
#include "engine/fwu_client.h"
#include "platform/host_info.h"
#include "platform/touch_sensor.h"
#include "report/feature_getters.h"
#include "report/getter_values.h"

namespace {

constexpr std::uint32_t kPadsenseBit = 1u << 4;
constexpr std::uint32_t kDravikBit = 1u << 25;

constexpr std::uint32_t kSensorNotFound = 6;
constexpr std::uint32_t kSensorValid = 0;
constexpr std::uint32_t kSensorValidToo = 10;

// An 8-bit code taken as signed: a value without a name shows sign-extended.
template <std::size_t N>
[[nodiscard]] int CodeText(char* value, std::uint8_t code, const ValueText (&names)[N]) {
  const auto extended = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(code)));
  const char* name = TextOf(names, extended, nullptr);
  return name != nullptr ? WriteFeatureValue(value, name) : WriteFeatureHex(value, extended);
}

constexpr ValueText kSensorModes[] = {{0, "HID"}, {1, "Raw Data"}};
constexpr ValueText kSpiFrequencies[] = {{1, "17 Mhz"}, {2, "30 Mhz"}};
constexpr ValueText kSpiIoModes[] = {{0, "Single"}, {1, "Dual"}, {2, "Quad"}};

using FieldText = int (*)(char* value, const TouchSensorInfo& info);

// The sensor information decides between the field's text and the state's.
[[nodiscard]] int TouchRow(char* value, FieldText field) {
  TouchSensorInfo info{};
  if (GetTouchSensorInfo(&info) != 0) return WriteFeatureValue(value, kNotAvailable);
  if (info.SensorState == kSensorNotFound) return WriteFeatureValue(value, "Sensor Not Found");
  if (info.SensorState != kSensorValid && info.SensorState != kSensorValidToo) {
    return WriteFeatureValue(value, kNotAvailable);
  }
  return field(value, info);
}

}  // namespace

int GetPadsenseCapability(char* value) { return WriteBitPresence(value, kPadsenseBit); }
int GetDravikCapability(char* value) { return WriteBitPresence(value, kDravikBit); }

int GetTouchVendorId(char* value) {
  return TouchRow(value, [](char* v, const TouchSensorInfo& i) { return WriteFeatureHex(v, i.VendorId); });
}
int GetTouchDeviceId(char* value) {
  return TouchRow(value, [](char* v, const TouchSensorInfo& i) { return WriteFeatureHex(v, i.DeviceId); });
}
int GetTouchHwRevision(char* value) {
  return TouchRow(value, [](char* v, const TouchSensorInfo& i) { return WriteFeatureHex(v, i.HwRevisionId); });
}
int GetTouchFwRevision(char* value) {
  return TouchRow(value, [](char* v, const TouchSensorInfo& i) { return WriteFeatureHex(v, i.FwRevisionId); });
}
int GetTouchFrameSize(char* value) {
  return TouchRow(value, [](char* v, const TouchSensorInfo& i) { return WriteFeatureHex(v, i.FrameSize); });
}
int GetTouchFeedbackSize(char* value) {
  return TouchRow(value, [](char* v, const TouchSensorInfo& i) { return WriteFeatureHex(v, i.FeedbackSize); });
}
int GetTouchSensorMode(char* value) {
  return TouchRow(value, [](char* v, const TouchSensorInfo& i) {
    const char* name = TextOf(kSensorModes, i.SensorMode, nullptr);
    return name != nullptr ? WriteFeatureValue(v, name) : WriteFeatureHex(v, i.SensorMode);
  });
}
int GetTouchMaxPoints(char* value) {
  return TouchRow(value, [](char* v, const TouchSensorInfo& i) {
    return ReportFormatting(FormatString(v, kValueBufferSize, kValueBufferSize - 1, "%d", i.MaxTouchPoints));
  });
}
int GetTouchSpiFrequency(char* value) {
  return TouchRow(value, [](char* v, const TouchSensorInfo& i) { return CodeText(v, i.SpiFrequency, kSpiFrequencies); });
}
int GetTouchSpiIoMode(char* value) {
  return TouchRow(value, [](char* v, const TouchSensorInfo& i) { return CodeText(v, i.SpiIoMode, kSpiIoModes); });
}
