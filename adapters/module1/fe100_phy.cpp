// The PHY, link, loopback and LED (to be filled in).
#include "fe100_phy.h"

#include "hwl_status.h"

HWL_STATUS _HwlFe100SetLed(HwlAdapter*, std::uint8_t) { return HwlStatus(kHwlNotImplemented); }
std::int32_t _HwlFe100GetPhyAddress(HwlAdapter*) { return 1; }
HWL_STATUS _HwlFe100GetPhyId(HwlAdapter*, std::uint32_t* id) {
  if (id == nullptr) return 1;
  *id = 0;
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlFe100ReadPhyRegister16(HwlAdapter*, std::uint32_t, std::uint16_t*) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS _HwlFe100WritePhyRegister16(HwlAdapter*, std::uint32_t, std::uint16_t) {
  return HwlStatus(kHwlNotImplemented);
}
HWL_STATUS HwlFe100ResetLink(HwlAdapter*, HwlLinkSettings*, HwlLinkState*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS HwlFe100GetLinkState(HwlAdapter*, HwlLinkState*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlFe100GetLinkSettings(HwlAdapter*, HwlLinkSettings*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlFe100GetSupportedSpeedDuplex(HwlAdapter*, std::uint32_t*) { return HwlStatus(kHwlNotImplemented); }
bool _HwlFe100HasLinkStateChanged(HwlAdapter*) { return false; }
std::uint32_t _HwlFe100GetMediaType(HwlAdapter*) { return 0; }
void _HwlFe100SetupMdiMdix(HwlAdapter*) {}
