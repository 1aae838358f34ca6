// Link operations: reset, state, changes, speeds, abilities, media type.
#include "lan40g_i_link.h"

#include "hwl_status.h"

HWL_STATUS _HwlLan40gResetLink(HwlAdapter*, HwlLinkSettings*, HwlLinkState*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gGetLinkState(HwlAdapter*, HwlLinkState*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gGetLinkSettings(HwlAdapter*, HwlLinkSettings*) { return HwlStatus(kHwlNotImplemented); }
bool _HwlLan40gHasLinkStateChanged(HwlAdapter*) { return false; }
HWL_STATUS _HwlLan40gGetSupportedSpeedDuplex(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gGetPhySpeedAbilities(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }
std::uint32_t _HwlLan40gGetMediaType(HwlAdapter*) { return 0xFFFF; }
void _HwlLan40gSetLoopbackMode(HwlAdapter*, std::uint32_t) {}
