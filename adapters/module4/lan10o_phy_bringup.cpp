// The PHY steps of the open and the reset. A port without an external PHY
// (type 1) needs nothing beyond identification; the external PHYs' scripts
// are not built yet and answer 0 as type 1 does.
#include "lan10o_phy_bringup.h"

#include "lan10o_phy.h"

HWL_STATUS _HwlLan10oInitializePhy(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10O_TRACE, "Entering Function _HwlLan10oInitializePhy.\n");
  return _HwlLan10oIdentifyPhy(adapter);
}

HWL_STATUS _HwlLan10oResetPhy(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10O_TRACE, "Entering Function _HwlLan10oResetPhy.\n");
  (void)adapter;
  return HWL_SUCCESS;
}
