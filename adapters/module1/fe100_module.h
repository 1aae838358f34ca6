// What fe100_module.cpp offers: the 100-megabit module's registry record,
// all the registry knows of the module (adapters/modules.def puts it in slot 1).
#pragma once

#include "hwl_adapter_i.h"

extern const HwlModuleFamily kHwlFe100Module;
