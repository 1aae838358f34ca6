// The engine transport against the simulated engine driver: finding and
// opening the driver, the version and connect requests with their retries,
// one exchange, and every road out leaving no handle or event open.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/wdx_transport.h"
#include "sim/machine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kClientText[] = "{309DCDE8-CCB1-4062-8F78-600115A34327}";
// The same GUID as the driver receives it (Windows memory layout).
const Bytes kClientWire = {0xE8, 0xCD, 0x9D, 0x30, 0xB1, 0xCC, 0x62, 0x40,
                           0x8F, 0x78, 0x60, 0x01, 0x15, 0xA3, 0x43, 0x27};
const Bytes kRequest = {0x0C, 0x00, 0x00, 0x00};

os::Guid ClientGuid() { return *sim::ParseGuid(kClientText); }

// A machine whose engine has one client answering kRequest with 12 bytes.
struct EngineMachine {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  sim::Engine& engine = machine.engine();

  explicit EngineMachine(std::uint32_t max_message_length = 512) {
    engine.present = true;
    engine.AddClient(ClientGuid(), max_message_length, 3).On(kRequest, sim::Reply(12).U32(0, 0x8C).U32(8, 0x1234));
    WdxDriverVersion = {9, 9, 9, 9};
  }
  sim::EngineClient& client() { return *engine.FindClient(ClientGuid()); }
  std::uint64_t elapsed_ms() const { return machine.clock.NowMicroseconds() / 1000; }
};

void ExpectClosed(const WdxConnection& connection, const sim::Machine& machine, const std::string& name) {
  EXPECT_EQ(connection.connected, 0) << name;
  EXPECT_EQ(connection.device, os::INVALID_HANDLE_VALUE) << name;
  EXPECT_EQ(connection.max_message_length, 0u) << name;
  EXPECT_TRUE(machine.handles.open.empty()) << name << ": " << machine.handles.open.size() << " handles left open";
  EXPECT_TRUE(machine.io.pending.empty()) << name;
}

bool SameVersion(const WdxVersion& a, const WdxVersion& b) {
  return a.major == b.major && a.minor == b.minor && a.hotfix == b.hotfix && a.build == b.build;
}

TEST(WdxTransport, ClientGuidsHaveTheirWindowsLayout) {
  const struct {
    const os::Guid& constant;
    const char* text;
  } kGuids[] = {
      {kWdxInterfaceClass, "{E2D1FF34-3458-49A9-88DA-8E6915CE9BE5}"},
      {kFarlinkClientGuid, "{12F80028-B4B7-4B2D-ACA8-46E0FF65814C}"},
      {kFwUpdateClientGuid, "{309DCDE8-CCB1-4062-8F78-600115A34327}"},
      {kConfigurationClientGuid, "{F908627D-13BF-4A04-B91F-A64E9245323D}"},
      {kNfcClientGuid, "{D2DE1625-382D-417D-48A4-EFABBA8A1206}"},
      {kGeneralClientGuid, "{8E6A6715-9ABC-4043-88EF-9E39C6F63E0F}"},
  };
  for (const auto& row : kGuids) EXPECT_EQ(sim::GuidText(row.constant), row.text);
}

TEST(WdxTransport, OneExchangeSendsAndReceivesWholeMessages) {
  EngineMachine m;
  WdxConnection connection;
  WdxReply reply;
  ASSERT_EQ(WdxExchange(ClientGuid(), connection, kRequest.data(), 4, 12, reply), 0);

  EXPECT_EQ(reply.received(), 12u);
  ASSERT_EQ(reply.size(), 512u);  // the client's maximum, zero past the reply
  EXPECT_EQ(reply.U32(0), 0x8Cu);
  EXPECT_EQ(reply.U32(8), 0x1234u);
  EXPECT_EQ(reply.U32(12), 0u);
  EXPECT_EQ(reply.U32(510), 0u) << "a field past the buffer reads as zero";

  ASSERT_EQ(m.engine.controls.size(), 2u);
  EXPECT_EQ(m.engine.controls[0].code, 0x8000E000u);
  EXPECT_TRUE(m.engine.controls[0].input.empty());
  EXPECT_EQ(m.engine.controls[1].code, 0x8000E004u);
  EXPECT_EQ(m.engine.controls[1].input, kClientWire);
  EXPECT_EQ(m.client().requests, std::vector<Bytes>{kRequest});
  EXPECT_TRUE(SameVersion(WdxDriverVersion, {2251, 4, 2, 1079}));
  EXPECT_EQ(connection.protocol_version, 3);
  EXPECT_EQ(m.elapsed_ms(), 0u);
  ExpectClosed(connection, m.machine, "after the exchange");
}

