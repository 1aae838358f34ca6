// The 40-gigabit module's registry record: its device test, its open and
// its device names.
#include "lan40g_module.h"
#include "lan40g_i.h"
#include "lan40g_i_open.h"
#include "lan40g_names.h"

const HwlModuleFamily kHwlLan40gModule = {
    .signature = 0x5CC59982,
    .is_image_supported = _HwlLan40gIsAdapterSupported,
    .is_virtual_function = nullptr,
    .initialize = _HwlLan40gInitializeAdapter,
    .initialize_virtual = nullptr,
    .virtual_device_information = nullptr,
    .names = kHwlLan40gDeviceNames,
    .name_rows = kHwlLan40gDeviceNameRows,
    .accepts_kind0_virtual_functions = false,
};
