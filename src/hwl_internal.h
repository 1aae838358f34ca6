// What the library's own code, the families' shared code, the modules and
// the tests see: the public header and every internal one behind it.
#pragma once

#include "hwl.h"
#include "hwl_adapter.h"
#include "hwl_bios.h"
#include "hwl_device.h"
#include "hwl_pci.h"
#include "hwl_pciexp.h"
