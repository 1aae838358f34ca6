// What xge10_module.cpp offers: the early 10-gigabit module's registry record,
// all the registry knows of the module (adapters/modules.def puts it in slot 2).
#pragma once

#include "hwl_adapter_i.h"

extern const HwlModuleFamily kHwlXge10Module;