TEST(WdxTransport, PendedRequestsCompleteOnTheirEvents) {
  EngineMachine m;
  m.engine.pend = true;
  m.engine.latency_us = 250;
  WdxConnection connection;
  WdxReply reply;
  ASSERT_EQ(WdxExchange(ClientGuid(), connection, kRequest.data(), 4, 12, reply), 0);
  EXPECT_EQ(reply.received(), 12u);
  EXPECT_EQ(reply.U32(8), 0x1234u);
  EXPECT_EQ(m.machine.clock.NowMicroseconds(), 4u * 250) << "version, connect, write and read each waited";
  ExpectClosed(connection, m.machine, "pended");
}

TEST(WdxTransport, ConnectOutcomes) {
  using Setup = std::function<void(EngineMachine&)>;
  const sim::ScriptedAnswer kFail{true, {}};
  const sim::ScriptedAnswer kEmpty{false, {}};
  const struct Case {
    const char* name;
    Setup setup;
    int code;
    std::uint64_t elapsed_ms;
    WdxVersion version;  // what WdxDriverVersion holds afterwards
  } kCases[] = {
      {"connects", [](EngineMachine&) {}, 0, 0, {2251, 4, 2, 1079}},
      {"no driver", [](EngineMachine& m) { m.engine.present = false; }, 22, 0, {9, 9, 9, 9}},
      {"no interface", [](EngineMachine& m) { m.engine.interfaces.clear(); }, 22, 0, {9, 9, 9, 9}},
      {"detail unreadable", [](EngineMachine& m) { m.engine.interfaces[0].detail_fails = true; }, 22, 0, {9, 9, 9, 9}},
      {"second interface taken",
       [](EngineMachine& m) {
         m.engine.interfaces = {{"\\\\?\\broken", true}, {sim::kEngineInterfacePath, false}, {"\\\\?\\third", false}};
       },
       0, 0, {2251, 4, 2, 1079}},
      {"open fails", [](EngineMachine& m) { m.engine.open_fails = true; }, 32, 0, {9, 9, 9, 9}},
      {"5-byte version widened", [](EngineMachine& m) { m.engine.version_length = 5; }, 0, 0,
       {2251 & 0xFF, 4, 2, 1079}},
      {"version empty three times, connect follows",
       [kEmpty](EngineMachine& m) { m.engine.version_script = {kEmpty, kEmpty, kEmpty}; }, 0, 6000, {9, 9, 9, 9}},
      {"version empty twice, then answered",
       [kEmpty](EngineMachine& m) { m.engine.version_script = {kEmpty, kEmpty}; }, 0, 4000, {2251, 4, 2, 1079}},
      {"version fails three times", [](EngineMachine& m) { m.engine.version_fails = 3; }, 32, 6000, {9, 9, 9, 9}},
      {"version malformed three times", [](EngineMachine& m) { m.engine.version_length = 6; }, 32, 6000, {9, 9, 9, 9}},
      {"version stalls", [](EngineMachine& m) { m.engine.control_fault = sim::IoFault::kStalls; }, 32, 6000 + 3 * 60000,
       {9, 9, 9, 9}},
      {"connect fails three times", [](EngineMachine& m) { m.engine.connect_fails = 3; }, 32, 6000, {2251, 4, 2, 1079}},
      {"connect fails twice", [](EngineMachine& m) { m.engine.connect_fails = 2; }, 0, 4000, {2251, 4, 2, 1079}},
      {"connect answer short three times",
       [](EngineMachine& m) {
         m.engine.connect_script = {{false, {0, 2, 0, 0}}, {false, {0, 2, 0, 0}}, {false, {0, 2, 0, 0}}};
       },
       32, 6000, {2251, 4, 2, 1079}},
      {"connect fails, then empty, then fails",
       [kFail, kEmpty](EngineMachine& m) { m.engine.connect_script = {kFail, kEmpty, kFail}; }, 32, 6000,
       {2251, 4, 2, 1079}},
      {"unknown client", [](EngineMachine& m) { m.engine.clients.clear(); }, 32, 6000, {2251, 4, 2, 1079}},
      // The connect keeps whatever length the driver announces; exchanges judge it.
      {"maximum length 0", [](EngineMachine& m) { m.client().max_message_length = 0; }, 0, 0, {2251, 4, 2, 1079}},
      {"maximum length past the reply limit",
       [](EngineMachine& m) { m.client().max_message_length = 0xFFFFFFFF; }, 0, 0, {2251, 4, 2, 1079}},
      {"control counts overstated", [](EngineMachine& m) { m.engine.control_count_overstated_by = 1; }, 32, 6000,
       {9, 9, 9, 9}},
      {"no event for the requests", [](EngineMachine& m) { m.machine.io.event_creation_fails = true; }, 32, 6000,
       {9, 9, 9, 9}},
  };
  for (const Case& c : kCases) {
    EngineMachine m;
    c.setup(m);
    WdxConnection connection;
    const os::Guid client = ClientGuid();
    EXPECT_EQ(WdxConnect(&client, &connection), c.code) << c.name;
    EXPECT_EQ(m.elapsed_ms(), c.elapsed_ms) << c.name;
    EXPECT_TRUE(SameVersion(WdxDriverVersion, c.version))
        << c.name << ": " << WdxDriverVersion.major << "." << WdxDriverVersion.minor << "."
        << WdxDriverVersion.hotfix << "." << WdxDriverVersion.build;
    if (c.code == 0) {
      EXPECT_EQ(connection.connected, 1) << c.name;
      EXPECT_EQ(connection.max_message_length, m.client().max_message_length) << c.name;
      EXPECT_EQ(m.engine.open_handles, 1) << c.name;
      EXPECT_EQ(m.machine.handles.open.size(), 1u) << c.name << ": only the driver handle stays open";
      WdxDisconnect(&connection);
    }
    ExpectClosed(connection, m.machine, c.name);
    EXPECT_EQ(m.engine.open_handles, 0) << c.name;
  }
}

