// The commands that the command line selects; each returns a tool error code.
#pragma once

#include <cstdint>

int ShowDefaultReport();
int ShowFeatureCommand();
int CompareFeatureCommand();
int ShowFwStatus(std::uint32_t print);
int ShowPressaVersion();
int ShowInternalBuildVersion();
int ShowTactorInfo();
int ShowTactorFwStatus();
int ShowTactorSensorInfo();
