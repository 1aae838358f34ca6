// The switch host-interface module's registry record: its device test, its
// open and its device names. Its validity word is not the one the library
// keeps for slot 6, so the registry refuses every open of its functions
// before the open below would run. It has no virtual-function record query.
#include "lansw_module.h"

#include "lansw_i.h"
#include "lansw_names.h"

const HwlModuleFamily kHwlLanswModule = {
    .signature = 0xFE9966FE,
    .is_image_supported = _HwlLanswIsAdapterSupported,
    .is_virtual_function = nullptr,
    .initialize = _HwlLanswInitializeAdapter,
    .initialize_virtual = nullptr,
    .virtual_device_information = nullptr,
    .names = kHwlLanswDeviceNames,
    .name_rows = kHwlLanswDeviceNameRows,
    .accepts_kind0_virtual_functions = false,
};
