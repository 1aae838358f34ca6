// The 10-gigabit module's registry record: its device test, its opens of
// physical and virtual functions, its virtual-function record and its
// device names.
#include "lan10g_module.h"
#include "lan10g_i.h"
#include "lan10g_i_open.h"
#include "lan10g_names.h"
#include "lan10g_virt.h"
#include "lan10g_virt_open.h"

const HwlModuleFamily kHwlLan10gModule = {
    .signature = 0x30B5784B,
    .is_image_supported = _HwlLan10gIsDeviceSupported,
    .is_virtual_function = _HwlLan10gIsVirtualFunction,
    .initialize = _HwlLan10gInitializeAdapter,
    .initialize_virtual = _HwlLan10gVirtInitializeAdapter,
    .virtual_device_information = _HwlLan10gVirtGetDeviceInfoFromSlot,
    .names = kHwlLan10gDeviceNames,
    .name_rows = kHwlLan10gDeviceNameRows,
    .accepts_kind0_virtual_functions = false,
};
