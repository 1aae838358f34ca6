// The touch and sensor-platform capability rows, and the rows that show the
// touch controller's sensor information. Each fills a value text of
// kValueBufferSize bytes and returns a tool error code (reported when
// nonzero).
#pragma once

// "NOT PRESENT", "PRESENT/ENABLED" or "PRESENT/DISABLED".
[[nodiscard]] int GetPadsenseCapability(char* value);
[[nodiscard]] int GetDravikCapability(char* value);

// "Not Available" when the controller does not answer or its sensor is in
// any state but valid; "Sensor Not Found" for a missing sensor.
[[nodiscard]] int GetTouchVendorId(char* value);
[[nodiscard]] int GetTouchDeviceId(char* value);
[[nodiscard]] int GetTouchHwRevision(char* value);
[[nodiscard]] int GetTouchFwRevision(char* value);
[[nodiscard]] int GetTouchFrameSize(char* value);
[[nodiscard]] int GetTouchFeedbackSize(char* value);
[[nodiscard]] int GetTouchSensorMode(char* value);
[[nodiscard]] int GetTouchMaxPoints(char* value);
[[nodiscard]] int GetTouchSpiFrequency(char* value);
[[nodiscard]] int GetTouchSpiIoMode(char* value);
