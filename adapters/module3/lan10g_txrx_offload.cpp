// The 10-gigabit transmit offloads in descriptors.
#include "lan10g_txrx_offload.h"

HWL_STATUS _HwlLan10gSetupOffloadInDescriptor(HwlAdapter*, std::uint32_t, std::uint32_t*, std::uint32_t*,
                                              std::uint8_t* needs_context) {
  if (needs_context != nullptr) *needs_context = 0;
  return HWL_NOT_IMPLEMENTED;
}
