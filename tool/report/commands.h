// The commands that the command line selects; each returns a tool error code.
#pragma once

#include <cstdint>

#include "report/fw_status.h"
#include "report/tactor_bridge.h"

int ShowDefaultReport();
int ShowFeatureCommand();
int CompareFeatureCommand();
// The shared preparation of the engine-data commands: the status words
// (printed with -VERBOSE) and the engine's feature words; 0 or the failing
// step's code. With `capability_words` the availability masks are built too
// (Error 107 when they cannot be).
int PrepareFeatureData(int capability_words = 0);
int ShowPressaVersion();
int ShowInternalBuildVersion();
