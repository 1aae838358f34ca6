// What the report says about the host rather than the engine: the version of
// the manageability service's executable, the versions of the maker's
// wireless adapter, and whether a device can be opened.
#pragma once

#include <cstddef>

constexpr int kErrUnexpectedFailure = 65;  // "Unexpected Failure."
constexpr int kErrCreateFile = 70;         // "Unable to perform CreateFile"
constexpr int kErrDeviceNameTooLong = 2;

constexpr std::size_t kServiceVersionSize = 8192;
constexpr char kNotAvailable[] = "Not Available";

// The product version of the "Kelvo" service's executable as "a.b.c.d" into
// a text of kServiceVersionSize bytes. 0; 65 on any failure of the service
// manager or the version resource; 5 when memory runs out; 3 without a
// text; or the formatting code.
[[nodiscard]] int GetServiceFileVersion(char* value);

// The hardware and driver versions of the first network adapter of the
// class key that is the maker's, wireless and present; both texts hold
// "Not Available" unless one is found. 0; 3 when a text is missing or has
// no room; 65 when the class key cannot be opened or queried.
[[nodiscard]] int GetWirelessAdapterInfo(char* hardware_version, std::size_t hardware_size, char* driver_version,
                                         std::size_t driver_size);

// 0 when "\\.\" + name opens; 70 when it does not; 2 when the name does not
// fit; 3 without a name.
[[nodiscard]] int CheckDeviceOpens(const char* name);
