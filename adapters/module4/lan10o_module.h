// What lan10o_module.cpp offers: the lan10o module's registry record, all the
// registry knows of the module (adapters/modules.def puts it in slot 4).
#pragma once

#include "hwl_adapter_i.h"

extern const HwlModuleFamily kHwlLan10oModule;
