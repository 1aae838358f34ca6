// The 10-gigabit module's inline security engines: Wiresafe link security
// and IPsec, and the transmit offload record.
#include "lan10g_i_security.h"

#include "hwl_status.h"

HWL_STATUS _HwlLan10gSetupWiresafe(HwlAdapter*, bool, bool) {
  return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
}
HWL_STATUS _HwlLan10gSetDefaultWiresafeConfiguration(HwlAdapter*) { return HWL_SUCCESS; }
HWL_STATUS _HwlLan10gSetupIpsec(HwlAdapter*, bool, bool) { return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature); }
std::uint32_t _HwlLan10gGetIpsecSaCount(HwlAdapter*) { return 0; }
std::uint32_t _HwlLan10gFindFreeIpsecSa(HwlAdapter*) { return 0; }
HWL_STATUS _HwlLan10gSetTxOffloadConfiguration(HwlAdapter*, void*) { return HwlStatus(kHwlNotImplemented); }
