// The simulated engine driver as a program sees it through the seam, and the
// [engine] section of a machine description.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os/devices.h"
#include "os/files.h"
#include "sim/machine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const os::Guid kClient = *sim::ParseGuid("{309DCDE8-CCB1-4062-8F78-600115A34327}");

// The path of the first engine interface, read as a program reads it.
std::string InterfacePath() {
  os::HDEVINFO set = os::SetupDiGetClassDevsA(&sim::kEngineInterfaceClass, nullptr, nullptr,
                                              os::DIGCF_PRESENT | os::DIGCF_DEVICEINTERFACE);
  os::SpDeviceInterfaceData data{};
  data.cbSize = sizeof(data);
  std::string path;
  if (os::SetupDiEnumDeviceInterfaces(set, nullptr, &sim::kEngineInterfaceClass, 0, &data)) {
    os::DWORD size = 0;
    EXPECT_FALSE(os::SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
    std::vector<char> detail(size);
    auto* record = reinterpret_cast<os::SpDeviceInterfaceDetailDataA*>(detail.data());
    record->cbSize = 8;  // the 64-bit size is refused on a 32-bit system
    EXPECT_FALSE(os::SetupDiGetDeviceInterfaceDetailA(set, &data, record, size, nullptr, nullptr));
    record->cbSize = 5;
    EXPECT_TRUE(os::SetupDiGetDeviceInterfaceDetailA(set, &data, record, size, nullptr, nullptr));
    path = detail.data() + 4;
  }
  EXPECT_TRUE(os::SetupDiDestroyDeviceInfoList(set));
  return path;
}

os::Handle OpenDriver(os::DWORD flags) {
  return os::CreateFileA(InterfacePath().c_str(), os::GENERIC_READ | os::GENERIC_WRITE,
                         os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, nullptr, os::OPEN_EXISTING, flags, nullptr);
}

TEST(EngineDriver, PendedRequestCompletesWhenItsEventIsWaitedFor) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  machine.engine().present = true;
  machine.engine().pend = true;
  machine.engine().latency_us = 700;
  const os::Handle device = OpenDriver(os::FILE_FLAG_OVERLAPPED);
  ASSERT_NE(device, os::INVALID_HANDLE_VALUE);

  const os::Handle event = os::CreateEventA(nullptr, os::FALSE, os::FALSE, nullptr);
  os::Overlapped overlapped{};
  overlapped.hEvent = event;
  std::uint8_t version[8] = {};
  EXPECT_FALSE(os::DeviceIoControl(device, sim::kEngineVersionRequest, nullptr, 0, version, 8, nullptr, &overlapped));
  EXPECT_EQ(os::GetLastError(), os::ERROR_IO_PENDING);
  os::DWORD count = 0;
  EXPECT_FALSE(os::GetOverlappedResult(device, &overlapped, &count, os::FALSE));
  EXPECT_EQ(os::GetLastError(), os::ERROR_IO_INCOMPLETE);
  EXPECT_EQ(os::WaitForSingleObject(event, 0), os::WAIT_TIMEOUT);
  EXPECT_EQ(os::WaitForSingleObject(event, os::INFINITE), os::WAIT_OBJECT_0);
  EXPECT_EQ(machine.clock.NowMicroseconds(), 700u);
  EXPECT_EQ(os::WaitForSingleObject(event, 10), os::WAIT_TIMEOUT) << "the auto-reset event took its signal";
  EXPECT_TRUE(os::GetOverlappedResult(device, &overlapped, &count, os::TRUE));
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(Bytes(version, version + 8), (Bytes{0xCB, 0x08, 4, 0, 2, 0, 0x37, 0x04}));

  // Closing the device ends what is still in flight.
  machine.engine().AddClient(kClient);
  std::uint8_t answer[5] = {};
  os::DeviceIoControl(device, sim::kEngineConnectRequest, &kClient, 16, answer, 5, nullptr, &overlapped);
  os::WaitForSingleObject(event, os::INFINITE);
  std::uint8_t reply[64];
  EXPECT_FALSE(os::ReadFile(device, reply, sizeof(reply), nullptr, &overlapped));
  EXPECT_EQ(os::GetLastError(), os::ERROR_IO_PENDING);
  EXPECT_TRUE(os::CloseHandle(device));
  EXPECT_EQ(overlapped.Internal, os::ERROR_OPERATION_ABORTED);
  EXPECT_EQ(os::WaitForSingleObject(event, 0), os::WAIT_OBJECT_0);
  EXPECT_TRUE(os::CloseHandle(event));
  EXPECT_TRUE(machine.handles.open.empty());
  EXPECT_TRUE(machine.io.pending.empty());
}

