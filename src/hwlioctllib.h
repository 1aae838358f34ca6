// Requests to the library's kernel driver: a 16-byte header (function,
// 0, block size, unset) and a parameter block in one buffer, sent with one
// control code; the driver answers in the same buffer. With no driver
// connected nothing is sent and each request answers its pre-set values.
#pragma once

#include <cstdint>

#include "hwl.h"

constexpr std::uint32_t HWL_IOCTL_GENERAL = 0x7A1C2007;
constexpr std::uint32_t HWL_IOCTL_PCI_CONFIG = 0x7A1C200B;
constexpr std::uint32_t HWL_IOCTL_INTERRUPT = 0x7A1C200F;
constexpr std::uint32_t HWL_IOCTL_ADAPTER = 0x7A1C2013;

// Function 6 of the adapter family: how many handles are open on the
// driver; 0 when no driver is connected.
std::uint32_t HwlIoctlGetDriverHandleCount();
// Function 47 of the general family: the text (at most 199 characters) to
// the driver's debug output; the driver's status, 0xC86A800B when unanswered.
HWL_STATUS HwlIoctlDebugPrint(const char* text);
// Functions 4 and 5 of the configuration family: a dword of the function's
// configuration space (index below 1024); a read answers 0xFFFFFFFF when
// the status is nonzero.
HWL_STATUS HwlIoctlReadPciConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t* value);
HWL_STATUS HwlIoctlWritePciConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t value);
HWL_STATUS HwlIoctlGetPciDeviceCount(std::uint16_t* count);
HWL_STATUS HwlIoctlEnumeratePciDevices(HWL_DEVICE_LOCATION* locations, std::uint16_t capacity);
HWL_STATUS HwlIoctlReadPciConfigSpace(const HWL_DEVICE_LOCATION* location, std::uint32_t argument,
                                      std::uint8_t header[256]);
std::uint8_t HwlIoctlMarkAdapterInUse(const HWL_DEVICE_LOCATION* location, std::uint8_t in_use);
std::uint8_t HwlIoctlIsAdapterInUse(const HWL_DEVICE_LOCATION* location);
