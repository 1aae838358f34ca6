// The early 10-gigabit module's registry record: its device test, its open
// and its device names. It has no virtual functions.
#include "xge10_module.h"

#include "xge10_i.h"
#include "xge10_i_devices.h"
#include "xge10_names.h"

const HwlModuleFamily kHwlXge10Module = {
    .signature = 0x20594FCA,
    .is_image_supported = _HwlXge10IsAdapterSupported,
    .is_virtual_function = nullptr,
    .initialize = _HwlXge10InitializeAdapter,
    .initialize_virtual = nullptr,
    .virtual_device_information = nullptr,
    .names = kHwlXge10DeviceNames,
    .name_rows = kHwlXge10DeviceNameRows,
    .accepts_kind0_virtual_functions = false,
};