TEST(EngineDriver, SynchronousHandleAndUnclaimedDevicePaths) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  machine.engine().present = true;
  machine.engine().AddClient(kClient, 64, 2).On({0x01}, sim::Reply(3).Text(0, "abc"));
  const os::Handle device = OpenDriver(0);
  ASSERT_NE(device, os::INVALID_HANDLE_VALUE);
  std::uint8_t answer[5] = {};
  os::DWORD count = 0;
  // The client's GUID as it travels: three little-endian fields, then eight bytes as written.
  const Bytes guid = {0xE8, 0xCD, 0x9D, 0x30, 0xB1, 0xCC, 0x62, 0x40, 0x8F, 0x78, 0x60, 0x01, 0x15, 0xA3, 0x43, 0x27};
  for (std::size_t size : {15u, 17u}) {
    Bytes wrong = guid;
    wrong.resize(size);
    EXPECT_FALSE(os::DeviceIoControl(device, sim::kEngineConnectRequest, wrong.data(), static_cast<os::DWORD>(size),
                                     answer, 5, &count, nullptr));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
  }
  ASSERT_TRUE(os::DeviceIoControl(device, sim::kEngineConnectRequest, guid.data(), 16, answer, 5, &count, nullptr));
  EXPECT_EQ(Bytes(answer, answer + 5), (Bytes{64, 0, 0, 0, 2}));
  const std::uint8_t request[] = {0x01, 0x02};
  ASSERT_TRUE(os::WriteFile(device, request, 2, &count, nullptr));
  EXPECT_EQ(count, 2u);
  char reply[8] = {};
  ASSERT_TRUE(os::ReadFile(device, reply, sizeof(reply), &count, nullptr));
  EXPECT_EQ(std::string(reply, count), "abc");
  EXPECT_EQ(machine.engine().FindClient(kClient)->requests, std::vector<Bytes>{Bytes(request, request + 2)});
  EXPECT_TRUE(os::CloseHandle(device));
  EXPECT_EQ(machine.engine().open_handles, 0);

  EXPECT_EQ(os::CreateFileA("\\\\.\\Nowhere", os::GENERIC_READ, 0, nullptr, os::OPEN_EXISTING, 0, nullptr),
            os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
  machine.engine().present = false;
  EXPECT_EQ(InterfacePath(), "");
  EXPECT_TRUE(machine.handles.open.empty());
}

TEST(EngineDescription, FillsTheDriverAndClients) {
  sim::Machine machine;
  const std::string error = machine.LoadDescription(R"(
[engine]
present = true
interfaces = [ { path = "\\\\?\\one", detail_fails = true }, { path = "\\\\?\\two" } ]
open_fails = true
version = [1, 2, 3, 4]
version_length = 5
version_fails = 1
connect_fails = 2
version_script = ["fail", "", "0102"]
pend = true
latency_us = 20
control_fault = "stalls"
write_fault = "short"
read_fault = "completes_in_error"
read_count_overstated_by = 9

[[engine.client]]
guid = "{309dcde8-ccb1-4062-8f78-600115a34327}"
max_message_length = 56
protocol_version = 7

[[engine.client.rule]]
request = "0000 0000"
reply = "80000000"
length = 12
fields = [ { offset = 8, u16 = 0x1234 }, { offset = 10, text = "ok" } ]

[[engine.client.rule]]
reply = "FF"
)",
                                                    "e.toml");
  ASSERT_EQ(error, "");
  sim::Engine& engine = machine.engine();
  EXPECT_TRUE(engine.present);
  ASSERT_EQ(engine.interfaces.size(), 2u);
  EXPECT_TRUE(engine.interfaces[0].detail_fails);
  EXPECT_EQ(engine.interfaces[1].path, "\\\\?\\two");
  EXPECT_TRUE(engine.open_fails);
  EXPECT_EQ(engine.VersionAnswer(), (Bytes{1, 2, 3, 4, 0}));
  EXPECT_EQ(engine.version_fails, 1);
  EXPECT_EQ(engine.connect_fails, 2);
  ASSERT_EQ(engine.version_script.size(), 3u);
  EXPECT_TRUE(engine.version_script[0].fails);
  EXPECT_FALSE(engine.version_script[1].fails);
  EXPECT_EQ(engine.version_script[2].bytes, (Bytes{1, 2}));
  EXPECT_TRUE(engine.pend);
  EXPECT_EQ(engine.latency_us, 20u);
  EXPECT_EQ(engine.control_fault, sim::IoFault::kStalls);
  EXPECT_EQ(engine.write_fault, sim::IoFault::kShort);
  EXPECT_EQ(engine.read_fault, sim::IoFault::kCompletesInError);
  EXPECT_EQ(engine.read_count_overstated_by, 9u);

  sim::EngineClient* client = engine.FindClient(kClient);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->max_message_length, 56u);
  EXPECT_EQ(client->protocol_version, 7);
  EXPECT_EQ(engine.Answer(*client, {0, 0, 0, 0, 9}), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 'o', 'k'}));
  EXPECT_EQ(engine.Answer(*client, {1}), Bytes{0xFF}) << "a rule without a request answers everything";
}

