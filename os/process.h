// The calling process: its id, environment, processor affinity, the
// debugger's output and the command processor.
#pragma once

#include <cstdint>

#include "os/types.h"

namespace os {

using DWORD_PTR = std::uintptr_t;

DWORD GetCurrentProcessId();

// The processors the process and the system may run on, one bit each.
// FALSE with the last error set when they cannot be read.
BOOL GetProcessAffinityMask(Handle process, DWORD_PTR* process_mask, DWORD_PTR* system_mask);

constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
// Names are compared without regard to case. The length copied (without the
// terminator) when the value fits `size`; otherwise the size it needs, its
// terminator included. 0 with ERROR_ENVVAR_NOT_FOUND when it is not set.
DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size);

// Sends a text to the debugger, when one listens.
void OutputDebugStringA(const char* text);

// The C runtime's system(): runs a command through the command processor and
// answers its result, -1 when there is none; a null command asks whether
// there is one (nonzero: yes).
int system(const char* command);

}  // namespace os
