// What lan40g_module.cpp offers: the 40-gigabit module's registry record,
// all the registry knows of the module (adapters/modules.def puts it in
// slot 5).
#pragma once

#include "hwl_adapter_i.h"

extern const HwlModuleFamily kHwlLan40gModule;
