// The firmware engine and the driver that reaches it: a device interface
// whose handle is connected to one engine client (named by GUID), then takes
// request messages and gives one reply message per request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/devices.h"
#include "sim/standins/engine_farlink.h"
#include "sim/standins/engine_files.h"
#include "sim/standins/engine_nfc.h"

namespace sim {

class Machine;
struct DeviceEntry;

// The driver's device-interface class and its two control requests.
constexpr os::Guid kEngineInterfaceClass{0xE2D1FF34, 0x3458, 0x49A9, {0x88, 0xDA, 0x8E, 0x69, 0x15, 0xCE, 0x9B, 0xE5}};
constexpr os::DWORD kEngineVersionRequest = 0x8000E000;
constexpr os::DWORD kEngineConnectRequest = 0x8000E004;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, any case).
std::optional<os::Guid> ParseGuid(std::string_view text);
std::string GuidText(const os::Guid& guid);

// A reply built from typed little-endian fields at offsets; it grows (zero
// filled) to hold every field set, e.g. Reply(56).U32(0, 0x80).U16(28, 16).
class Reply {
 public:
  explicit Reply(std::size_t size = 0) : bytes_(size, 0) {}
  Reply& U8(std::size_t offset, std::uint8_t value) { return Put(offset, value, 1); }
  Reply& U16(std::size_t offset, std::uint16_t value) { return Put(offset, value, 2); }
  Reply& U32(std::size_t offset, std::uint32_t value) { return Put(offset, value, 4); }
  Reply& U64(std::size_t offset, std::uint64_t value) { return Put(offset, value, 8); }
  // The characters only; the zero fill ends a text that nothing follows.
  Reply& Text(std::size_t offset, std::string_view text);
  Reply& Raw(std::size_t offset, const std::vector<std::uint8_t>& bytes);
  // Pads with zeros or cuts to exactly this size.
  Reply& Size(std::size_t size);
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  operator std::vector<std::uint8_t>() const { return bytes_; }

 private:
  Reply& Put(std::size_t offset, std::uint64_t value, std::size_t width);
  std::vector<std::uint8_t> bytes_;
};

// A little-endian field of a request; 0 past its end.
std::uint32_t RequestU32(const std::vector<std::uint8_t>& request, std::size_t offset);

using EngineHandler = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& request)>;

// Matches a request that begins with `prefix` (an empty prefix matches every
// request); the reply is `reply`, or what `handler` makes of the request.
struct EngineRule {
  std::vector<std::uint8_t> prefix;
  std::vector<std::uint8_t> reply;
  EngineHandler handler;
};

struct EngineClient {
  os::Guid guid{};
  std::uint32_t max_message_length = 4096;
  std::uint8_t protocol_version = 1;
  std::vector<EngineRule> rules;  // the first that matches answers
  // A remote-management client answers what no rule matched from this state.
  std::optional<Farlink> farlink;
  // An NFC client answers what no rule matched from this state.
  std::optional<Nfc> nfc;
  // A client with a file store answers the file reads no rule matched from it.
  std::optional<EngineFiles> files;

  EngineClient& On(std::vector<std::uint8_t> prefix, std::vector<std::uint8_t> reply);
  EngineClient& On(std::vector<std::uint8_t> prefix, EngineHandler handler);
  // A rule ahead of every other, for a test that changes one answer.
  EngineClient& OnFirst(std::vector<std::uint8_t> prefix, std::vector<std::uint8_t> reply);

  // Observations.
  // Every message written to the client, in order, also those whose write
  // then failed (only whole writes reach the engine and are answered).
  std::vector<std::vector<std::uint8_t>> requests;
  int connects = 0;
  int unanswered = 0;  // requests no rule matched: no reply follows them
};

// How one kind of request misbehaves.
enum class IoFault {
  kNone,
  kFailsAtOnce,        // the call fails (ERROR_GEN_FAILURE)
  kCompletesInError,   // the call pends, then completes with ERROR_GEN_FAILURE
  kNothing,            // completes with no bytes
  kShort,              // completes one byte short (a write accepts less than the message)
  kStalls,             // never completes
};

// One scripted answer to a control request.
struct ScriptedAnswer {
  bool fails = false;  // the request completes with ERROR_GEN_FAILURE
  std::vector<std::uint8_t> bytes;
};

struct EngineInterface {
  std::string path;
  bool detail_fails = false;  // its detail record cannot be read
};

constexpr const char kEngineInterfacePath[] =
    "\\\\?\\pci#ven_7a1c&dev_a360&subsys_00000000&rev_10#3&11583659&0&b0#{e2d1ff34-3458-49a9-88da-8e6915ce9be5}";

struct Engine {
  // ---- the driver
  bool present = false;  // the driver is installed and its interface present
  std::vector<EngineInterface> interfaces{{kEngineInterfacePath, false}};
  bool open_fails = false;
  std::uint16_t version[4] = {2251, 4, 2, 1079};  // major, minor, hotfix, build
  // The version answer: 8 bytes (four 16-bit values), 5 (three bytes and a
  // 16-bit build) or any other count (the first bytes of the 8-byte form).
  std::uint32_t version_length = 8;
  // Requests answered in this order: `*_fails` failures first, then the
  // script, then the steady answer.
  int version_fails = 0;
  int connect_fails = 0;
  std::deque<ScriptedAnswer> version_script;
  std::deque<ScriptedAnswer> connect_script;
  bool pend = false;  // every request pends and completes `latency_us` later
  std::uint32_t latency_us = 1000;
  IoFault control_fault = IoFault::kNone;
  IoFault write_fault = IoFault::kNone;
  IoFault read_fault = IoFault::kNone;
  // A faulty driver claims this many bytes more than it transferred.
  std::uint32_t control_count_overstated_by = 0;
  std::uint32_t read_count_overstated_by = 0;

  // ---- the engine
  std::vector<EngineClient> clients;
  // Adds the client, or resets the limits of the one with that GUID. The
  // reference lasts until the next client is added.
  EngineClient& AddClient(const os::Guid& guid, std::uint32_t max_message_length = 4096,
                          std::uint8_t protocol_version = 1);
  EngineClient* FindClient(const os::Guid& guid);

  // ---- observations
  struct ControlRequest {
    os::DWORD code;
    std::vector<std::uint8_t> input;
  };
  std::vector<ControlRequest> controls;  // every control request, in order
  int opens = 0;
  int open_handles = 0;  // driver handles open now

  // The answer the engine gives to a request, or nothing.
  std::optional<std::vector<std::uint8_t>> Answer(EngineClient& client, const std::vector<std::uint8_t>& request);
  std::vector<std::uint8_t> VersionAnswer() const;
};

// The engine driver's registration.
DeviceEntry EngineDriverDevice();

}  // namespace sim