TEST(WdxTransport, ConnectRefusesMissingRecordAndGuid) {
  EngineMachine m;
  const os::Guid client = ClientGuid();
  EXPECT_EQ(WdxConnect(&client, nullptr), 39);
  WdxConnection connection;
  EXPECT_EQ(WdxConnect(nullptr, &connection), 23);
  ExpectClosed(connection, m.machine, "no GUID");
  EXPECT_EQ(m.engine.opens, 0);
}

TEST(WdxTransport, ReconnectingClosesTheOldHandleFirst) {
  EngineMachine m;
  const os::Guid client = ClientGuid();
  WdxConnection connection;
  ASSERT_EQ(WdxConnect(&client, &connection), 0);
  const os::Handle first = connection.device;
  ASSERT_EQ(WdxConnect(&client, &connection), 0);
  EXPECT_NE(connection.device, first);
  EXPECT_EQ(m.machine.handles.Find(first), nullptr);
  EXPECT_EQ(m.engine.opens, 2);
  EXPECT_EQ(m.engine.open_handles, 1);
  EXPECT_EQ(WdxDisconnect(&connection), 0);
  EXPECT_EQ(WdxDisconnect(&connection), 0) << "closing a closed record is harmless";
  ExpectClosed(connection, m.machine, "reconnected");
}

