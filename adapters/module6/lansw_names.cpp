// The switch host-interface module's device names: its physical and its
// virtual function, then the catch-all.
#include "lansw_names.h"

#include "lansw_hw.h"

// clang-format off
const HwlDeviceNameEntry kHwlLanswDeviceNames[kHwlLanswDeviceNameRows] = {
    // vendor, device, subsystem vendor, subsystem, revision, name, chip
    {LANSW_VENDOR_ID, LANSW_DEV_ID_PF, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Ethernet Switch Host Interface", "tarvo"},
    {LANSW_VENDOR_ID, LANSW_DEV_ID_VF, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Ethernet Switch Host Interface Virtual Function", "tarvo_vf"},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, "Unknown Device", "Unknown Device"},
};
// clang-format on
