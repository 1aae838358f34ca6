// The 40-gigabit module's device names: the first matching row wins, so a
// board row stands before its device's row. The last row is the catch-all.
#include "lan40g_names.h"

const HwlDeviceNameEntry kHwlLan40gDeviceNames[kHwlLan40gDeviceNameRows] = {
    // vendor, device, subsystem vendor, subsystem, revision, name, chip
    {0x7A1C, 0x5900, 0x7A1C, 0x0001, 0xFF, "Arvane(R) Kestrel 40 Gigabit QSFP+ Server Adapter", "kestrel"},
    {0x7A1C, 0x5900, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Kestrel 40 Gigabit QSFP+ Network Connection", "kestrel"},
    {0x7A1C, 0x5901, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Kestrel 10 Gigabit SFP+ Network Connection", "kestrel"},
    {0x7A1C, 0x5902, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Kestrel 40 Gigabit Backplane Network Connection", "kestrel"},
    {0x7A1C, 0x5980, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Kestrel Virtual Function", "kestrel"},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, "Unknown Device", "Unknown Device"},
};
