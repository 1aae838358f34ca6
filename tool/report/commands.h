// The commands that the command line selects; each returns a tool error code.
#pragma once

#include <cstdint>

#include "report/fw_status.h"
#include "report/tactor_bridge.h"

int ShowDefaultReport();
int ShowFeatureCommand();
int CompareFeatureCommand();
int ShowPressaVersion();
int ShowInternalBuildVersion();
