// Device requests, events, waits and overlapped completion on the virtual clock.
#include "sim/device_io.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "os/devices.h"
#include "os/files.h"
#include "sim/machine.h"

namespace sim {
namespace {

// What Internal holds while a request is in flight.
constexpr os::ULONG_PTR kStatusPending = 0x103;

DeviceAnswer Unsupported() {
  DeviceAnswer answer;
  answer.refused = true;
  answer.error = os::ERROR_INVALID_FUNCTION;
  return answer;
}

EventObject* FindEvent(Machine& machine, void* handle) {
  return dynamic_cast<EventObject*>(machine.handles.Find(handle));
}

// Lands the request's result where the caller sees it and signals its event.
void Finish(Machine& machine, PendingRequest& request) {
  if (request.output != nullptr && !request.data.empty()) {
    std::memcpy(request.output, request.data.data(), request.data.size());
  }
  if (request.overlapped != nullptr) {
    request.overlapped->Internal = request.error;
    request.overlapped->InternalHigh = request.count;
  }
  if (EventObject* event = FindEvent(machine, request.event)) event->signalled = true;
}

std::vector<PendingRequest>::iterator Earliest(std::vector<PendingRequest>& pending) {
  return std::min_element(pending.begin(), pending.end(),
                          [](const PendingRequest& a, const PendingRequest& b) { return a.due_us < b.due_us; });
}

}  // namespace

DeviceAnswer DeviceObject::Control(os::DWORD, const std::vector<std::uint8_t>&, os::DWORD) { return Unsupported(); }
DeviceAnswer DeviceObject::Write(const std::vector<std::uint8_t>&) { return Unsupported(); }
DeviceAnswer DeviceObject::Read(os::DWORD) { return Unsupported(); }
void DeviceObject::Closed(Machine&) {}

void DeviceIo::CompleteDue(Machine& machine, std::uint64_t until_us) {
  while (!pending.empty()) {
    const auto next = Earliest(pending);
    if (next->due_us > until_us) return;
    PendingRequest request = std::move(*next);
    pending.erase(next);
    if (request.stalled) {
      ++stalls_cut;
      request.error = os::ERROR_SEM_TIMEOUT;
      request.count = 0;
      request.data.clear();
    }
    Finish(machine, request);
  }
}

void DeviceIo::CancelDevice(Machine& machine, void* device) {
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->device != device) {
      ++it;
      continue;
    }
    PendingRequest request = std::move(*it);
    it = pending.erase(it);
    request.error = os::ERROR_OPERATION_ABORTED;
    request.count = 0;
    request.data.clear();
    Finish(machine, request);
  }
}

os::BOOL IssueDeviceRequest(Machine& machine, void* handle, DeviceObject& device, DeviceAnswer answer, void* output,
                            os::DWORD output_size, os::DWORD* transferred, os::Overlapped* overlapped) {
  if (answer.refused) {
    os::SetLastError(answer.error);
    return os::FALSE;
  }
  const bool asynchronous = (device.flags & os::FILE_FLAG_OVERLAPPED) != 0;
  if (asynchronous && overlapped == nullptr) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return os::FALSE;
  }

  PendingRequest request;
  request.device = handle;
  request.overlapped = asynchronous ? overlapped : nullptr;
  request.event = asynchronous ? overlapped->hEvent : nullptr;
  request.error = answer.error;
  const std::size_t room = output == nullptr ? 0 : output_size;
  const std::size_t fits = std::min(answer.data.size(), room);
  if (fits < answer.data.size() && request.error == os::ERROR_SUCCESS) request.error = os::ERROR_MORE_DATA;
  request.data.assign(answer.data.begin(), answer.data.begin() + static_cast<std::ptrdiff_t>(fits));
  request.output = output;
  request.count = answer.count.value_or(static_cast<os::DWORD>(fits));
  request.stalled = answer.completion == DeviceAnswer::Completion::kNever;
  request.due_us = machine.clock_us;
  if (answer.completion == DeviceAnswer::Completion::kLater) request.due_us += answer.latency_us;
  if (request.stalled) request.due_us += machine.io.stall_bound_us;

  if (!asynchronous) {
    // The call returns when the request is done.
    machine.clock_us = request.due_us;
    if (request.stalled) {
      ++machine.io.stalls_cut;
      request.error = os::ERROR_SEM_TIMEOUT;
      request.count = 0;
      request.data.clear();
    }
    Finish(machine, request);
    if (transferred != nullptr) *transferred = request.count;
    if (request.error != os::ERROR_SUCCESS) {
      os::SetLastError(request.error);
      return os::FALSE;
    }
    return os::TRUE;
  }

  overlapped->Internal = kStatusPending;
  overlapped->InternalHigh = 0;
  if (EventObject* event = FindEvent(machine, overlapped->hEvent)) event->signalled = false;
  if (answer.completion == DeviceAnswer::Completion::kAtOnce) {
    Finish(machine, request);
    if (transferred != nullptr) *transferred = request.count;
    if (request.error != os::ERROR_SUCCESS) {
      os::SetLastError(request.error);
      return os::FALSE;
    }
    return os::TRUE;
  }
  machine.io.pending.push_back(std::move(request));
  os::SetLastError(os::ERROR_IO_PENDING);
  return os::FALSE;
}

