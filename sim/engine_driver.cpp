// The engine driver: its device interface, the handle's two control
// requests, and message writes and reads on a connected handle.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>

#include "os/devices.h"
#include "os/files.h"
#include "sim/machine.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;
namespace {

// The present interfaces of one class, as one enumeration saw them.
struct DeviceInfoSet : KernelObject {
  std::vector<EngineInterface> interfaces;
};

DeviceInfoSet* FindSet(void* handle) { return dynamic_cast<DeviceInfoSet*>(Current().handles.Find(handle)); }

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

DeviceAnswer Refused(os::DWORD error) {
  DeviceAnswer answer;
  answer.refused = true;
  answer.error = error;
  return answer;
}

DeviceAnswer Failed() {
  DeviceAnswer answer;
  answer.error = os::ERROR_GEN_FAILURE;
  return answer;
}

DeviceAnswer Data(Bytes bytes) {
  DeviceAnswer answer;
  answer.data = std::move(bytes);
  return answer;
}

// A connected handle: one client, and the replies it has not yet read.
struct EngineDevice : DeviceObject {
  std::optional<os::Guid> client;
  std::deque<Bytes> replies;

  DeviceAnswer Control(os::DWORD code, const Bytes& input, os::DWORD output_size) override {
    Engine& engine = Current().engine();
    engine.controls.push_back({code, input});
    DeviceAnswer answer;
    if (code == kEngineVersionRequest) {
      if (!input.empty()) return Refused(os::ERROR_INVALID_PARAMETER);
      answer = Scripted(engine.version_fails, engine.version_script,
                        [&engine] { return Data(engine.VersionAnswer()); });
    } else if (code == kEngineConnectRequest) {
      if (input.size() != sizeof(os::Guid)) return Refused(os::ERROR_INVALID_PARAMETER);
      os::Guid guid;
      std::memcpy(&guid, input.data(), sizeof(guid));
      answer = Scripted(engine.connect_fails, engine.connect_script,
                        [this, &engine, guid] { return Connect(engine, guid); });
    } else {
      return Refused(os::ERROR_INVALID_FUNCTION);
    }
    // A buffered request whose answer does not fit fails whole.
    if (answer.error == os::ERROR_SUCCESS && answer.data.size() > output_size) {
      answer.data.clear();
      answer.error = os::ERROR_INSUFFICIENT_BUFFER;
    }
    return Shaped(engine, engine.control_fault, std::move(answer), engine.control_count_overstated_by);
  }

  DeviceAnswer Write(const Bytes& message) override {
    Engine& engine = Current().engine();
    EngineClient* to = client ? engine.FindClient(*client) : nullptr;
    if (to == nullptr) return Refused(os::ERROR_INVALID_FUNCTION);
    if (message.size() > to->max_message_length) return Refused(os::ERROR_INVALID_PARAMETER);
    if (engine.write_fault == IoFault::kFailsAtOnce) return Refused(os::ERROR_GEN_FAILURE);
    to->requests.push_back(message);
    DeviceAnswer answer;
    answer.count = static_cast<os::DWORD>(message.size());
    if (engine.write_fault == IoFault::kNone) {
      // Only a whole message reaches the engine.
      if (std::optional<Bytes> reply = engine.Answer(*to, message)) replies.push_back(std::move(*reply));
    } else if (engine.write_fault == IoFault::kNothing) {
      answer.count = 0;
    } else if (engine.write_fault == IoFault::kShort) {
      answer.count = message.empty() ? 0 : static_cast<os::DWORD>(message.size() - 1);
    }
    return Shaped(engine, engine.write_fault == IoFault::kShort || engine.write_fault == IoFault::kNothing
                              ? IoFault::kNone
                              : engine.write_fault,
                  std::move(answer), 0);
  }

  DeviceAnswer Read(os::DWORD) override {
    Engine& engine = Current().engine();
    if (!client || engine.FindClient(*client) == nullptr) return Refused(os::ERROR_INVALID_FUNCTION);
    if (engine.read_fault == IoFault::kFailsAtOnce) return Refused(os::ERROR_GEN_FAILURE);
    DeviceAnswer answer;
    if (replies.empty()) {
      // The engine has nothing to say: the read waits for ever.
      answer.completion = DeviceAnswer::Completion::kNever;
      return answer;
    }
    answer.data = std::move(replies.front());
    replies.pop_front();
    return Shaped(engine, engine.read_fault, std::move(answer), engine.read_count_overstated_by);
  }

  void Closed(Machine& machine) override { --machine.engine().open_handles; }

 private:
  template <class Steady>
  static DeviceAnswer Scripted(int& fails, std::deque<ScriptedAnswer>& script, Steady steady) {
    if (fails > 0) {
      --fails;
      return Failed();
    }
    if (!script.empty()) {
      ScriptedAnswer next = std::move(script.front());
      script.pop_front();
      return next.fails ? Failed() : Data(std::move(next.bytes));
    }
    return steady();
  }

