// The 10-gigabit module's physical layers: read from and forced into the
// MAC's auto-negotiation control.
#include "lan10g_i_physical_layers.h"

#include "hwl_status.h"

std::uint32_t _HwlLan10gGetPhysicalLayer(HwlAdapter*) { return 0; }
HWL_STATUS _HwlLan10gSetPhysicalLayer(HwlAdapter*, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan10gGetSupportedPhysicalLayers(HwlAdapter*, std::uint32_t*, std::uint32_t* count) {
  if (count != nullptr) *count = 0;
  return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
}
