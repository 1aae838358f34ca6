// Device requests and their overlapped completion on the machine's clock.
#include "sim/windows/device_io.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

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

// Lands the request's result where the caller sees it and signals its event.
void Finish(Machine& machine, PendingRequest& request) {
  if (request.output != nullptr && !request.data.empty()) {
    std::memcpy(request.output, request.data.data(), request.data.size());
  }
  if (request.overlapped != nullptr) {
    request.overlapped->Internal = request.error;
    request.overlapped->InternalHigh = request.count;
  }
  machine.threads.SignalEvent(request.event);
}

void TimedOut(Machine& machine, PendingRequest& request) {
  ++machine.io.stalls_cut;
  request.error = os::ERROR_SEM_TIMEOUT;
  request.count = 0;
  request.data.clear();
}

// The scheduled completion of a pending request.
void Complete(Machine& machine, std::uint64_t serial) {
  auto& pending = machine.io.pending;
  const auto found =
      std::find_if(pending.begin(), pending.end(), [serial](const PendingRequest& r) { return r.serial == serial; });
  if (found == pending.end()) return;
  PendingRequest request = std::move(*found);
  pending.erase(found);
  if (request.stalled) TimedOut(machine, request);
  Finish(machine, request);
}

// A request is a device access: it costs a quantum, and the thread may pass
// the baton. False when the handle was closed meanwhile.
bool ChargeRequest(Machine& machine, const char* call, void* handle, const DeviceObject& device) {
  machine.clock.Charge(call, reinterpret_cast<std::uintptr_t>(handle));
  return machine.handles.Find(handle) == &device;
}

}  // namespace

DeviceAnswer DeviceObject::Control(os::DWORD, const std::vector<std::uint8_t>&, os::DWORD) { return Unsupported(); }
DeviceAnswer DeviceObject::ControlInPlace(os::DWORD code, std::uint8_t* input, os::DWORD input_size,
                                          os::DWORD output_size) {
  return Control(code, std::vector<std::uint8_t>(input, input + (input == nullptr ? 0 : input_size)), output_size);
}
DeviceAnswer DeviceObject::Write(const std::vector<std::uint8_t>&) { return Unsupported(); }
DeviceAnswer DeviceObject::Read(os::DWORD) { return Unsupported(); }
void DeviceObject::Closed(Machine&) {}

void DeviceIo::CancelDevice(Machine& machine, void* device) {
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->device != device) {
      ++it;
      continue;
    }
    PendingRequest request = std::move(*it);
    it = pending.erase(it);
    machine.clock.Cancel(request.completion);
    request.error = os::ERROR_OPERATION_ABORTED;
    request.count = 0;
    request.data.clear();
    Finish(machine, request);
  }
}

namespace {

os::BOOL IssueQueued(Machine& machine, void* handle, DeviceObject& device, DeviceAnswer& answer, void* output,
                     os::DWORD output_size, os::DWORD* transferred, os::Overlapped* overlapped);

// The checks and the synchronous request without data (a driver's delay,
// sent once per clock edge of a bit-banged part) in line; the rest below.
[[gnu::always_inline]] inline os::BOOL Issue(Machine& machine, void* handle, DeviceObject& device, DeviceAnswer& answer,
                                             void* output, os::DWORD output_size, os::DWORD* transferred,
                                             os::Overlapped* overlapped) {
  if (answer.refused) {
    os::SetLastError(answer.error);
    return os::FALSE;
  }
  const bool asynchronous = (device.flags & os::FILE_FLAG_OVERLAPPED) != 0;
  if (asynchronous && overlapped == nullptr) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return os::FALSE;
  }
  if (!asynchronous && answer.data.empty() && answer.completion != DeviceAnswer::Completion::kNever) {
    // A synchronous request without data (a driver's delay, sent once per
    // clock edge of a bit-banged part): nothing to hold while it waits, and
    // it ends as the general path below would end it.
    const std::uint64_t now = machine.clock.Now();
    const std::uint64_t delay_us = answer.completion == DeviceAnswer::Completion::kLater ? answer.latency_us : 0;
    const std::uint64_t due = now + delay_us * kMicrosecond;
    if (due > now) machine.threads.SleepUntil(due, "a synchronous device request");
    machine.threads.SignalEvent(nullptr);
    if (transferred != nullptr) *transferred = answer.count.value_or(0);
    if (answer.error != os::ERROR_SUCCESS) {
      os::SetLastError(answer.error);
      return os::FALSE;
    }
    return os::TRUE;
  }
  return IssueQueued(machine, handle, device, answer, output, output_size, transferred, overlapped);
}

