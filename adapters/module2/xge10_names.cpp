// The early 10-gigabit module's device names: the maker's own boards first,
// then each device's row for any board; the first matching row wins. The
// last row is the catch-all.
#include "xge10_names.h"

// clang-format off
const HwlDeviceNameEntry kHwlXge10DeviceNames[kHwlXge10DeviceNameRows] = {
    // vendor, device, subsystem vendor, subsystem, revision, name, chip
    {0x7A1C, 0x1A10, 0x7A1C, 0xA010, 0xFF, "Arvane(R) Kestrel 10GbE Server Adapter", "kestrel"},
    {0x7A1C, 0x1A10, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Kestrel 10GbE Network Connection", "kestrel"},
    {0x7A1C, 0x1A11, 0x7A1C, 0xA011, 0xFF, "Arvane(R) Kestrel 10GbE LR Server Adapter", "kestrel"},
    {0x7A1C, 0x1A11, 0x7A1C, 0xA111, 0xFF, "Arvane(R) Kestrel 10GbE LR Dual Port Server Adapter", "kestrel"},
    {0x7A1C, 0x1A11, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Kestrel 10GbE LR Network Connection", "kestrel"},
    {0x7A1C, 0x1A12, 0x7A1C, 0xA012, 0xFF, "Arvane(R) Kestrel 10GbE SR Server Adapter", "kestrel"},
    {0x7A1C, 0x1A12, 0x7A1C, 0xA112, 0xFF, "Arvane(R) Kestrel 10GbE SR Dual Port Server Adapter", "kestrel"},
    {0x7A1C, 0x1A12, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Kestrel 10GbE SR Network Connection", "kestrel"},
    {0x7A1C, 0x1A13, 0x7A1C, 0xA013, 0xFF, "Arvane(R) Kestrel 10GbE CX4 Server Adapter", "kestrel"},
    {0x7A1C, 0x1A13, 0x7A1C, 0xA113, 0xFF, "Arvane(R) Kestrel 10GbE CX4 Dual Port Server Adapter", "kestrel"},
    {0x7A1C, 0x1A13, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Kestrel 10GbE CX4 Network Connection", "kestrel"},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, "Unknown Device", "Unknown Device"},
};
// clang-format on
