// What lansw_module.cpp offers: the switch host-interface module's registry
// record, all the registry knows of the module (adapters/modules.def puts it
// in slot 6).
#pragma once

#include "hwl_adapter_i.h"

extern const HwlModuleFamily kHwlLanswModule;
