// The remote-management client's requests.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/output.h"
#include "engine/farlink_client.h"
#include "engine/fwu_client.h"
#include "engine/wdx_transport.h"
#include "report/capability_words.h"
#include "sim/standins/engine.h"
#include "support/machines.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kFarlinkCommunication =
    "\nError 76: Communication error between application and Arvane(R) Warden module (Farlink client)\n";

// What the tool must send: version 1.1, reserved, command, payload length, payload.
Bytes Request(std::uint32_t command, std::uint32_t index = 0xFFFFFFFF) {
  Bytes bytes = {1, 1, 0, 0};
  const std::uint32_t length = index == 0xFFFFFFFF ? 0 : 4;
  for (std::uint32_t word : {command, length, index}) {
    if (bytes.size() == 12 && length == 0) break;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  }
  return bytes;
}

class FarlinkClientTest : public ::testing::Test {
 protected:
  FarlinkClientTest() : use_(machine_) {
    ResetOutputState();
    ResetWdxTransport();
    ResetFwuClient();
    ResetFarlinkClient();
    ResetCapabilityWords();
    test::AddFarlink(machine_);
    FwCapabilities = 0x5;  // Farlink: bits 0 and 2
  }
  ~FarlinkClientTest() override {
    EXPECT_EQ(machine_.engine().open_handles, 0);
    EXPECT_TRUE(machine_.allocations.live.empty());
    machine_.RunExitHandlers();
  }
  sim::EngineClient& Client() { return *machine_.engine().FindClient(test::kFarlink); }
  sim::Farlink& Model() { return *Client().farlink; }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

TEST_F(FarlinkClientTest, RequestsAndTheValuesTheyBring) {
  std::uint32_t word = 0, other = 0;
  std::array<std::uint8_t, 6> mac{};
  std::array<std::uint8_t, 16> uuid{};
  const struct Case {
    const char* name;
    std::function<int()> call;
    Bytes request;
    std::function<bool()> holds;
  } kCases[] = {
      {"wired MAC", [&] { return GetFarlinkMacAddress(mac.data(), 1); }, Request(0x04000048, 0),
       [&] { return mac == std::array<std::uint8_t, 6>{0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D}; }},
      {"wireless MAC", [&] { return GetFarlinkMacAddress(mac.data(), 0); }, Request(0x04000048, 1),
       [&] { return mac[5] == 0x5E; }},
      {"wired IPv4", [&] { return GetFarlinkIpv4Address(&word, 1); }, Request(0x04000048, 0),
       [&] { return word == 0xC0A80114; }},
      {"wireless IPv4", [&] { return GetFarlinkIpv4Address(&word, 0); }, Request(0x04000048, 1),
       [&] { return word == 0xC0A80115; }},
      {"config state", [&] { return GetFarlinkConfigState(&word); }, Request(0x04000011), [&] { return word == 2; }},
      {"provisioning", [&] { return GetFarlinkProvisioningMode(&word); }, Request(0x0400002B),
       [&] { return word == 2; }},
      {"UUID", [&] { return GetFarlinkSystemUuid(uuid.data()); }, Request(0x0400005C),
       [&] { return uuid[0] == 0x4C && uuid[15] == 0x32; }},
      {"wired present", [&] { return IsFarlinkWiredPresent(&word, true); }, Request(0x04000048, 0),
       [&] { return word == 1; }},
      {"wireless present", [&] { return IsFarlinkWirelessPresent(&word, true); }, Request(0x04000048, 1),
       [&] { return word == 1; }},
      {"wired IPv6", [&] { return GetFarlinkWiredIpv6(&word, &other, true); }, Request(0x04000052, 0),
       [&] { return word == 1 && other == 1; }},
      {"wireless IPv6", [&] { return GetFarlinkWirelessIpv6(&word, &other, true); }, Request(0x04000052, 1),
       [&] { return word == 1 && other == 1; }},
  };
  for (const Case& c : kCases) {
    word = other = 0;
    EXPECT_EQ(c.call(), 0) << c.name;
    ASSERT_FALSE(Client().requests.empty()) << c.name;
    EXPECT_EQ(Client().requests.back(), c.request) << c.name;
    EXPECT_TRUE(c.holds()) << c.name;
  }
  EXPECT_EQ(machine_.console.text, "");
}

TEST_F(FarlinkClientTest, EngineStatuses) {
  Model().wireless.exists = false;
  Model().wired.ipv6_enabled = false;
  Model().wired.ipv6.clear();
  std::uint32_t word = 77, count = 77;
  std::array<std::uint8_t, 6> mac = {9, 9, 9, 9, 9, 9};
  // The value getters hand the status back and leave their output alone.
  EXPECT_EQ(GetFarlinkIpv4Address(&word, 0), 2501);
  EXPECT_EQ(word, 77u);
  EXPECT_EQ(GetFarlinkMacAddress(mac.data(), 0), 2501);
  EXPECT_EQ(mac, (std::array<std::uint8_t, 6>{9, 9, 9, 9, 9, 9}));
  Model().status[0x04000011] = 7;
  EXPECT_EQ(GetFarlinkConfigState(&word), 7);
  EXPECT_EQ(word, 77u);
  Model().status[0x0400002B] = 2500;
  EXPECT_EQ(GetFarlinkProvisioningMode(&word), 2500);
  // A refused UUID query carries no UUID.
  Model().status[0x0400005C] = 3;
  Model().uuid[0] = 0xEE;
  std::array<std::uint8_t, 16> uuid{};
  std::uint32_t status = 0;
  EXPECT_EQ(GetFarlinkSystemUuid(uuid.data(), &status), 3);
  EXPECT_EQ(status, 3u);
  EXPECT_EQ(uuid[0], 0x00);
  // The presence queries turn statuses into flags.
  EXPECT_EQ(IsFarlinkWirelessPresent(&word, true), 0);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(GetFarlinkWirelessIpv6(&word, &count, true), 0);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(GetFarlinkWiredIpv6(&word, &count, true), 0);
  EXPECT_EQ(word, 1u) << "IPv6 switched off still means present";
  EXPECT_EQ(count, 0u);
  // None of these print anything: the callers decide.
  EXPECT_EQ(machine_.console.text, "");
}

TEST_F(FarlinkClientTest, PresenceNeedsTheLoadedWordsAndFarlink) {
  const struct {
    const char* name;
    bool loaded;
    std::uint32_t capabilities;
    int code;
  } kCases[] = {
      {"not loaded", false, 0x5, 61},
      {"no manageability application", true, 0x1, 0},
      {"Brimwell, not Farlink", true, 0x6, 0},
  };
  for (const auto& c : kCases) {
    FwCapabilities = c.capabilities;
    std::uint32_t present = 5, count = 5;
    EXPECT_EQ(IsFarlinkWiredPresent(&present, c.loaded), c.code) << c.name;
    EXPECT_EQ(present, 0u) << c.name;
    EXPECT_EQ(IsFarlinkWirelessPresent(&present, c.loaded), c.code) << c.name;
    present = 5;
    EXPECT_EQ(GetFarlinkWiredIpv6(&present, &count, c.loaded), c.code) << c.name;
    EXPECT_EQ(present, 0u) << c.name;
    EXPECT_EQ(count, 0u) << c.name;
    EXPECT_EQ(GetFarlinkWirelessIpv6(&present, &count, c.loaded), c.code) << c.name;
  }
  EXPECT_TRUE(Client().requests.empty());
  EXPECT_EQ(Client().connects, 0);
  // A missing output is refused before anything else.
  std::uint32_t one = 0;
  EXPECT_EQ(IsFarlinkWiredPresent(nullptr, false), 3);
  EXPECT_EQ(GetFarlinkWiredIpv6(&one, nullptr, false), 3);
  EXPECT_EQ(GetFarlinkMacAddress(nullptr, 1), 3);
  EXPECT_EQ(GetFarlinkIpv4Address(nullptr, 1), 3);
  EXPECT_EQ(GetFarlinkSystemUuid(nullptr), 3);
  EXPECT_TRUE(Client().requests.empty());
}

// A reply cut before its status says nothing of the interface: the presence
// queries fail as the value getters do, not read the zero fill as "present".
TEST_F(FarlinkClientTest, APresenceReplyCutBeforeItsStatusFails) {
  const std::string kUnexpected = "\nError 32: Unexpected result in command response\n";
  Client().OnFirst(Request(0x04000048, 1), Bytes(12, 0));
  Client().OnFirst(Request(0x04000052, 0), Bytes(15, 0));
  std::uint32_t present = 5, count = 5;
  EXPECT_EQ(IsFarlinkWirelessPresent(&present, true), 32);
  EXPECT_EQ(present, 0u);
  EXPECT_EQ(machine_.console.text, kUnexpected);
  machine_.console.text.clear();
  present = 5;
  EXPECT_EQ(GetFarlinkWiredIpv6(&present, &count, true), 32);
  EXPECT_EQ(present, 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(machine_.console.text, kUnexpected);
  // The other interface's full replies still answer.
  EXPECT_EQ(IsFarlinkWiredPresent(&present, true), 0);
  EXPECT_EQ(present, 1u);
}

// Every command runs the standard exchange: too small a client is Error 43
// before anything is sent; a lost client is Error 76.
TEST_F(FarlinkClientTest, LeastLengthsAndCommunicationFailures) {
  std::uint32_t word = 0, other = 0;
  std::uint8_t bytes[16];
  const struct {
    const char* name;
    std::uint32_t least;
    std::function<int()> call;
  } kRequests[] = {
      {"MAC", 36, [&] { return GetFarlinkMacAddress(bytes, 1); }},
      {"IPv4", 36, [&] { return GetFarlinkIpv4Address(&word, 0); }},
      {"config state", 20, [&] { return GetFarlinkConfigState(&word); }},
      {"provisioning", 20, [&] { return GetFarlinkProvisioningMode(&word); }},
      {"UUID", 32, [&] { return GetFarlinkSystemUuid(bytes); }},
      {"present", 36, [&] { return IsFarlinkWirelessPresent(&word, true); }},
      {"IPv6", 212, [&] { return GetFarlinkWiredIpv6(&word, &other, true); }},
  };
  for (const auto& r : kRequests) {
    machine_.console.text.clear();
    Client().max_message_length = r.least - 1;
    const auto sent = Client().requests.size();
    EXPECT_EQ(r.call(), 43) << r.name;
    EXPECT_EQ(machine_.console.text, "\nError 43: Application or driver internal error\n") << r.name;
    EXPECT_EQ(Client().requests.size(), sent) << r.name;
    Client().max_message_length = r.least;
    EXPECT_EQ(r.call(), 0) << r.name;
    EXPECT_EQ(Client().requests.size(), sent + 1) << r.name;

    machine_.console.text.clear();
    machine_.engine().read_fault = sim::IoFault::kFailsAtOnce;
    EXPECT_EQ(r.call(), 41) << r.name;
    EXPECT_EQ(machine_.console.text, kFarlinkCommunication) << r.name;
    machine_.engine().read_fault = sim::IoFault::kNone;
  }
}

}  // namespace
