// The HID class calls: the HID interface class, a device's attributes and
// capabilities, and feature reports.
#pragma once

#include <cstdint>

#include "os/devices.h"
#include "os/types.h"

namespace os {

using BOOLEAN = std::uint8_t;  // the HID calls answer a byte-sized truth value
using USHORT = std::uint16_t;
using ULONG = std::uint32_t;
using NTSTATUS = LONG;

constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

struct HiddAttributes {
  ULONG Size;
  USHORT VendorID;
  USHORT ProductID;
  USHORT VersionNumber;
};
static_assert(sizeof(HiddAttributes) == 12);

// What the class driver keeps about a device's reports; only the HID calls
// look inside.
struct HidpPreparsedData;
using PHIDP_PREPARSED_DATA = HidpPreparsedData*;

struct HidpCaps {
  USHORT Usage;
  USHORT UsagePage;
  USHORT InputReportByteLength;  // report ID included
  USHORT OutputReportByteLength;
  USHORT FeatureReportByteLength;
  USHORT Reserved[17];
  USHORT NumberLinkCollectionNodes;
  USHORT NumberInputButtonCaps;
  USHORT NumberInputValueCaps;
  USHORT NumberInputDataIndices;
  USHORT NumberOutputButtonCaps;
  USHORT NumberOutputValueCaps;
  USHORT NumberOutputDataIndices;
  USHORT NumberFeatureButtonCaps;
  USHORT NumberFeatureValueCaps;
  USHORT NumberFeatureDataIndices;
};
static_assert(sizeof(HidpCaps) == 64);

constexpr NTSTATUS HIDP_STATUS_SUCCESS = 0x00110000;
constexpr NTSTATUS HIDP_STATUS_INVALID_PREPARSED_DATA = static_cast<NTSTATUS>(0xC0110001);

void HidD_GetHidGuid(Guid* hid_guid);
BOOLEAN HidD_GetAttributes(Handle device, HiddAttributes* attributes);
BOOLEAN HidD_GetPreparsedData(Handle device, PHIDP_PREPARSED_DATA* preparsed_data);
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsed_data);
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsed_data, HidpCaps* capabilities);
// Feature reports: byte 0 is the report ID; nonzero on success.
BOOLEAN HidD_SetFeature(Handle device, void* report, ULONG report_length);
BOOLEAN HidD_GetFeature(Handle device, void* report, ULONG report_length);

}  // namespace os
