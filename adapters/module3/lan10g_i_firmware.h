// What lan10g_i_firmware.cpp offers the rest of the module and its tests:
// over-temperature, the thermal refresh and the firmware's version and
// status.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

HWL_STATUS _HwlLan10gCheckOverheating(HwlAdapter* adapter, std::uint8_t* overheated);
// Refreshes the shared code's thermal-sensor readings; `data` is not written.
HWL_STATUS _HwlLan10gReadThermalData(HwlAdapter* adapter, void* data);
// Tessal: the firmware module's date and revision, as "DATE:d-m-y REV:x.y",
// into a text of HWL_FIRMWARE_VERSION_TEXT_SIZE bytes.
HWL_STATUS _HwlLan10gGetFirmwareVersion(HwlAdapter* adapter, char* text);
// Orvik: the firmware module's revision, as "REV:x.y".
HWL_STATUS _HwlOrvikGetFirmwareVersion(HwlAdapter* adapter, char* text);
// 0 valid, 1 corrupted.
HWL_STATUS _HwlLan10gGetFirmwareStatus(HwlAdapter* adapter, std::uint32_t* firmware_status);
