// The gigabit module's registry record: its device test, its opens of
// physical and virtual functions, its virtual-function record and its
// device names. The module takes its own virtual-function locations (kind
// 0) without reading their configuration.
#include "gbe1_module.h"
#include "gbe1_i_open.h"
#include "gbe1_names.h"
#include "gbe1_virt.h"
#include "gbe1_virt_open.h"

const HwlModuleFamily kHwlGbe1Module = {
    .signature = 0x0F747F32,
    .is_image_supported = _HwlGbe1IsDeviceSupported,
    .is_virtual_function = _HwlGbe1IsVirtualFunction,
    .initialize = HwlGbe1InitializeAdapter,
    .initialize_virtual = _HwlGbe1VirtInitializeAdapter,
    .virtual_device_information = _HwlGbe1VirtGetDeviceInfoFromSlot,
    .names = kHwlGbe1DeviceNames,
    .name_rows = kHwlGbe1DeviceNameRows,
    .accepts_kind0_virtual_functions = true,
};
