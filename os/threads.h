// Threads, events, waits and interlocked operations. In the simulated
// machine threads run on virtual time: one at a time, and the clock moves
// only when every thread waits, so every run interleaves the same way.
#pragma once

#include <cstddef>

#include "os/types.h"

namespace os {

using ThreadStartRoutine = DWORD (*)(void* parameter);

// Null when the thread cannot be made. Only `flags` 0 (run at once) is offered.
Handle CreateThread(void* security, std::size_t stack_size, ThreadStartRoutine start, void* parameter, DWORD flags,
                    DWORD* thread_id);
BOOL TerminateThread(Handle thread, DWORD exit_code);
constexpr DWORD STILL_ACTIVE = 259;
BOOL GetExitCodeThread(Handle thread, DWORD* exit_code);
DWORD GetCurrentThreadId();

// Null when the event cannot be made.
Handle CreateEventA(void* security, BOOL manual_reset, BOOL initial_state, const char* name);
BOOL SetEvent(Handle event);
BOOL ResetEvent(Handle event);

// Waits for an event or for a thread to end.
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
DWORD WaitForSingleObject(Handle object, DWORD milliseconds);

LONG InterlockedIncrement(volatile LONG* addend);
LONG InterlockedDecrement(volatile LONG* addend);
// The destination's previous value; `exchange` is stored when it equalled `comparand`.
LONG InterlockedCompareExchange(volatile LONG* destination, LONG exchange, LONG comparand);

}  // namespace os
