// The sensor-hub library, loaded on first use.
#pragma once

#include "os/tactor.h"

struct TactorApi {
  os::TactorPrepareTactorInfoHelpFn PrepareTactorInfoHelp;
  os::TactorParseInfoCommandLineFn ParseInfoCommandLine;
  os::TactorExecInfoCmdFn ExecInfoCmd;
  os::TactorReleaseCommandLineFn ReleaseCommandLine;
  os::TactorGetFeatureFn GetFeature;
};

// The library's calls, or null when it cannot be loaded or lacks one of them.
const TactorApi* GetTactorApi();

// Forgets the loaded library (process start).
void ResetTactorLibrary();
