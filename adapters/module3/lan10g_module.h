// What lan10g_module.cpp offers: the 10-gigabit module's registry record,
// all the registry knows of the module (adapters/modules.def puts it in
// slot 3).
#pragma once

#include "hwl_adapter_i.h"

extern const HwlModuleFamily kHwlLan10gModule;