TEST(WdxTransport, ExchangeFailuresCloseTheConnection) {
  using Setup = std::function<void(EngineMachine&)>;
  const struct Case {
    const char* name;
    Setup setup;
    int code;
    bool sent;  // the request reached the driver
  } kCases[] = {
      {"write fails at once", [](EngineMachine& m) { m.engine.write_fault = sim::IoFault::kFailsAtOnce; }, 28, false},
      {"write completes in error", [](EngineMachine& m) { m.engine.write_fault = sim::IoFault::kCompletesInError; }, 28,
       true},
      {"write takes part of the message", [](EngineMachine& m) { m.engine.write_fault = sim::IoFault::kShort; }, 28,
       true},
      {"write takes nothing", [](EngineMachine& m) { m.engine.write_fault = sim::IoFault::kNothing; }, 28, true},
      {"write never completes", [](EngineMachine& m) { m.engine.write_fault = sim::IoFault::kStalls; }, 28, true},
      {"read fails at once", [](EngineMachine& m) { m.engine.read_fault = sim::IoFault::kFailsAtOnce; }, 41, true},
      {"read completes in error", [](EngineMachine& m) { m.engine.read_fault = sim::IoFault::kCompletesInError; }, 41,
       true},
      {"read returns nothing", [](EngineMachine& m) { m.engine.read_fault = sim::IoFault::kNothing; }, 41, true},
      {"read never completes", [](EngineMachine& m) { m.engine.read_fault = sim::IoFault::kStalls; }, 41, true},
      {"no reply to the request", [](EngineMachine& m) { m.client().rules.clear(); }, 41, true},
      {"reply longer than the maximum",
       [](EngineMachine& m) {
         m.client().rules.clear();
         m.client().On(kRequest, sim::Reply(513));
       },
       41, true},
      {"read count overstated", [](EngineMachine& m) { m.engine.read_count_overstated_by = 600; }, 41, true},
      {"pended write fails", [](EngineMachine& m) {
         m.engine.pend = true;
         m.engine.write_fault = sim::IoFault::kCompletesInError;
       },
       28, true},
      {"client too small for the reply", [](EngineMachine& m) { m.client().max_message_length = 11; }, 43, false},
  };
  for (const Case& c : kCases) {
    EngineMachine m;
    c.setup(m);
    WdxConnection connection;
    WdxReply reply;
    EXPECT_EQ(WdxExchange(ClientGuid(), connection, kRequest.data(), 4, 12, reply), c.code) << c.name;
    EXPECT_EQ(m.client().requests.size(), c.sent ? 1u : 0u) << c.name;
    EXPECT_EQ(reply.received(), 0u) << c.name;
    EXPECT_EQ(reply.size(), 0u) << c.name;
    EXPECT_TRUE(m.machine.allocations.live.empty()) << c.name << ": the reply buffer was not freed";
    ExpectClosed(connection, m.machine, c.name);
    EXPECT_EQ(m.engine.open_handles, 0) << c.name;
  }
}

TEST(WdxTransport, ExchangeJudgesTheMaximumLengthAndAllocatesTheReply) {
  using Setup = std::function<void(sim::Allocations&)>;
  const auto healthy = [](sim::Allocations&) {};
  const struct Case {
    const char* name;
    std::uint32_t max_message_length;
    Setup heap;
    int code;
    std::vector<std::size_t> allocations;  // the sizes asked of the heap
  } kCases[] = {
      {"maximum 0", 0, healthy, 43, {}},
      {"exactly what the request needs", 12, healthy, 0, {12}},
      {"at the reply limit", kWdxMessageLengthLimit, healthy, 0, {kWdxMessageLengthLimit}},
      {"past the reply limit: refused as an allocation", kWdxMessageLengthLimit + 1, healthy, 25, {}},
      {"largest figure", 0xFFFFFFFF, healthy, 25, {}},
      {"heap refuses", 512, [](sim::Allocations& h) { h.fail_all = true; }, 25, {512}},
      {"heap refuses blocks that large", 512, [](sim::Allocations& h) { h.fail_above = 511; }, 25, {512}},
      {"heap gives a block that large", 512, [](sim::Allocations& h) { h.fail_above = 512; }, 0, {512}},
  };
  for (const Case& c : kCases) {
    EngineMachine m(c.max_message_length);
    c.heap(m.machine.allocations);
    WdxConnection connection;
    {
      WdxReply reply;
      EXPECT_EQ(WdxExchange(ClientGuid(), connection, kRequest.data(), 4, 12, reply), c.code) << c.name;
      EXPECT_EQ(m.machine.allocations.requests, c.allocations) << c.name;
      EXPECT_EQ(m.client().requests.size(), c.code == 0 ? 1u : 0u) << c.name << ": sent only with a buffer";
      if (c.code == 0) {
        EXPECT_EQ(reply.size(), c.max_message_length) << c.name;
        EXPECT_EQ(reply.U32(8), 0x1234u) << c.name;
        EXPECT_EQ(m.machine.allocations.live.size(), 1u) << c.name;
      } else {
        EXPECT_EQ(reply.size(), 0u) << c.name;
        EXPECT_TRUE(m.machine.allocations.live.empty()) << c.name;
      }
      ExpectClosed(connection, m.machine, c.name);
    }
    EXPECT_TRUE(m.machine.allocations.live.empty()) << c.name << ": the reply outlived its record";
  }
}

