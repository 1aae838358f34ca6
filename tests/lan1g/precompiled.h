// What most of the family's tests include, parsed once for the whole program.
#pragma once

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
