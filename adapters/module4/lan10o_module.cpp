// The lan10o module's registry record: its device test, its open and its
// device names. It has no virtual functions.
#include "lan10o_module.h"

#include "lan10o_i.h"
#include "lan10o_i_devices.h"
#include "lan10o_names.h"

const HwlModuleFamily kHwlLan10oModule = {
    .signature = 0x4EFEBBF2,
    .is_image_supported = _HwlLan10oIsAdapterSupported,
    .is_virtual_function = nullptr,
    .initialize = _HwlLan10oInitializeAdapter,
    .initialize_virtual = nullptr,
    .virtual_device_information = nullptr,
    .names = kHwlLan10oDeviceNames,
    .name_rows = kHwlLan10oDeviceNameRows,
    .accepts_kind0_virtual_functions = false,
};