TEST(WdxTransport, ReplyKeepsOneBufferAcrossExchanges) {
  EngineMachine m;
  WdxConnection connection;
  WdxReply reply;
  ASSERT_EQ(WdxExchange(ClientGuid(), connection, kRequest.data(), 4, 12, reply), 0);
  ASSERT_EQ(WdxExchange(ClientGuid(), connection, kRequest.data(), 4, 12, reply), 0);
  EXPECT_EQ(m.machine.allocations.live.size(), 1u) << "the first buffer was freed";
  m.engine.read_fault = sim::IoFault::kFailsAtOnce;
  EXPECT_EQ(WdxExchange(ClientGuid(), connection, kRequest.data(), 4, 12, reply), 41);
  EXPECT_TRUE(m.machine.allocations.live.empty());
  EXPECT_EQ(reply.U32(8), 0u) << "a failed exchange leaves no earlier reply behind";
}

TEST(WdxTransport, StalledRequestsEndAtTheSimulatedBound) {
  EngineMachine m;
  m.engine.read_fault = sim::IoFault::kStalls;
  m.machine.io.stall_bound_us = 5'000'000;
  WdxConnection connection;
  WdxReply reply;
  EXPECT_EQ(WdxExchange(ClientGuid(), connection, kRequest.data(), 4, 12, reply), 41);
  EXPECT_EQ(m.machine.io.stalls_cut, 1);
  EXPECT_EQ(m.elapsed_ms(), 5000u);
  ExpectClosed(connection, m.machine, "stalled read");
}

TEST(WdxTransport, ShortReplyLeavesTheRestZero) {
  EngineMachine m;
  m.client().rules.clear();
  m.client().On(kRequest, sim::Reply().U32(0, 0xFFFFFFFF).U8(4, 0x7F));
  WdxConnection connection;
  WdxReply reply;
  ASSERT_EQ(WdxExchange(ClientGuid(), connection, kRequest.data(), 4, 12, reply), 0);
  EXPECT_EQ(reply.received(), 5u);
  EXPECT_EQ(reply.U32(0), 0xFFFFFFFFu);
  EXPECT_EQ(reply.U32(4), 0x7Fu);
  EXPECT_EQ(reply.U32(8), 0u);
}

TEST(WdxTransport, RequestsOnAClosedRecordAreRefused) {
  EngineMachine m;
  WdxConnection connection;
  std::uint8_t buffer[16] = {};
  std::uint32_t count = 7;
  EXPECT_EQ(WdxIoctl(&connection, 0x8000E000, nullptr, 0, buffer, 8), -1);
  EXPECT_EQ(WdxIoctl(nullptr, 0x8000E000, nullptr, 0, buffer, 8), -1);
  EXPECT_EQ(WdxSend(&connection, kRequest.data(), 4), 28);
  EXPECT_EQ(WdxReceive(&connection, buffer, &count), 41);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(m.engine.controls.empty());
  ExpectClosed(connection, m.machine, "closed record");
}

TEST(WdxTransport, ReceiveStaysInsideASmallerBuffer) {
  EngineMachine m;
  const os::Guid client = ClientGuid();
  WdxConnection connection;
  ASSERT_EQ(WdxConnect(&client, &connection), 0);
  ASSERT_EQ(WdxSend(&connection, kRequest.data(), 4), 0);
  std::uint8_t small[8] = {};
  std::uint32_t count = 0;
  EXPECT_EQ(WdxReceive(&connection, small, &count, sizeof(small)), 41) << "a 12-byte reply does not fit 8 bytes";
  ExpectClosed(connection, m.machine, "small buffer");
}

}  // namespace
