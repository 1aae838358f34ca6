// The sensor-hub library bridge: its commands and its single features.
#pragma once

#include "os/tactor.h"

// Executes a parsed command and prints its entries; sets the status to 477
// when the parse had failed, or to 478 when an entry reports a failure.
void RunTactorCommand(os::TactorCommandRecord* record, int* status, os::TactorResultList* results);

[[nodiscard]] int ShowTactorInfo();        // "-PAGE"
[[nodiscard]] int ShowTactorFwStatus();    // "-FWSTAT"
[[nodiscard]] int ShowTactorSensorInfo();  // "-SensorInfo"

// -FEAT answered by the library: 0, 5 or 89.
[[nodiscard]] int ShowTactorFeature();
// -FEAT with -VALUE answered by the library: 0, 5, 89, 90 or 91.
[[nodiscard]] int CompareTactorFeature();
