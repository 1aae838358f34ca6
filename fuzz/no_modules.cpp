// The library's slot table for the fuzz targets that read no module (the
// core, a family's shared code): every slot empty, as the core allows, so
// those targets link no module. Programs get the registry's table.
#include <array>

#include "hwl_adapter_i.h"

constinit const std::array<const HwlModuleFamily*, HWL_MODULE_COUNT> kHwlBuiltInModules{};
