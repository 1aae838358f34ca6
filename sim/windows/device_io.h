// Device requests as the simulated system carries them: opened devices answer
// reads, writes and control requests; an answer completes at once, later (a
// completion scheduled on the machine's clock), or never; events signal
// completions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "os/devices.h"
#include "sim/core/clock.h"
#include "sim/core/handles.h"

namespace sim {

class Machine;

// How a device answers one request.
struct DeviceAnswer {
  enum class Completion { kAtOnce, kLater, kNever };
  Completion completion = Completion::kAtOnce;
  std::uint64_t latency_us = 0;  // kLater: completes this long after it was issued
  bool refused = false;          // the call itself fails with `error`; nothing starts
  os::DWORD error = os::ERROR_SUCCESS;  // how the request ends
  // Read and control output. More than the caller's buffer holds fills the
  // buffer and ends the request with ERROR_MORE_DATA.
  std::vector<std::uint8_t> data;
  // The byte count reported, when it is not what was transferred: a write's
  // accepted bytes, or a faulty driver's overstatement.
  std::optional<os::DWORD> count;
};

// An open device. Subclasses answer the requests they know.
struct DeviceObject : KernelObject {
  os::DWORD access = 0;  // GENERIC_READ / GENERIC_WRITE as opened
  os::DWORD flags = 0;   // FILE_FLAG_OVERLAPPED as opened
  DeviceObject() { device_ = this; }
  DeviceObject(const DeviceObject&) = delete;
  DeviceObject& operator=(const DeviceObject&) = delete;
  virtual DeviceAnswer Control(os::DWORD code, const std::vector<std::uint8_t>& input, os::DWORD output_size);
  // A method-neither control request (transfer type 3): the system hands the
  // driver the caller's input buffer itself, which the driver reads and may
  // answer in, in place. By default it is served as any control request.
  virtual DeviceAnswer ControlInPlace(os::DWORD code, std::uint8_t* input, os::DWORD input_size,
                                      os::DWORD output_size);
  virtual DeviceAnswer Write(const std::vector<std::uint8_t>& message);
  virtual DeviceAnswer Read(os::DWORD size);
  // The handle is being closed (its pending requests are already ended).
  virtual void Closed(Machine& machine);
};

// The open device a handle names; null for a handle of another kind or none.
inline DeviceObject* FindDeviceObject(const Handles& handles, void* handle) {
  KernelObject* object = handles.Find(handle);
  return object == nullptr ? nullptr : object->AsDevice();
}

// A request that was issued and has not completed.
struct PendingRequest {
  void* device = nullptr;
  os::Overlapped* overlapped = nullptr;
  void* event = nullptr;
  std::uint64_t serial = 0;
  Clock::EventId completion = 0;  // on the machine's clock
  bool stalled = false;           // never completes on its own; failed when the stall bound runs out
  os::DWORD error = os::ERROR_SUCCESS;
  os::DWORD count = 0;
  void* output = nullptr;  // where the data lands at completion
  std::vector<std::uint8_t> data;
};

struct DeviceIo {
  // A request that never completes is failed (ERROR_SEM_TIMEOUT) this long
  // after it was issued, so that a wait without a time limit still ends.
  std::uint64_t stall_bound_us = 60'000'000;
  bool event_creation_fails = false;
  // Observations.
  std::vector<PendingRequest> pending;
  int stalls_cut = 0;  // stalled requests failed at the bound
  std::uint64_t next_serial = 1;

  // Ends the pending requests of a device being closed (ERROR_OPERATION_ABORTED).
  void CancelDevice(Machine& machine, void* device);
};

// Carries one request to a device and reports it as the system call would.
// `output`/`output_size` receive read and control data.
os::BOOL IssueDeviceRequest(Machine& machine, void* handle, DeviceObject& device, DeviceAnswer answer, void* output,
                            os::DWORD output_size, os::DWORD* transferred, os::Overlapped* overlapped);
os::BOOL WriteDevice(Machine& machine, void* handle, DeviceObject& device, const void* data, os::DWORD size,
                     os::DWORD* written, os::Overlapped* overlapped);
os::BOOL ReadDevice(Machine& machine, void* handle, DeviceObject& device, void* buffer, os::DWORD size,
                    os::DWORD* read, os::Overlapped* overlapped);

}  // namespace sim
