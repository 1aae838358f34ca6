// The firmware version text and the adapter's MAC address.
#include "lan40g_i_firmware.h"

#include "hwl_status.h"

HWL_STATUS _HwlLan40gGetFirmwareVersion(HwlAdapter*, char*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gReadAdapterMacAddress(HwlAdapter*, std::uint8_t*) { return HwlStatus(kHwlNotImplemented); }
