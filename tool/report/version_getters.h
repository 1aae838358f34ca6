// Version queries of the general client.
#pragma once

#include <cstdint>

#include "engine/wdx_transport.h"

constexpr std::uint32_t kValueBufferSize = 8192;

// General-client request headers: group in bits 0-7, command in bits 8-14.
constexpr std::uint32_t GeneralClientHeader(std::uint32_t group, std::uint32_t command) {
  return group | (command << 8);
}
// The general client's connection record, shared by its one-shot queries.
WdxConnection& GeneralClientConnection();

// The version of the image-building tool that built the firmware, as
// "%d.%d.%d.%d" into a text of kValueBufferSize bytes.
[[nodiscard]] int GetPressaVersion(char* text);
// The firmware's internal build number.
[[nodiscard]] int GetInternalBuildVersion(std::uint32_t* build);

// The value getters of the version, identity and wireless-LAN rows. Each
// fills a value text of kValueBufferSize bytes and returns a tool error code
// (reported when nonzero).

// The chipset's revision ID, "%X".
[[nodiscard]] int GetStrellVersion(char* value);
// The firmware's vendor ID, "%X".
[[nodiscard]] int GetVendorId(char* value);
// The firmware version and its SKU: "16.1.25.1258 H", "... LP" or "... Unknown".
[[nodiscard]] int GetFwVersion(char* value);
// The engine driver's version that the last connect recorded.
[[nodiscard]] int GetWdxDriverVersion(char* value);
// The manageability service's file version; "Not Available" when it has none.
[[nodiscard]] int GetKelvoVersion(char* value);
// The maker's wireless adapter's driver and hardware versions, as they stand.
[[nodiscard]] int GetWirelessDriverVersion(char* value);
[[nodiscard]] int GetWirelessHardwareVersion(char* value);
// The NFC firmware version, "%X.%X.%X", or "Not Available".
[[nodiscard]] int GetNfcFwVersion(char* value);
// The capabilities word, "0x%08X".
[[nodiscard]] int GetFwCapabilitiesValue(char* value);
// The wireless micro-code partition: "Yes"/"No" when the two IDs differ or
// not, the first ID, and the card that ID names.
[[nodiscard]] int GetWirelessUcodeMismatch(char* value);
[[nodiscard]] int GetWirelessUcodeId(char* value);
[[nodiscard]] int GetWirelessLanInFw(char* value);
// The maker's wireless card on the bus: its name and its device ID.
[[nodiscard]] int GetWirelessLanHardware(char* value);
[[nodiscard]] int GetWirelessHardwareId(char* value);
