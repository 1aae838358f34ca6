// The touch and sensor-platform capability rows, and the rows that show the
// touch controller's sensor information. Each fills a value text of
// kValueBufferSize bytes and returns a tool error code (reported when
// nonzero).
#pragma once

// "NOT PRESENT", "PRESENT/ENABLED" or "PRESENT/DISABLED".
int GetPadsenseCapability(char* value);
int GetDravikCapability(char* value);

// "Not Available" when the controller does not answer or its sensor is in
// any state but valid; "Sensor Not Found" for a missing sensor.
int GetTouchVendorId(char* value);
int GetTouchDeviceId(char* value);
int GetTouchHwRevision(char* value);
int GetTouchFwRevision(char* value);
int GetTouchFrameSize(char* value);
int GetTouchFeedbackSize(char* value);
int GetTouchSensorMode(char* value);
int GetTouchMaxPoints(char* value);
int GetTouchSpiFrequency(char* value);
int GetTouchSpiIoMode(char* value);