os::BOOL WriteDevice(Machine& machine, void* handle, DeviceObject& device, const void* data, os::DWORD size,
                     os::DWORD* written, os::Overlapped* overlapped) {
  if ((device.access & os::GENERIC_WRITE) == 0) {
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return os::FALSE;
  }
  if (data == nullptr && size != 0) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return os::FALSE;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  DeviceAnswer answer = device.Write(std::vector<std::uint8_t>(bytes, bytes + (data == nullptr ? 0 : size)));
  if (!answer.count) answer.count = size;
  return IssueDeviceRequest(machine, handle, device, std::move(answer), nullptr, 0, written, overlapped);
}

os::BOOL ReadDevice(Machine& machine, void* handle, DeviceObject& device, void* buffer, os::DWORD size,
                    os::DWORD* read, os::Overlapped* overlapped) {
  if ((device.access & os::GENERIC_READ) == 0) {
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return os::FALSE;
  }
  if (buffer == nullptr && size != 0) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return os::FALSE;
  }
  return IssueDeviceRequest(machine, handle, device, device.Read(size), buffer, size, read, overlapped);
}

}  // namespace sim

namespace os {

BOOL DeviceIoControl(Handle device, DWORD control_code, const void* input, DWORD input_size, void* output,
                     DWORD output_size, DWORD* bytes_returned, Overlapped* overlapped) {
  auto& machine = sim::Current();
  auto* object = dynamic_cast<sim::DeviceObject*>(machine.handles.Find(device));
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((input == nullptr && input_size != 0) || (output == nullptr && output_size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(input);
  const std::vector<std::uint8_t> request(bytes, bytes + (input == nullptr ? 0 : input_size));
  return sim::IssueDeviceRequest(machine, device, *object, object->Control(control_code, request, output_size), output,
                                 output_size, bytes_returned, overlapped);
}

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

DWORD WaitForSingleObject(Handle object, DWORD milliseconds) {
  auto& machine = sim::Current();
  if (sim::FindEvent(machine, object) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  machine.io.CompleteDue(machine, machine.clock_us);
  if (!sim::FindEvent(machine, object)->signalled) {
    std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
    for (const auto& request : machine.io.pending) {
      if (request.event == object) due = std::min(due, request.due_us);
    }
    const bool limited = milliseconds != INFINITE;
    const std::uint64_t limit = limited ? machine.clock_us + std::uint64_t{milliseconds} * 1000 : due;
    if (due != std::numeric_limits<std::uint64_t>::max() && due <= limit) {
      machine.clock_us = std::max(machine.clock_us, due);
    } else if (limited) {
      machine.clock_us = limit;
    } else {
      // Nothing will ever signal it: the real program would hang here.
      ++machine.io.stalls_cut;
      machine.clock_us += machine.io.stall_bound_us;
    }
    machine.io.CompleteDue(machine, machine.clock_us);
  }
  sim::EventObject* event = sim::FindEvent(machine, object);
  if (!event->signalled) {
    if (milliseconds != INFINITE) return WAIT_TIMEOUT;
    SetLastError(ERROR_SEM_TIMEOUT);
    return WAIT_FAILED;
  }
  if (!event->manual_reset) event->signalled = false;
  return WAIT_OBJECT_0;
}

BOOL GetOverlappedResult(Handle file, Overlapped* overlapped, DWORD* transferred, BOOL wait) {
  auto& machine = sim::Current();
  if (dynamic_cast<sim::DeviceObject*>(machine.handles.Find(file)) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (overlapped == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  machine.io.CompleteDue(machine, machine.clock_us);
  const auto pending = std::find_if(machine.io.pending.begin(), machine.io.pending.end(),
                                    [overlapped](const sim::PendingRequest& r) { return r.overlapped == overlapped; });
  if (pending != machine.io.pending.end()) {
    if (wait == FALSE) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    machine.clock_us = std::max(machine.clock_us, pending->due_us);
    machine.io.CompleteDue(machine, machine.clock_us);
    // The wait took the event's signal.
    sim::EventObject* event = sim::FindEvent(machine, overlapped->hEvent);
    if (event != nullptr && !event->manual_reset) event->signalled = false;
  }
  if (overlapped->Internal == sim::kStatusPending) {
    SetLastError(ERROR_IO_INCOMPLETE);
    return FALSE;
  }
  if (transferred != nullptr) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
  if (overlapped->Internal != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(overlapped->Internal));
    return FALSE;
  }
  return TRUE;
}

}  // namespace os
