// The thread, event, wait and interlocked calls of the Windows API, on the
// machine's threads (sim/core/threads.*).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "os/threads.h"
#include "sim/core/threads.h"
#include "sim/machine.h"

namespace sim {
namespace {

// An auto-reset event's signal goes to the one wait it satisfies.
bool TakeSignal(const Handles& handles, void* handle) {
  EventObject* event = FindEvent(handles, handle);
  if (event == nullptr || !event->signalled) return false;
  if (!event->manual_reset) event->signalled = false;
  return true;
}

}  // namespace
}  // namespace sim

namespace os {

Handle CreateThread(void*, std::size_t, ThreadStartRoutine start, void* parameter, DWORD flags, DWORD* thread_id) {
  auto& machine = sim::Current();
  if (start == nullptr || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (machine.threads.creation_fails) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return machine.threads.Create(start, parameter, thread_id);
}

BOOL TerminateThread(Handle thread, DWORD exit_code) {
  auto& machine = sim::Current();
  sim::ThreadObject* object = sim::FindThread(machine.handles, thread);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A thread that has ended keeps its exit code.
  machine.threads.End({object->thread}, exit_code);
  return TRUE;
}

BOOL GetExitCodeThread(Handle thread, DWORD* exit_code) {
  auto& machine = sim::Current();
  machine.clock.Charge("GetExitCodeThread", reinterpret_cast<std::uintptr_t>(thread));
  sim::ThreadObject* object = sim::FindThread(machine.handles, thread);
  if (object == nullptr || exit_code == nullptr) {
    SetLastError(object == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exit_code = object->thread->state == sim::SimThread::State::kEnded ? object->thread->exit_code : STILL_ACTIVE;
  return TRUE;
}

DWORD GetCurrentThreadId() { return sim::Current().threads.current_id(); }

Handle CreateEventA(void*, BOOL manual_reset, BOOL initial_state, const char*) {
  auto& machine = sim::Current();
  if (machine.io.event_creation_fails) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto event = std::make_unique<sim::EventObject>();
  event->manual_reset = manual_reset != FALSE;
  event->signalled = initial_state != FALSE;
  return machine.handles.Add(std::move(event));
}

BOOL SetEvent(Handle event) {
  auto& machine = sim::Current();
  if (sim::FindEvent(machine.handles, event) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  machine.threads.SignalEvent(event);
  return TRUE;
}

BOOL ResetEvent(Handle event) {
  sim::EventObject* object = sim::FindEvent(sim::Current().handles, event);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->signalled = false;
  return TRUE;
}

DWORD WaitForSingleObject(Handle object, DWORD milliseconds) {
  auto& machine = sim::Current();
  std::function<bool()> condition;
  if (sim::FindEvent(machine.handles, object) != nullptr) {
    condition = [&machine, object] { return sim::TakeSignal(machine.handles, object); };
  } else if (sim::ThreadObject* thread = sim::FindThread(machine.handles, object)) {
    condition = [ended = thread->thread] { return ended->state == sim::SimThread::State::kEnded; };
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  std::optional<std::uint64_t> deadline;
  if (milliseconds != INFINITE) deadline = machine.clock.Now() + std::uint64_t{milliseconds} * sim::kMillisecond;
  return machine.threads.Wait(condition, deadline, "WaitForSingleObject", object) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// One simulated thread runs at a time, so plain reads and writes are atomic
// here; each operation is a poll point, so a spin on a lock passes the baton.
LONG InterlockedIncrement(volatile LONG* addend) {
  sim::Current().clock.Charge("InterlockedIncrement", reinterpret_cast<std::uintptr_t>(addend));
  const LONG value = static_cast<LONG>(static_cast<std::uint32_t>(*addend) + 1u);
  *addend = value;
  return value;
}

LONG InterlockedDecrement(volatile LONG* addend) {
  sim::Current().clock.Charge("InterlockedDecrement", reinterpret_cast<std::uintptr_t>(addend));
  const LONG value = static_cast<LONG>(static_cast<std::uint32_t>(*addend) - 1u);
  *addend = value;
  return value;
}

LONG InterlockedCompareExchange(volatile LONG* destination, LONG exchange, LONG comparand) {
  sim::Current().clock.Charge("InterlockedCompareExchange", reinterpret_cast<std::uintptr_t>(destination));
  const LONG previous = *destination;
  if (previous == comparand) *destination = exchange;
  return previous;
}

}  // namespace os