TEST(EngineDescription, MalformedEngineSectionsNameTheKey) {
  const struct {
    std::string toml;
    std::string error;
  } kCases[] = {
      {"[engine]\npresnt = true\n", "t.toml:2: key 'engine.presnt': unknown key"},
      {"[engine]\nversion = [1, 2, 3]\n", "t.toml:2: key 'engine.version': expected [major, minor, hotfix, build]"},
      {"[engine]\nversion = [1, 2, 3, 65536]\n", "t.toml:2: key 'engine.version[3]': 65536 is out of range 0..65535"},
      {"[engine]\nread_fault = \"sometimes\"\n",
       "t.toml:2: key 'engine.read_fault': expected one of none, fails_at_once, completes_in_error, nothing, short, "
       "stalls"},
      {"[engine]\nversion_script = [\"01x2\"]\n",
       "t.toml:2: key 'engine.version_script[0]': expected hexadecimal digits, found 'x'"},
      {"[engine]\nconnect_script = [5]\n",
       "t.toml:2: key 'engine.connect_script[0]': expected a string of hexadecimal digits"},
      {"[[engine.client]]\nmax_message_length = 5\n", "t.toml:1: key 'engine.client[0]': a client needs its 'guid'"},
      {"[[engine.client]]\nguid = \"{309DCDE8-CCB1-4062-8F78}\"\n",
       "t.toml:2: key 'engine.client[0].guid': expected a GUID, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
      {"[[engine.client]]\nguid = \"309DCDE8-CCB1-4062-8F78-600115A34327\"\n"
       "[[engine.client.rule]]\nreply = \"123\"\n",
       "t.toml:4: key 'engine.client[0].rule[0].reply': an odd number of hexadecimal digits"},
      {"[[engine.client]]\nguid = \"309DCDE8-CCB1-4062-8F78-600115A34327\"\n"
       "[[engine.client.rule]]\nfields = [ { u8 = 1 } ]\n",
       "t.toml:4: key 'engine.client[0].rule[0].fields[0]': a field needs its 'offset' and one of u8, u16, u32, u64, "
       "text or hex"},
      {"[[engine.client]]\nguid = \"309DCDE8-CCB1-4062-8F78-600115A34327\"\n"
       "[[engine.client.rule]]\nfields = [ { offset = 0, u8 = 256 } ]\n",
       "t.toml:4: key 'engine.client[0].rule[0].fields[0].u8': 256 is out of range 0..255"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(c.toml, "t.toml"), c.error);
    EXPECT_FALSE(machine.engine().present);
  }
}

// ---- the remote-management client

const os::Guid kFarlink = *sim::ParseGuid("{12F80028-B4B7-4B2D-ACA8-46E0FF65814C}");

// A request: version 1.1, the command, the payload's length, the payload.
Bytes FarlinkRequest(std::uint32_t command, const Bytes& payload = {}) {
  Bytes request = {1, 1, 0, 0};
  for (std::uint32_t word : {command, static_cast<std::uint32_t>(payload.size())}) {
    for (int i = 0; i < 4; ++i) request.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  }
  request.insert(request.end(), payload.begin(), payload.end());
  return request;
}

std::uint32_t At32(const Bytes& reply, std::size_t offset) { return sim::RequestU32(reply, offset); }

TEST(FarlinkModel, AnswersEachCommandWithItsHeaderStatusAndFields) {
  sim::Farlink farlink;
  farlink.wired.ipv4 = 0xC0A80114;
  farlink.wired.mac = {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D};
  farlink.wired.ipv6 = {"fe80::21b:21ff:fe3a:4c5d", "2001:db8::14"};
  farlink.wireless.exists = false;
  farlink.config_state = 1;
  farlink.provisioning_mode = 2;
  farlink.uuid[0] = 0xAB;
  farlink.uuid[15] = 0xCD;
  farlink.privacy_level = 3;
  const Bytes wired = {0, 0, 0, 0}, wireless = {1, 0, 0, 0};
  const struct {
    const char* name;
    Bytes request;
    std::size_t size;
    std::uint32_t status;
    std::size_t offset;  // a field to check
    std::uint32_t value;
  } kCases[] = {
      {"wired IPv4", FarlinkRequest(0x04000048, wired), 36, 0, 20, 0xC0A80114},
      {"wired MAC", FarlinkRequest(0x04000048, wired), 36, 0, 30, 0x3A211B00},
      {"no wireless", FarlinkRequest(0x04000048, wireless), 36, 2501, 20, 0},
      {"index past the two", FarlinkRequest(0x04000048, {2, 0, 0, 0}), 36, 2501, 20, 0},
      {"config state", FarlinkRequest(0x04000011), 20, 0, 16, 1},
      {"provisioning", FarlinkRequest(0x0400002B), 20, 0, 16, 2},
      {"UUID", FarlinkRequest(0x0400005C), 32, 0, 16, 0xAB},
      {"UUID end", FarlinkRequest(0x0400005C), 32, 0, 28, 0xCD000000},
      {"wired IPv6 count", FarlinkRequest(0x04000052, wired), 266, 0, 154, 2},
      {"wired IPv6 second text", FarlinkRequest(0x04000052, wired), 266, 0, 158 + 54, 0x31303032},
      {"wireless IPv6", FarlinkRequest(0x04000052, wireless), 212, 2501, 154, 0},
      {"privacy", FarlinkRequest(0x04000075), 20, 0, 16, 3},
      {"link", FarlinkRequest(0x01000001, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 41, 0, 36, 1},
      // What the client does not understand is refused in a short reply.
      {"unknown command", FarlinkRequest(0x04000099), 16, 1, 16, 0},
      {"payload missing", FarlinkRequest(0x04000048), 16, 1, 16, 0},
      {"link asked otherwise", FarlinkRequest(0x01000001, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}), 16, 1,
       16, 0},
      {"wrong version", Bytes{2, 1, 0, 0, 0x11, 0, 0, 4, 0, 0, 0, 0}, 16, 1, 16, 0},
      {"length past the message", Bytes{1, 1, 0, 0, 0x11, 0, 0, 4, 4, 0, 0, 0}, 16, 1, 16, 0},
  };
  for (const auto& c : kCases) {
    const Bytes reply = sim::FarlinkAnswer(farlink, c.request);
    ASSERT_EQ(reply.size(), c.size) << c.name;
    EXPECT_EQ(reply[0], 1) << c.name;
    EXPECT_EQ(reply[1], 1) << c.name;
    EXPECT_EQ(At32(reply, 4), At32(c.request, 4)) << c.name << ": the command repeated";
    EXPECT_EQ(At32(reply, 8), c.size - 12) << c.name;
    EXPECT_EQ(At32(reply, 12), c.status) << c.name;
    EXPECT_EQ(At32(reply, c.offset), c.value) << c.name;
  }
  // The second address record holds its text whole, terminated.
  const Bytes ipv6 = sim::FarlinkAnswer(farlink, FarlinkRequest(0x04000052, wired));
  EXPECT_STREQ(reinterpret_cast<const char*>(ipv6.data() + 158 + 54), "2001:db8::14");
}

TEST(FarlinkModel, StatusesAreInjected) {
  sim::Farlink farlink;
  farlink.wireless.ipv6_enabled = false;
  farlink.wireless.ipv6 = {"fe80::1"};
  const Bytes reply = sim::FarlinkAnswer(farlink, FarlinkRequest(0x04000052, {1, 0, 0, 0}));
  EXPECT_EQ(At32(reply, 12), 2500u);
  EXPECT_EQ(At32(reply, 154), 1u) << "the count stands whatever the status";
  farlink.status[0x04000011] = 2501;
  EXPECT_EQ(At32(sim::FarlinkAnswer(farlink, FarlinkRequest(0x04000011)), 12), 2501u);
  EXPECT_EQ(At32(sim::FarlinkAnswer(farlink, FarlinkRequest(0x04000011)), 16), 2u) << "fields still filled";
  // More addresses than the least reply holds make a longer reply.
  farlink.wired.ipv6.assign(3, "fe80::2");
  EXPECT_EQ(sim::FarlinkAnswer(farlink, FarlinkRequest(0x04000052, {0, 0, 0, 0})).size(), 158u + 3 * 54);
}

TEST(FarlinkModel, ClientRulesComeFirstThenTheModel) {
  sim::Engine engine;
  sim::EngineClient& client = engine.AddClient(kFarlink);
  client.farlink.emplace();
  client.On(FarlinkRequest(0x04000075), Bytes{9});
  EXPECT_EQ(engine.Answer(client, FarlinkRequest(0x04000075)), Bytes{9});
  EXPECT_EQ(engine.Answer(client, FarlinkRequest(0x04000011))->size(), 20u);
  EXPECT_EQ(client.unanswered, 0);
}

TEST(EngineDescription, FarlinkSection) {
  sim::Machine machine;
  const std::string error = machine.LoadDescription(R"(
[[engine.client]]
guid = "{12F80028-B4B7-4B2D-ACA8-46E0FF65814C}"
max_message_length = 512

[engine.client.farlink]
config_state = 0
provisioning_mode = 2
uuid = "000102030405060708090A0B0C0D0E0F"
privacy_level = 2
link_up = false
status = [ { command = 0x0400002B, status = 2500 } ]
wired = { ipv4 = 0x0A000005, mac = "00 1B 21 3A 4C 5D", ipv6 = ["fe80::1"] }
wireless = { exists = false, ipv6_enabled = false }
)",
                                                    "f.toml");
  ASSERT_EQ(error, "");
  sim::EngineClient* client = machine.engine().FindClient(kFarlink);
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->farlink.has_value());
  const sim::Farlink& farlink = *client->farlink;
  EXPECT_EQ(client->max_message_length, 512u);
  EXPECT_EQ(farlink.config_state, 0u);
  EXPECT_EQ(farlink.provisioning_mode, 2u);
  EXPECT_EQ(farlink.uuid[15], 0x0F);
  EXPECT_EQ(farlink.privacy_level, 2u);
  EXPECT_FALSE(farlink.link_up);
  EXPECT_EQ(farlink.status.at(0x0400002B), 2500u);
  EXPECT_EQ(farlink.wired.ipv4, 0x0A000005u);
  EXPECT_EQ(farlink.wired.mac[5], 0x5D);
  EXPECT_EQ(farlink.wired.ipv6, std::vector<std::string>{"fe80::1"});
  EXPECT_TRUE(farlink.wired.exists);
  EXPECT_FALSE(farlink.wireless.exists);
  EXPECT_FALSE(farlink.wireless.ipv6_enabled);

  const struct {
    std::string toml;
    std::string error;
  } kBad[] = {
      {"mac = \"001B21\"", "expected 6 bytes in hexadecimal"},
      {"ipv6 = [\"" + std::string(46, 'f') + "\"]", "longer than"},
      {"bogus = 1", "unknown key"},
  };
  for (const auto& c : kBad) {
    sim::Machine bad;
    const std::string text = "[[engine.client]]\nguid = \"{12F80028-B4B7-4B2D-ACA8-46E0FF65814C}\"\n"
                             "[engine.client.farlink.wired]\n" + c.toml + "\n";
    const std::string got = bad.LoadDescription(text, "t.toml");
    EXPECT_NE(got.find("engine.client[0].farlink.wired."), std::string::npos) << got;
    EXPECT_NE(got.find(c.error), std::string::npos) << got;
  }
}

TEST(EngineDescription, DefaultMachineHasTheDriver) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(sim::kDefaultMachineDescription, "machines/default.toml"), "");
  EXPECT_TRUE(machine.engine().present);
  EXPECT_EQ(machine.engine().VersionAnswer().size(), 8u);
}

}  // namespace
