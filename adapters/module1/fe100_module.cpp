// The 100-megabit module's registry record: its device test, its open and
// its device names. It has no virtual functions.
#include "fe100_module.h"

#include "fe100_i_devices.h"
#include "fe100_i.h"
#include "fe100_names.h"

const HwlModuleFamily kHwlFe100Module = {
    .signature = 0x185683FE,
    .is_image_supported = _HwlFe100IsAdapterSupported,
    .is_virtual_function = nullptr,
    .initialize = HwlFe100InitializeAdapter,
    .initialize_virtual = nullptr,
    .virtual_device_information = nullptr,
    .names = kHwlFe100DeviceNames,
    .name_rows = kHwlFe100DeviceNameRows,
    .accepts_kind0_virtual_functions = false,
};