  DeviceAnswer Connect(Engine& engine, const os::Guid& guid) {
    EngineClient* found = engine.FindClient(guid);
    if (found == nullptr) {
      DeviceAnswer answer;
      answer.error = os::ERROR_NOT_FOUND;
      return answer;
    }
    ++found->connects;
    client = guid;
    replies.clear();
    return Data(Reply(5).U32(0, found->max_message_length).U8(4, found->protocol_version));
  }

  // Applies a fault and the driver's timing to an answer.
  static DeviceAnswer Shaped(const Engine& engine, IoFault fault, DeviceAnswer answer, std::uint32_t overstated_by) {
    switch (fault) {
      case IoFault::kNone:
        break;
      case IoFault::kFailsAtOnce:
        return Refused(os::ERROR_GEN_FAILURE);
      case IoFault::kCompletesInError:
        answer = Failed();
        answer.completion = DeviceAnswer::Completion::kLater;
        break;
      case IoFault::kNothing:
        answer.data.clear();
        break;
      case IoFault::kShort:
        if (!answer.data.empty()) answer.data.pop_back();
        break;
      case IoFault::kStalls:
        answer.completion = DeviceAnswer::Completion::kNever;
        break;
    }
    if (engine.pend && answer.completion == DeviceAnswer::Completion::kAtOnce) {
      answer.completion = DeviceAnswer::Completion::kLater;
    }
    if (answer.completion == DeviceAnswer::Completion::kLater) answer.latency_us = engine.latency_us;
    if (overstated_by != 0 && !answer.data.empty()) {
      answer.count = static_cast<os::DWORD>(answer.data.size() + overstated_by);
    }
    return answer;
  }
};

}  // namespace

bool OpenEngineDevice(Machine& machine, std::string_view path, os::DWORD access, os::DWORD flags,
                      os::Handle* handle) {
  Engine& engine = machine.engine();
  if (!engine.present) return false;
  const bool ours = std::any_of(engine.interfaces.begin(), engine.interfaces.end(),
                                [path](const EngineInterface& i) { return SameText(i.path, path); });
  if (!ours) return false;
  if (engine.open_fails) {
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    *handle = os::INVALID_HANDLE_VALUE;
    return true;
  }
  auto device = std::make_unique<EngineDevice>();
  device->access = access;
  device->flags = flags;
  ++engine.opens;
  ++engine.open_handles;
  *handle = machine.handles.Add(std::move(device));
  return true;
}

}  // namespace sim

namespace os {

HDEVINFO SetupDiGetClassDevsA(const Guid* class_guid, const char*, void*, DWORD flags) {
  auto& machine = sim::Current();
  if (class_guid == nullptr || (flags & DIGCF_DEVICEINTERFACE) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto set = std::make_unique<sim::DeviceInfoSet>();
  const sim::Engine& engine = machine.engine();
  if (*class_guid == sim::kEngineInterfaceClass && engine.present) set->interfaces = engine.interfaces;
  return machine.handles.Add(std::move(set));
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, void*, const Guid* interface_class_guid, DWORD member_index,
                                 SpDeviceInterfaceData* interface_data) {
  const sim::DeviceInfoSet* found = sim::FindSet(set);
  if (found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (interface_data == nullptr || interface_data->cbSize != sizeof(SpDeviceInterfaceData)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (interface_class_guid == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(*interface_class_guid == sim::kEngineInterfaceClass) || member_index >= found->interfaces.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  interface_data->InterfaceClassGuid = *interface_class_guid;
  interface_data->Flags = 1;  // active
  interface_data->Reserved = member_index + 1;
  return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, SpDeviceInterfaceData* interface_data,
                                      SpDeviceInterfaceDetailDataA* detail, DWORD detail_size,
                                      DWORD* required_size, void*) {
  const sim::DeviceInfoSet* found = sim::FindSet(set);
  if (found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (interface_data == nullptr || interface_data->cbSize != sizeof(SpDeviceInterfaceData) ||
      interface_data->Reserved == 0 || interface_data->Reserved > found->interfaces.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const sim::EngineInterface& chosen = found->interfaces[interface_data->Reserved - 1];
  if (chosen.detail_fails) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  const DWORD needed = static_cast<DWORD>(offsetof(SpDeviceInterfaceDetailDataA, DevicePath) + chosen.path.size() + 1);
  if (required_size != nullptr) *required_size = needed;
  if (detail == nullptr) {
    SetLastError(detail_size == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (detail_size < sizeof(SpDeviceInterfaceDetailDataA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (detail->cbSize != sizeof(SpDeviceInterfaceDetailDataA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (detail_size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The path runs on past the record's declared one character.
  std::memcpy(reinterpret_cast<char*>(detail) + offsetof(SpDeviceInterfaceDetailDataA, DevicePath), chosen.path.c_str(),
              chosen.path.size() + 1);
  return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  if (sim::FindSet(set) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  sim::Current().handles.Close(set);
  return TRUE;
}

}  // namespace os
