// The tool's process entry and its start-up and clean-up.
#pragma once

#include "os/types.h"

// The tool's main: returns the process exit code (0, 1 or 2).
[[nodiscard]] int QuilmetMain(int argc, char** argv);

os::BOOL ConsoleCtrlHandler(os::DWORD ctrl_type);
void CleanUp();
int StatusToExitCode(int result);
int ShowWindowsVersion();  // always 0

// The tool's four-part version and its banner texts.
constexpr int kVersionMajor = 12;
constexpr int kVersionMinor = 0;
constexpr int kVersionHotfix = 25;
constexpr int kVersionBuild = 1015;
constexpr const char* kBannerTitle = "Arvane(R) Quilmet Version: ";
constexpr const char* kLegalNotice = "Copyright (C) 2009 - 2026, Arvane Corporation.  All rights reserved.";
