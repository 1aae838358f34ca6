// The open of a virtual function (VF) as an adapter: its context, the
// parent it opens behind it and whose window it borrows, its operation
// table, the shared code's VF set and its queue records.
#include "lan10g_virt_open.h"
#include "hwl_status.h"
#include "lan10g_context.h"

HWL_STATUS _HwlLan10gVirtInitializeAdapter(HWL_DEVICE_LOCATION, HWL_DEVICE*, HwlAdapter**, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}
