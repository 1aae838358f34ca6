// The commands that the command line selects; each returns a tool error code.
#pragma once

#include <cstdint>

#include "report/fw_status.h"
#include "report/tactor_bridge.h"

// The default report: every available row, then the sensor-hub block.
[[nodiscard]] int ShowDefaultReport();
// -FEAT: the row and its sub-rows, else the sensor-hub library's answer.
[[nodiscard]] int ShowFeatureCommand();
// -FEAT with -VALUE.
[[nodiscard]] int CompareFeatureCommand();
// The shared preparation of the engine-data commands: the status words
// (printed with -VERBOSE), the engine's feature words, then, when asked,
// the capability words (Error 107 when they cannot be built) and the flash
// access. 0 or the failing step's code.
[[nodiscard]] int PrepareFeatureData(int flash_access, int capability_words);
// Whether the sensor hub may be used: its capability bit is set and
// -NOTACTOR was not given.
bool SensorHubUsable();
[[nodiscard]] int ShowPressaVersion();
[[nodiscard]] int ShowInternalBuildVersion();
