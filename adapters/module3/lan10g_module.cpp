// The 10-gigabit module's registry record: its device test, its open of
// physical functions and its device names. Virtual functions join with
// their own open; until then the record takes no virtual-function location
// and its virtual-function record query knows none.
#include "lan10g_module.h"
#include "lan10g_i.h"
#include "lan10g_i_open.h"
#include "lan10g_names.h"

namespace {

[[nodiscard]] HWL_STATUS NoVirtualDevice(HWL_DEVICE_LOCATION, HWL_DEVICE*) { return HWL_INVALID_PARAMETER; }

}  // namespace

const HwlModuleFamily kHwlLan10gModule = {
    .signature = 0x30B5784B,
    .is_image_supported = _HwlLan10gIsDeviceSupported,
    .is_virtual_function = nullptr,
    .initialize = _HwlLan10gInitializeAdapter,
    .initialize_virtual = nullptr,
    .virtual_device_information = NoVirtualDevice,
    .names = kHwlLan10gDeviceNames,
    .name_rows = kHwlLan10gDeviceNameRows,
    .accepts_kind0_virtual_functions = false,
};
