// The engine driver: its device interface, the handle's two control
// requests, and message writes and reads on a connected handle.
#include <cstddef>
#include <deque>
#include <memory>

#include "os/devices.h"
#include "sim/windows/namespace.h"
#include "sim/machine.h"
#include "sim/core/record_fields.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;
namespace {

constexpr std::size_t kGuidSize = 16;  // the connect request's input: the client's GUID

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
      if (input.size() != kGuidSize) return Refused(os::ERROR_INVALID_PARAMETER);
      const os::Guid guid = LoadGuid(input.data(), 0);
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
    Machine& machine = Current();
    Engine& engine = machine.engine();
    EngineClient* to = client ? engine.FindClient(*client) : nullptr;
    if (to == nullptr) return Refused(os::ERROR_INVALID_FUNCTION);
    if (message.size() > to->max_message_length) return Refused(os::ERROR_INVALID_PARAMETER);
    if (engine.write_fault == IoFault::kFailsAtOnce) return Refused(os::ERROR_GEN_FAILURE);
    if (machine.keeps_records()) to->requests.push_back(message);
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

DeviceEntry EngineDriverDevice() {
  DeviceEntry entry;
  entry.listing = [](Machine& machine) {
    const Engine& engine = machine.engine();
    DeviceListing listing;
    listing.present = engine.present;
    for (const EngineInterface& i : engine.interfaces) {
      listing.interfaces.push_back({kEngineInterfaceClass, i.path, i.detail_fails});
    }
    return listing;
  };
  entry.open = [](Machine& machine, const DeviceOpenRequest&) {
    Engine& engine = machine.engine();
    DeviceOpening opening;
    if (engine.open_fails) {
      opening.error = os::ERROR_ACCESS_DENIED;
      return opening;
    }
    opening.device = std::make_unique<EngineDevice>();
    ++engine.opens;
    ++engine.open_handles;
    return opening;
  };
  return entry;
}

}  // namespace sim