[[gnu::noinline]] os::BOOL IssueQueued(Machine& machine, void* handle, DeviceObject& device, DeviceAnswer& answer,
                                       void* output, os::DWORD output_size, os::DWORD* transferred,
                                       os::Overlapped* overlapped) {
  const bool asynchronous = (device.flags & os::FILE_FLAG_OVERLAPPED) != 0;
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
  std::uint64_t delay_us = 0;
  if (answer.completion == DeviceAnswer::Completion::kLater) delay_us = answer.latency_us;
  if (request.stalled) delay_us = machine.io.stall_bound_us;
  const std::uint64_t due = machine.clock.Now() + delay_us * kMicrosecond;

  if (!asynchronous) {
    // The call returns when the request is done; other threads run meanwhile.
    if (due > machine.clock.Now()) machine.threads.SleepUntil(due, "a synchronous device request");
    if (request.stalled) TimedOut(machine, request);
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
  if (EventObject* event = FindEvent(machine.handles, overlapped->hEvent)) event->signalled = false;
  if (answer.completion == DeviceAnswer::Completion::kAtOnce) {
    Finish(machine, request);
    if (transferred != nullptr) *transferred = request.count;
    if (request.error != os::ERROR_SUCCESS) {
      os::SetLastError(request.error);
      return os::FALSE;
    }
    return os::TRUE;
  }
  request.serial = machine.io.next_serial++;
  request.completion = machine.clock.At(due, [&machine, serial = request.serial] { Complete(machine, serial); });
  machine.io.pending.push_back(std::move(request));
  os::SetLastError(os::ERROR_IO_PENDING);
  return os::FALSE;
}

}  // namespace

os::BOOL IssueDeviceRequest(Machine& machine, void* handle, DeviceObject& device, DeviceAnswer answer, void* output,
                            os::DWORD output_size, os::DWORD* transferred, os::Overlapped* overlapped) {
  return Issue(machine, handle, device, answer, output, output_size, transferred, overlapped);
}

os::BOOL WriteDevice(Machine& machine, void* handle, DeviceObject& device, const void* data, os::DWORD size,
                     os::DWORD* written, os::Overlapped* overlapped) {
  if (!ChargeRequest(machine, "WriteFile", handle, device)) {
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return os::FALSE;
  }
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
  if (!ChargeRequest(machine, "ReadFile", handle, device)) {
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return os::FALSE;
  }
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
namespace {

// The transfer type in a control code's two low bits.
constexpr DWORD kMethodMask = 3;
constexpr DWORD kMethodNeither = 3;

}  // namespace

BOOL DeviceIoControl(Handle device, DWORD control_code, const void* input, DWORD input_size, void* output,
                     DWORD output_size, DWORD* bytes_returned, Overlapped* overlapped) {
  auto& machine = sim::Current();
  machine.clock.ChargeInLine("DeviceIoControl", control_code);
  auto* object = sim::FindDeviceObject(machine.handles, device);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((input == nullptr && input_size != 0) || (output == nullptr && output_size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((control_code & kMethodMask) == kMethodNeither) {
    // The driver works on the caller's buffer itself, as the system's call
    // (which takes it writable) lets it.
    auto* buffer = static_cast<std::uint8_t*>(const_cast<void*>(input));
    sim::DeviceAnswer answer = object->ControlInPlace(control_code, buffer, input_size, output_size);
    return sim::Issue(machine, device, *object, answer, output, output_size, bytes_returned, overlapped);
  }
  const auto* bytes = static_cast<const std::uint8_t*>(input);
  const std::vector<std::uint8_t> request(bytes, bytes + (input == nullptr ? 0 : input_size));
  return sim::IssueDeviceRequest(machine, device, *object, object->Control(control_code, request, output_size), output,
                                 output_size, bytes_returned, overlapped);
}

BOOL GetOverlappedResult(Handle file, Overlapped* overlapped, DWORD* transferred, BOOL wait) {
  auto& machine = sim::Current();
  if (sim::FindDeviceObject(machine.handles, file) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (overlapped == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  machine.clock.Charge("GetOverlappedResult", reinterpret_cast<std::uintptr_t>(overlapped));
  if (overlapped->Internal == sim::kStatusPending && wait != FALSE) {
    const std::function<bool()> done = [overlapped] { return overlapped->Internal != sim::kStatusPending; };
    machine.threads.Wait(done, std::nullopt, "GetOverlappedResult", overlapped);
    // The wait took the event's signal.
    sim::EventObject* event = sim::FindEvent(machine.handles, overlapped->hEvent);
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
