// The commands that the command line selects; each returns a tool error code.
#pragma once

#include <cstdint>

#include "report/fw_status.h"

int ShowDefaultReport();
int ShowFeatureCommand();
int CompareFeatureCommand();
int ShowPressaVersion();
int ShowInternalBuildVersion();
int ShowTactorInfo();
int ShowTactorFwStatus();
int ShowTactorSensorInfo();
