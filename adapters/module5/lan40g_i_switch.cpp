// The switch-configuration discovery.
#include "lan40g_i_switch.h"

#include "hwl_status.h"

HWL_STATUS _HwlLan40gGetSwitchConfiguration(HwlAdapter*) { return HwlStatus(kHwlNotImplemented); }
