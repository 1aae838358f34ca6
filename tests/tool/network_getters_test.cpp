// The remote-management network and provisioning rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/output.h"
#include "engine/farlink_client.h"
#include "engine/wdx_transport.h"
#include "report/feature_getters.h"
#include "report/network_getters.h"
#include "sim/standins/engine.h"
#include "support/getter_run.h"
#include "support/machines.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kFarlinkLine =
    "\nError 76: Communication error between application and Arvane(R) Warden module (Farlink client)";

// A request: version 1.1, reserved, command, payload length, payload.
Bytes NetworkRequest(std::uint32_t command, Bytes payload = {}) {
  Bytes bytes = {1, 1, 0, 0};
  for (std::uint32_t word : {command, static_cast<std::uint32_t>(payload.size())}) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  }
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}
const Bytes kLinkRequest = NetworkRequest(0x01000001, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
const Bytes kPrivacyRequest = NetworkRequest(0x04000075);
const Bytes kConfigRequest = NetworkRequest(0x04000011);
const Bytes kProvisioningRequest = NetworkRequest(0x0400002B);
const Bytes kUuidRequest = NetworkRequest(0x0400005C);
Bytes InterfaceRequest(std::uint8_t index) { return NetworkRequest(0x04000048, {index, 0, 0, 0}); }
Bytes Ipv6Request(std::uint8_t index) { return NetworkRequest(0x04000052, {index, 0, 0, 0}); }

// A reply as the client lays it out: the header, then the status.
sim::Reply Reply(std::size_t size, std::uint32_t status = 0) { return sim::Reply(size).U8(0, 1).U8(1, 1).U32(12, status); }

class NetworkGettersTest : public ::testing::Test {
 protected:
  NetworkGettersTest() : use_(machine_) {
    ResetOutputState();
    ResetWdxTransport();
    ResetFarlinkClient();
    test::AddFarlink(machine_);
  }
  ~NetworkGettersTest() override {
    EXPECT_EQ(machine_.engine().open_handles, 0);
    EXPECT_TRUE(machine_.allocations.live.empty());
    machine_.RunExitHandlers();
  }
  sim::EngineClient& Client() { return *machine_.engine().FindClient(test::kFarlink); }
  // The reply to requests that begin with `request`, ahead of the model.
  void Answer(Bytes request, Bytes reply) {
    Client().rules.insert(Client().rules.begin(), sim::EngineRule{std::move(request), std::move(reply), nullptr});
  }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

TEST_F(NetworkGettersTest, ReplyValuesToText) {
  const Bytes two_addresses = Reply(266).U32(154, 2).Text(158, "fe80::1").Text(212, "2001:db8::7");
  const struct {
    const char* name;
    FeatureGetter getter;
    Bytes request;
    Bytes reply;
    const char* value;
  } kCases[] = {
      {"link up", GetLinkStatus, kLinkRequest, Reply(41).U8(36, 0x80), "Link Up"},
      // The link and privacy rows do not look at the status.
      {"link down", GetLinkStatus, kLinkRequest, Reply(41, 2501).U8(36, 0), "Link Down"},
      {"configuration 0", GetConfigurationState, kConfigRequest, Reply(20).U32(16, 0), "Not Started"},
      {"configuration 1", GetConfigurationState, kConfigRequest, Reply(20).U32(16, 1), "In Process"},
      {"configuration 2", GetConfigurationState, kConfigRequest, Reply(20).U32(16, 2), "Completed"},
      {"configuration 3", GetConfigurationState, kConfigRequest, Reply(20).U32(16, 3), "Unknown"},
      {"provisioning 0", GetProvisioningMode, kProvisioningRequest, Reply(20).U32(16, 0), "Unknown"},
      {"provisioning 1", GetProvisioningMode, kProvisioningRequest, Reply(20).U32(16, 1), "PSK"},
      {"provisioning 2", GetProvisioningMode, kProvisioningRequest, Reply(20).U32(16, 2), "PKI"},
      {"provisioning 3", GetProvisioningMode, kProvisioningRequest, Reply(20).U32(16, 3), "None"},
      {"privacy 1", GetPrivacyLevel, kPrivacyRequest, Reply(20).U32(16, 1), "Default"},
      {"privacy 2", GetPrivacyLevel, kPrivacyRequest, Reply(20, 9).U32(16, 2), "Enhanced"},
      {"privacy 3", GetPrivacyLevel, kPrivacyRequest, Reply(20).U32(16, 3), "Extreme"},
      {"privacy 0", GetPrivacyLevel, kPrivacyRequest, Reply(20).U32(16, 0), "Unknown"},
      {"wired IPv4", GetWiredIpv4Address, InterfaceRequest(0), Reply(36).U32(20, 0xC0A80001), "192.168.0.1"},
      {"wireless IPv4", GetWirelessIpv4Address, InterfaceRequest(1), Reply(36).U32(20, 0x0AFF0002), "10.255.0.2"},
      {"wired MAC", GetWiredMacAddress, InterfaceRequest(0), Reply(36).Raw(30, {0x00, 0x1B, 0x21, 0xFA, 0x4C, 0x5D}),
       "00-1b-21-fa-4c-5d"},
      {"wireless MAC", GetWirelessMacAddress, InterfaceRequest(1), Reply(36).Raw(30, {1, 2, 3, 4, 5, 6}),
       "01-02-03-04-05-06"},
      {"IPv6 enabled", GetWiredIpv6Enablement, Ipv6Request(0), Reply(212, 0), "Enabled"},
      {"IPv6 disabled", GetWirelessIpv6Enablement, Ipv6Request(1), Reply(212, 2500), "Disabled"},
      {"IPv6 no interface", GetWiredIpv6Enablement, Ipv6Request(0), Reply(212, 2501), "Unsupported"},
      {"IPv6 two addresses", GetWiredIpv6Address, Ipv6Request(0), two_addresses, "fe80::1\t2001:db8::7\t"},
      {"IPv6 no addresses", GetWirelessIpv6Address, Ipv6Request(1), Reply(212).U32(154, 0), ""},
      // A count past the records the reply holds: only the whole records.
      {"IPv6 count past the reply", GetWiredIpv6Address, Ipv6Request(0), Reply(265).U32(154, 9).Text(158, "::1"),
       "::1\t"},
      // A record with no terminator in its 46 text bytes.
      {"IPv6 full record", GetWiredIpv6Address, Ipv6Request(0),
       Reply(212).U32(154, 1).Text(158, std::string(50, 'a')), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\t"},
      {"IPv6 refused", GetWirelessIpv6Address, Ipv6Request(1), Reply(212, 2500).U32(154, 1).Text(158, "::1"),
       "Unknown"},
      {"UUID", GetSystemUuid, kUuidRequest,
       Reply(32).Raw(16, {0x6B, 0x1E, 0x2F, 0x30, 0x91, 0xC4, 0x4A, 0x7D, 0x8E, 0x25, 0x3C, 0x90, 0xD1, 0xA4, 0xB7,
                          0xF2}),
       "302f1e6b-c491-7d4a-8e25-3c90d1a4b7f2"},
  };
  for (const auto& c : kCases) {
    Answer(c.request, c.reply);
    const test::GetterOutcome got = test::RunGetter(c.getter);
    EXPECT_EQ(got.code, 0) << c.name;
    EXPECT_EQ(got.value, c.value) << c.name;
    ASSERT_FALSE(Client().requests.empty()) << c.name;
    EXPECT_EQ(Client().requests.back(), c.request) << c.name << ": the request sent";
  }
  EXPECT_EQ(machine_.console.text, "");
}

// Refusals the rows pass on are the engine's status, whatever catalogue
// text shares its number; each getter also meets a reply cut short.
TEST_F(NetworkGettersTest, EngineStatusesAndShortReplies) {
  const std::string status_43 = kFarlinkLine + " (engine status 0x2B)\n";
  const std::string status_2501;  // an expected answer: the row fails without a word
  const struct {
    const char* name;
    FeatureGetter getter;
    Bytes request;
    Bytes reply;
    int code;
    std::string printed;
  } kCases[] = {
      {"configuration refused", GetConfigurationState, kConfigRequest, Reply(20, 43).U32(16, 2), 43, status_43},
      {"provisioning refused", GetProvisioningMode, kProvisioningRequest, Reply(20, 2501).U32(16, 1), 2501,
       status_2501},
      {"IPv4 refused", GetWiredIpv4Address, InterfaceRequest(0), Reply(36, 43).U32(20, 1), 43, status_43},
      {"MAC refused", GetWirelessMacAddress, InterfaceRequest(1), Reply(16, 2501), 2501, status_2501},
      {"UUID refused", GetSystemUuid, kUuidRequest, Reply(32, 43).U8(16, 0xEE), 43, status_43},
      {"link short", GetLinkStatus, kLinkRequest, Reply(36), 32, test::kUnexpectedLine},
      {"privacy short", GetPrivacyLevel, kPrivacyRequest, Reply(19), 32, test::kUnexpectedLine},
      {"configuration short", GetConfigurationState, kConfigRequest, Reply(19), 32, test::kUnexpectedLine},
      {"configuration no status", GetConfigurationState, kConfigRequest, sim::Reply(15), 32, test::kUnexpectedLine},
      {"provisioning short", GetProvisioningMode, kProvisioningRequest, Reply(18), 32, test::kUnexpectedLine},
      {"IPv4 short", GetWirelessIpv4Address, InterfaceRequest(1), Reply(23), 32, test::kUnexpectedLine},
      {"MAC short", GetWiredMacAddress, InterfaceRequest(0), Reply(35), 32, test::kUnexpectedLine},
      {"UUID short", GetSystemUuid, kUuidRequest, Reply(31), 32, test::kUnexpectedLine},
      {"IPv6 enablement short", GetWiredIpv6Enablement, Ipv6Request(0), sim::Reply(15), 32, test::kUnexpectedLine},
      {"IPv6 address no status", GetWiredIpv6Address, Ipv6Request(0), sim::Reply(12), 32, test::kUnexpectedLine},
      {"IPv6 address no count", GetWiredIpv6Address, Ipv6Request(0), Reply(157), 32, test::kUnexpectedLine},
  };
  for (const auto& c : kCases) {
    machine_.console.text.clear();
    Answer(c.request, c.reply);
    const test::GetterOutcome got = test::RunGetter(c.getter);
    EXPECT_EQ(got.code, c.code) << c.name;
    EXPECT_EQ(got.value, "") << c.name;
    EXPECT_EQ(machine_.console.text, c.printed) << c.name;
  }
}

// The rows that run their own exchange ask only a client whose messages
// hold the bytes they read, and a lost client is Error 76.
TEST_F(NetworkGettersTest, LeastLengthsAndCommunicationErrors) {
  const struct {
    const char* name;
    FeatureGetter getter;
    std::uint32_t least;
  } kRows[] = {
      {"link", GetLinkStatus, 41},
      {"privacy", GetPrivacyLevel, 20},
      {"IPv6 enablement", GetWirelessIpv6Enablement, 212},
      {"IPv6 address", GetWirelessIpv6Address, 212},
  };
  for (const auto& r : kRows) {
    machine_.console.text.clear();
    Client().max_message_length = r.least - 1;
    const auto sent = Client().requests.size();
    EXPECT_EQ(test::RunGetter(r.getter).code, 43) << r.name;
    EXPECT_EQ(Client().requests.size(), sent) << r.name;
    EXPECT_EQ(machine_.console.text, "\nError 43: Application or driver internal error\n") << r.name;
    Client().max_message_length = r.least;
    EXPECT_EQ(test::RunGetter(r.getter).code, 0) << r.name;

    machine_.console.text.clear();
    machine_.engine().read_fault = sim::IoFault::kFailsAtOnce;
    EXPECT_EQ(test::RunGetter(r.getter).code, 41) << r.name;
    EXPECT_EQ(machine_.console.text, kFarlinkLine + "\n") << r.name;
    machine_.engine().read_fault = sim::IoFault::kNone;
  }
  // The rows built on the client's requests report the failure once more
  // (silent for a lost reply).
  machine_.engine().read_fault = sim::IoFault::kFailsAtOnce;
  for (FeatureGetter getter : {GetConfigurationState, GetProvisioningMode, GetWiredIpv4Address, GetWiredMacAddress,
                               GetSystemUuid}) {
    machine_.console.text.clear();
    EXPECT_EQ(test::RunGetter(getter).code, 41);
    EXPECT_EQ(machine_.console.text, kFarlinkLine + "\n");
  }
}

// Addresses that overflow the value text stop the row with Error 54.
TEST_F(NetworkGettersTest, Ipv6AddressesPastTheValueText) {
  constexpr std::uint32_t kCount = 200;  // 200 x 46 characters and tabs
  sim::Reply reply = Reply(158 + kCount * 54).U32(154, kCount);
  for (std::uint32_t i = 0; i < kCount; ++i) reply.Text(158 + i * 54, std::string(45, static_cast<char>('a' + i % 26)));
  Answer(Ipv6Request(0), reply);
  Client().max_message_length = 16384;
  std::vector<char> value(kValueBufferSize, 'x');
  EXPECT_EQ(GetWiredIpv6Address(value.data()), 54);
  const std::string text(value.data());
  EXPECT_EQ(text.size(), 178u * 46) << "whole addresses with their tabs, as many as fit";
  EXPECT_EQ(text.substr(0, 46), std::string(45, 'a') + "\t");
  EXPECT_EQ(machine_.console.text, "");
}

// The bundled machine answers every row.
TEST(NetworkGettersDefaultMachine, EveryRowHasAPlausibleValue) {
  test::ExpectDefaultMachineValues({
      {GetLinkStatus, "Link Up"},
      {GetConfigurationState, "Completed"},
      {GetProvisioningMode, "PKI"},
      {GetPrivacyLevel, "Default"},
      {GetSystemUuid, "302f1e6b-c491-7d4a-8e25-3c90d1a4b7f2"},
      {GetWiredIpv4Address, "192.168.1.20"},
      {GetWirelessIpv4Address, "192.168.1.21"},
      {GetWiredMacAddress, "00-1b-21-3a-4c-5d"},
      {GetWirelessMacAddress, "00-1b-21-3a-4c-5e"},
      {GetWiredIpv6Enablement, "Enabled"},
      {GetWirelessIpv6Enablement, "Enabled"},
      {GetWiredIpv6Address, "fe80::21b:21ff:fe3a:4c5d\t2001:db8:10::14\t"},
      {GetWirelessIpv6Address, "fe80::21b:21ff:fe3a:4c5e\t"},
  });
}

}  // namespace
