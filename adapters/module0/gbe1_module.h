// What gbe1_module.cpp offers: the gigabit module's registry record, all the
// registry knows of the module (adapters/modules.def puts it in slot 0).
#pragma once

#include "hwl_adapter_i.h"

extern const HwlModuleFamily kHwlGbe1Module;
