// Process-wide state of the library's operating-system layer, shared by its
// files: the driver connection, the access mode and the process id that
// start-up records.
#pragma once

#include <atomic>
#include <cstdint>

#include "hwl_internal.h"
#include "os/types.h"

// The handle every driver request is sent on; INVALID_HANDLE_VALUE while no
// driver is connected (windriver_i.cpp).
os::Handle& HwlDriverHandle();

// Set by start-up (winhwllibrary.cpp), read by the device-memory services.
extern std::uint32_t gHwlProcessId;
extern std::uint8_t gHwlMapToUserSetting;
extern bool gHwlMapToUserMode;
// Whether the system lists translated resources apart from the raw ones.
extern bool gHwlTranslatedResources;
bool _HwlUsesTranslatedResources();

// The registry's texts of a function (winhwbus_i.cpp).
void _HwlParseLocationInformation(const char* text, HWL_DEVICE_LOCATION* location);
void _HwlParseCompatibleIds(HWL_DEVICE* device, const char* text, std::uint32_t length);
std::uint32_t _HwlParseHexDigits(const char* text, std::uint32_t count);
std::uint32_t _HwlParseDecimalDigitsAsNibbles(const char* text, std::uint32_t count);

// Frees the 32 timer slots (winosservices_i.cpp); start-up runs it first.
void HwlResetTimerTable();
// The trace log's state back to a new process's (windebug_i.cpp): masks 0,
// stack empty, files closed, no start of time. For tests and start-up of a
// new simulated process only.
void HwlResetTraceState();

// The union of the debugger's and the log file's trace masks, kept by every
// change of either (windebug_i.cpp).
extern std::atomic<HWL_DEBUG_MASK> gHwlTraceMask;
// Whether a line of `mask` would be written anywhere: hot paths test it
// before they pay for the call, with one load.
inline bool HwlIsTraced(HWL_DEBUG_MASK mask) { return (gHwlTraceMask.load(std::memory_order_relaxed) & mask) != 0; }
