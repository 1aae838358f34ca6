// The entry points the module calls: the MAC type from the IDs, the
// operations that follow from it, and the bus query through them.
#include "lansw_osdep.h"

std::int32_t lansw_set_mac_type(lansw_hw* hw) {
  LANSW_TRACE_ENTER();
  if (hw->vendor_id != LANSW_VENDOR_ID) {
    LANSW_DIAG("%s: Unsupported vendor id: %x", hw->vendor_id);
    return -1;
  }
  std::int32_t status = 0;
  switch (hw->device_id) {
    case LANSW_DEV_ID_PF:
      hw->mac_type = lansw_mac_pf;
      break;
    case LANSW_DEV_ID_VF:
      hw->mac_type = lansw_mac_vf;
      break;
    default:
      LANSW_DIAG("%s: Unsupported device id: %x", hw->device_id);
      hw->mac_type = lansw_mac_unknown;
      status = -1;
      break;
  }
  LANSW_DIAG("%s: lansw_set_mac_type found mac: %d, returns: %d\n", hw->mac_type, status);
  return status;
}

std::int32_t lansw_init_shared_code(lansw_hw* hw) {
  LANSW_TRACE_ENTER();
  (void)lansw_set_mac_type(hw);  // an unknown device leaves the MAC type unknown, refused below
  switch (hw->mac_type) {
    case lansw_mac_pf:
      return lansw_init_ops_pf(hw);
    case lansw_mac_vf:
      return lansw_init_ops_vf(hw);
    default:
      return -1;
  }
}

std::int32_t lansw_get_bus_info(lansw_hw* hw) {
  if (hw->mac.get_bus_info == nullptr) return LANSW_NOT_IMPLEMENTED;
  return hw->mac.get_bus_info(hw);
}

void lansw_record_to_device(std::uint32_t*, std::uint32_t) {}
void lansw_record_from_device(std::uint32_t*, std::uint32_t) {}
