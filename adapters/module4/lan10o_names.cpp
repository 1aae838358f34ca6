// The lan10o module's device names: the maker's own boards first, then each
// device's row for any board. The table ends with one of the module's own
// devices rather than a catch-all, so every device it claims has a real name.
#include "lan10o_names.h"

// clang-format off
const HwlDeviceNameEntry kHwlLan10oDeviceNames[kHwlLan10oDeviceNameRows] = {
    // vendor, device, subsystem vendor, subsystem, revision, name, chip
    {0x3E5D, 0x1E10, 0x3E5D, 0x0001, 0xFF, "Halvern(R) Lark 10GbE CX4 Dual Port Server Adapter", "lark"},
    {0x3E5D, 0x1E10, 0x3E5D, 0x0002, 0xFF, "Halvern(R) Lark 10GbE CX4 Dual Port Blade Adapter", "lark"},
    {0x3E5D, 0x1E11, 0x3E5D, 0x0001, 0xFF, "Halvern(R) Lark 10GbE CX4 Server Adapter", "lark"},
    {0x3E5D, 0x1E11, 0x3E5D, 0x0002, 0xFF, "Halvern(R) Lark 10GbE CX4 Blade Adapter", "lark"},
    {0x3E5D, 0x1E11, 0xFFFF, 0xFFFF, 0xFF, "Halvern(R) Lark 10GbE Network Connection", "lark"},
    {0x3E5D, 0x1E10, 0xFFFF, 0xFFFF, 0xFF, "Halvern(R) Lark 10GbE Dual Port Network Connection", "lark"},
};
// clang-format on
