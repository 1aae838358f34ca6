// The engine state rows: firmware-update client, general client and the
// configuration client's re-key query.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/output.h"
#include "engine/fwu_client.h"
#include "engine/wdx_transport.h"
#include "report/engine_state_getters.h"
#include "report/feature_getters.h"
#include "sim/standins/engine.h"
#include "support/getter_run.h"
#include "support/machines.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const os::Guid kConfiguration = *sim::ParseGuid("{F908627D-13BF-4A04-B91F-A64E9245323D}");

const std::string kHciLine = "\nError 83: Communication error between application and Arvane(R) Warden module (HCI client)\n";
const std::string kCommunicationLine =
    "\nError 28: Communication error between application and Arvane(R) Warden module\n";

// The requests the getters send.
const Bytes kStateRequest = {0x08, 0, 0, 0};
const Bytes kVersionRequest = {0x00, 0, 0, 0};
const Bytes kOemIdRequest = {0x12, 0, 0, 0};
const Bytes kSecurityRequest = {0x1E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kGlobalStateRequest = {0x03, 0x02, 0, 0, 0x09, 0, 0, 0};
const Bytes kOemTagRequest = {0x03, 0x02, 0, 0, 0x2B, 0, 0, 0};
Bytes SlotRequest(std::uint8_t slot) { return {0xFF, 0x15, 0, 0, slot}; }
const Bytes kAutotestRequest = {0x07, 0x01, 0, 0};
const Bytes kClinkRequest = {0x00, 0x11, 0, 0};
const Bytes kRekeyRequest = {0x00, 0x03, 0, 0, 0, 0, 0, 0x14, 0x10, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class EngineStateGettersTest : public ::testing::Test {
 protected:
  EngineStateGettersTest() : use_(machine_) {
    ResetOutputState();
    ResetWdxTransport();
    ResetFwuClient();
    test::AddEngine(machine_);
    machine_.engine().AddClient(kConfiguration, 64).On({0x00, 0x03}, sim::Reply(64).U8(32, 0x40));
  }
  ~EngineStateGettersTest() override {
    EXPECT_EQ(machine_.engine().open_handles, 0);
    EXPECT_TRUE(machine_.allocations.live.empty());
    machine_.RunExitHandlers();
  }
  sim::EngineClient& Client(const os::Guid& guid) { return *machine_.engine().FindClient(guid); }
  // The reply to requests that begin with `request`, ahead of every other rule.
  void Answer(const os::Guid& guid, Bytes request, Bytes reply) {
    auto& rules = Client(guid).rules;
    rules.insert(rules.begin(), sim::EngineRule{std::move(request), std::move(reply), nullptr});
  }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

struct ValueCase {
  const char* name;
  FeatureGetter getter;
  const os::Guid& client;
  Bytes request;
  Bytes reply;
  const char* value;
};

TEST_F(EngineStateGettersTest, ReplyValuesToText) {
  const Bytes oem_id = sim::Reply(24).U32(0, 0x99).U32(4, 0x81).U32(8, 0x7A1C5D20).U16(12, 0x3E11).U16(14, 0x4C0A)
                           .Raw(16, {0x9B, 0x2F, 0x6E, 0x1D, 0x44, 0xA0, 0x7C, 0x35});
  const ValueCase kCases[] = {
      {"TLS on", GetTlsState, test::kFwu, kStateRequest, sim::Reply(52).U32(28, 0x31), "Enabled"},
      {"TLS off", GetTlsState, test::kFwu, kStateRequest, sim::Reply(52).U32(28, 0x30), "Disabled"},
      {"boot 0", GetBiosBootState, test::kFwu, kStateRequest, sim::Reply(52).U32(24, 0), "Pre Boot"},
      {"boot 1", GetBiosBootState, test::kFwu, kStateRequest, sim::Reply(52).U32(24, 1), "Unknown"},
      {"boot 2", GetBiosBootState, test::kFwu, kStateRequest, sim::Reply(52).U32(24, 2), "Post Boot"},
      {"reset 0", GetLastResetReason, test::kFwu, kStateRequest, sim::Reply(52).U32(28, 0x0F), "Power up"},
      {"reset 1", GetLastResetReason, test::kFwu, kStateRequest, sim::Reply(52).U32(28, 0x10), "Firmware reset"},
      {"reset 2", GetLastResetReason, test::kFwu, kStateRequest, sim::Reply(52).U32(28, 0xC0000020),
       "Global system reset"},
      {"reset 3", GetLastResetReason, test::kFwu, kStateRequest, sim::Reply(52).U32(28, 0x31), "Unknown"},
      {"local update 0", GetLocalFwUpdate, test::kFwu, kVersionRequest, sim::Reply(56).U16(44, 0xFFFC), "Disabled"},
      {"local update 1", GetLocalFwUpdate, test::kFwu, kVersionRequest, sim::Reply(56).U16(44, 1), "Enabled"},
      {"local update 2", GetLocalFwUpdate, test::kFwu, kVersionRequest, sim::Reply(56).U16(44, 2),
       "Password Protected"},
      {"local update 3", GetLocalFwUpdate, test::kFwu, kVersionRequest, sim::Reply(56).U16(44, 3), "Unknown"},
      // Reply ID and status are not the getter's business.
      {"OEM ID", GetOemId, test::kFwu, kOemIdRequest, oem_id, "7a1c5d20-3e11-4c0a-9b2f-6e1d44a07c35"},
      {"SVN", GetSecurityVersion, test::kFwu, kSecurityRequest, sim::Reply(456).U32(92, 3), "3"},
      {"SVN signed", GetSecurityVersion, test::kFwu, kSecurityRequest, sim::Reply(456).U32(92, 0xFFFFFFFF), "-1"},
      {"recovery off", GetIndependentRecovery, test::kFwu, kSecurityRequest, sim::Reply(456).U32(92, 5), "Disabled"},
      {"recovery on", GetIndependentRecovery, test::kFwu, kSecurityRequest, sim::Reply(456).U32(142, 0x100), "Enabled"},
      {"LOCL 9", GetLocalizedLanguage, test::kFwu, test::kPartitionsRequest,
       sim::Reply(120).U32(20, 2).Text(24, "WCOD").U32(40, 1).Text(72, "LOCL").U32(88, 9), "Brazilian Portuguese"},
      {"LOCL 40", GetLocalizedLanguage, test::kFwu, test::kPartitionsRequest,
       sim::Reply(72).U32(20, 1).Text(24, "LOCL").U32(40, 40), "Unknown (0x28)"},
      {"no LOCL", GetLocalizedLanguage, test::kFwu, test::kPartitionsRequest,
       sim::Reply(72).U32(20, 1).Text(24, "WCOD"), "Unknown"},
      // A record the count names but the reply does not hold whole.
      {"LOCL cut", GetLocalizedLanguage, test::kFwu, test::kPartitionsRequest,
       sim::Reply(71).U32(20, 1).Text(24, "LOCL").U32(40, 9), "Unknown"},
      {"global on", GetFarlinkGlobalState, test::kGeneral, kGlobalStateRequest, sim::Reply(10).U8(9, 0x04), "Enabled"},
      {"global off", GetFarlinkGlobalState, test::kGeneral, kGlobalStateRequest, sim::Reply(10).U8(9, 0xFB),
       "Disabled"},
      {"OEM tag", GetOemTag, test::kGeneral, kOemTagRequest, sim::Reply(13).U8(8, 4).U32(9, 0x00C0FFEE), "0x00C0FFEE"},
      {"slot value", GetSlot1Value, test::kGeneral, SlotRequest(1), sim::Reply(8).U8(3, 0).U32(4, 0xAB), "0x000000AB"},
      {"slot 2 value", GetSlot2Value, test::kGeneral, SlotRequest(2), sim::Reply(8).U8(3, 0x81).U32(4, 0x1234ABCD),
       "0x1234ABCD"},
      {"slot unused", GetSlot3Value, test::kGeneral, SlotRequest(3), sim::Reply(8).U8(3, 0xE6).U32(4, 0xAB), "Unused"},
      {"autotest on", GetM3Autotest, test::kGeneral, kAutotestRequest, sim::Reply(16).U32(8, 1).U8(12, 0x01),
       "Enabled"},
      {"autotest off", GetM3Autotest, test::kGeneral, kAutotestRequest, sim::Reply(16).U32(8, 1).U8(12, 0xFE),
       "Disabled"},
      {"autotest unknown", GetM3Autotest, test::kGeneral, kAutotestRequest, sim::Reply(16).U32(8, 2).U8(12, 1),
       "Unknown"},
      {"C-link 0", GetClinkStatus, test::kGeneral, kClinkRequest, sim::Reply(8).U32(4, 0), "Disabled"},
      {"C-link 1", GetClinkStatus, test::kGeneral, kClinkRequest, sim::Reply(8).U32(4, 1), "Enabled"},
      {"C-link 2", GetClinkStatus, test::kGeneral, kClinkRequest, sim::Reply(8).U32(4, 2), "Unknown"},
      {"re-key needed", GetRekeyNeeded, kConfiguration, kRekeyRequest, sim::Reply(64).U8(32, 0x40), "True"},
      {"re-key not needed", GetRekeyNeeded, kConfiguration, kRekeyRequest, sim::Reply(33).U8(32, 0xBF), "False"},
  };
  for (const ValueCase& c : kCases) {
    Answer(c.client, c.request, c.reply);
    const test::GetterOutcome got = test::RunGetter(c.getter);
    EXPECT_EQ(got.code, 0) << c.name;
    EXPECT_EQ(got.value, c.value) << c.name;
    ASSERT_FALSE(Client(c.client).requests.empty()) << c.name;
    EXPECT_EQ(Client(c.client).requests.back(), c.request) << c.name << ": the request sent";
  }
  EXPECT_EQ(machine_.console.text, "");
}

struct FailureCase {
  const char* name;
  FeatureGetter getter;
  const os::Guid& client;
  Bytes request;
  Bytes reply;
  int code;
  std::string printed;
};

// The engine's refusals and replies that do not hold what the row needs:
// each getter once with a reply cut before its field, and with the
// engine's own refusal where the row has one.
TEST_F(EngineStateGettersTest, RefusalsAndShortReplies) {
  const std::string slot92 = "\nError 92: Error reporting revenue share information - Invalid index used \n";
  const std::string slot93 = "\nError 93: Error reporting revenue share information - Index already in use \n";
  const FailureCase kCases[] = {
      {"slot 0xE4", GetSlot1Value, test::kGeneral, SlotRequest(1), sim::Reply(8).U8(3, 0xE4), 92, slot92},
      {"slot 0xE5", GetSlot2Value, test::kGeneral, SlotRequest(2), sim::Reply(4).U8(3, 0xE5), 93, slot93},
      // A tag of another size fails without a word.
      {"OEM tag size 3", GetOemTag, test::kGeneral, kOemTagRequest, sim::Reply(13).U8(8, 3).U32(9, 1), 32, ""},
      {"re-key word 24", GetRekeyNeeded, kConfiguration, kRekeyRequest, sim::Reply(64).U32(24, 1).U8(32, 0x40), 32,
       test::kUnexpectedLine},
      {"re-key word 12", GetRekeyNeeded, kConfiguration, kRekeyRequest, sim::Reply(64).U32(12, 0x80000000), 32,
       test::kUnexpectedLine},
      // Short replies: the field the row reads never arrived.
      {"boot state short", GetBiosBootState, test::kFwu, kStateRequest, sim::Reply(27).U32(20, 2), 32,
       test::kUnexpectedLine},
      {"reset reason short", GetLastResetReason, test::kFwu, kStateRequest, sim::Reply(31).U8(28, 0x10), 32,
       test::kUnexpectedLine},
      {"local update short", GetLocalFwUpdate, test::kFwu, kVersionRequest, sim::Reply(45).U8(44, 1), 32,
       test::kUnexpectedLine},
      {"OEM ID short", GetOemId, test::kFwu, kOemIdRequest, sim::Reply(23).U32(8, 1), 32, test::kUnexpectedLine},
      {"SVN short", GetSecurityVersion, test::kFwu, kSecurityRequest, sim::Reply(95).U8(92, 3), 32,
       test::kUnexpectedLine},
      {"recovery short", GetIndependentRecovery, test::kFwu, kSecurityRequest, sim::Reply(145).U8(142, 1), 32,
       test::kUnexpectedLine},
      {"language short", GetLocalizedLanguage, test::kFwu, test::kPartitionsRequest, sim::Reply(23), 32,
       test::kUnexpectedLine},
      {"global state short", GetFarlinkGlobalState, test::kGeneral, kGlobalStateRequest, sim::Reply(9), 32,
       test::kUnexpectedLine},
      {"OEM tag no size", GetOemTag, test::kGeneral, kOemTagRequest, sim::Reply(8), 32, test::kUnexpectedLine},
      {"OEM tag short", GetOemTag, test::kGeneral, kOemTagRequest, sim::Reply(12).U8(8, 4), 32, test::kUnexpectedLine},
      {"slot no result", GetSlot1Value, test::kGeneral, SlotRequest(1), sim::Reply(3), 32, test::kUnexpectedLine},
      {"slot short", GetSlot1Value, test::kGeneral, SlotRequest(1), sim::Reply(7).U8(4, 1), 32, test::kUnexpectedLine},
      {"autotest short", GetM3Autotest, test::kGeneral, kAutotestRequest, sim::Reply(11), 32, test::kUnexpectedLine},
      {"autotest no bit", GetM3Autotest, test::kGeneral, kAutotestRequest, sim::Reply(12).U32(8, 1), 32,
       test::kUnexpectedLine},
      {"C-link short", GetClinkStatus, test::kGeneral, kClinkRequest, sim::Reply(7).U8(4, 1), 32,
       test::kUnexpectedLine},
      {"re-key short", GetRekeyNeeded, kConfiguration, kRekeyRequest, sim::Reply(32), 32, test::kUnexpectedLine},
  };
  for (const FailureCase& c : kCases) {
    machine_.console.text.clear();
    Answer(c.client, c.request, c.reply);
    const test::GetterOutcome got = test::RunGetter(c.getter);
    EXPECT_EQ(got.code, c.code) << c.name;
    EXPECT_EQ(got.value, "") << c.name;
    EXPECT_EQ(machine_.console.text, c.printed) << c.name;
  }
  // The TLS row takes the state block whole: a cut reply reads as zero bits.
  Answer(test::kFwu, kStateRequest, sim::Reply(20));
  EXPECT_EQ(test::RunGetter(GetTlsState).value, "Disabled");
}

// Each query asks only a client whose messages hold the bytes it reads
// (Error 43 and nothing sent below that), and a lost client is the row's
// communication error.
TEST_F(EngineStateGettersTest, LeastLengthsAndCommunicationErrors) {
  const struct {
    const char* name;
    FeatureGetter getter;
    const os::Guid& client;
    std::uint32_t least;
    const std::string& lost;  // printed when no reply comes
    int lost_code;
  } kRows[] = {
      {"TLS", GetTlsState, test::kFwu, 52, test::kFwuLine, 41},
      {"boot state", GetBiosBootState, test::kFwu, 52, test::kFwuLine, 41},
      {"reset reason", GetLastResetReason, test::kFwu, 52, test::kFwuLine, 41},
      {"local update", GetLocalFwUpdate, test::kFwu, 56, test::kFwuLine, 41},
      {"OEM ID", GetOemId, test::kFwu, 24, test::kFwuLine, 41},
      {"SVN", GetSecurityVersion, test::kFwu, 456, test::kFwuLine, 41},
      {"recovery", GetIndependentRecovery, test::kFwu, 456, test::kFwuLine, 41},
      {"language", GetLocalizedLanguage, test::kFwu, 232, test::kFwuLine, 41},
      {"global state", GetFarlinkGlobalState, test::kGeneral, 10, test::kFwuLine, 41},
      {"OEM tag", GetOemTag, test::kGeneral, 13, test::kFwuLine, 41},
      {"slot", GetSlot1Value, test::kGeneral, 8, kHciLine, 41},
      {"autotest", GetM3Autotest, test::kGeneral, 16, kHciLine, 41},
      {"C-link", GetClinkStatus, test::kGeneral, 8, kHciLine, 41},
      {"re-key", GetRekeyNeeded, kConfiguration, 33, kCommunicationLine, 41},
  };
  for (const auto& r : kRows) {
    // A reply of just the least length is enough for the row (byte 8 is
    // the OEM tag's size).
    sim::Reply reply(r.least);
    if (r.least > 8) reply.U8(8, 4);
    Answer(r.client, {}, reply);
    sim::EngineClient& client = Client(r.client);
    const std::uint32_t kept = client.max_message_length;
    machine_.console.text.clear();
    client.max_message_length = r.least - 1;
    const auto sent = client.requests.size();
    EXPECT_EQ(r.getter(std::vector<char>(kValueBufferSize).data()), 43) << r.name;
    EXPECT_EQ(client.requests.size(), sent) << r.name << ": nothing is sent";
    // The TLS row reports its request's failure once more.
    const std::string twice = std::string(r.name) == "TLS" ? "\nError 43: Application or driver internal error \n" : "";
    EXPECT_EQ(machine_.console.text, test::kTooSmallLine + twice) << r.name;
    client.max_message_length = r.least;
    EXPECT_EQ(test::RunGetter(r.getter).code, 0) << r.name;

    machine_.console.text.clear();
    machine_.engine().read_fault = sim::IoFault::kFailsAtOnce;
    EXPECT_EQ(test::RunGetter(r.getter).code, r.lost_code) << r.name;
    EXPECT_EQ(machine_.console.text, r.lost) << r.name;
    machine_.engine().read_fault = sim::IoFault::kNone;
    client.max_message_length = kept;
  }
}

// The re-key and Sigil queries make their own exchange; every road out
// closes the driver, frees the reply and prints the code it returns.
TEST(ConfigurationQueries, Roads) {
  const struct {
    const char* name;
    std::function<void(sim::Machine&)> set_up;
    int code;
    std::string printed;
    std::size_t sent;
  } kRoads[] = {
      {"no client", [](sim::Machine& m) { m.engine().clients.pop_back(); }, 32, kHciLine, 0},
      {"driver missing", [](sim::Machine& m) { m.engine().present = false; }, 22, kHciLine, 0},
      {"send fails", [](sim::Machine& m) { m.engine().write_fault = sim::IoFault::kFailsAtOnce; }, 28,
       kCommunicationLine, 0},
      {"heap refuses", [](sim::Machine& m) { m.allocations.fail_all = true; }, 25,
       "\nError 25: OS failed to allocate memory\n", 1},
      {"absurd maximum", [](sim::Machine& m) { m.engine().clients.back().max_message_length = 0x80000000; }, 25,
       "\nError 25: OS failed to allocate memory\n", 1},
      {"nothing received", [](sim::Machine& m) { m.engine().read_fault = sim::IoFault::kNothing; }, 41,
       kCommunicationLine, 1},
      {"32-byte client", [](sim::Machine& m) { m.engine().clients.back().max_message_length = 32; }, 43,
       test::kTooSmallLine, 0},
      {"answered", [](sim::Machine&) {}, 0, "", 1},
  };
  const struct {
    FeatureGetter getter;
    const char* value;
    const char* failed;  // the value a failure leaves
  } kQueries[] = {{GetRekeyNeeded, "True", ""}, {GetSigilGroupId, "0xB9A", "Unknown"}};
  for (const auto& query : kQueries) {
    for (const auto& road : kRoads) {
      sim::Machine machine;
      sim::ScopedMachine use(machine);
      ResetOutputState();
      test::AddEngine(machine);
      machine.engine().AddClient(kConfiguration, 64).On({}, sim::Reply(64).U8(32, 0x40).U32(36, 0xB9A));
      road.set_up(machine);
      const test::GetterOutcome got = test::RunGetter(query.getter);
      EXPECT_EQ(got.code, road.code) << road.name;
      EXPECT_EQ(got.value, road.code == 0 ? query.value : query.failed) << road.name;
      EXPECT_EQ(machine.console.text, road.printed) << road.name;
      const sim::EngineClient* client = machine.engine().FindClient(kConfiguration);
      EXPECT_EQ(client == nullptr ? 0 : client->requests.size(), road.sent) << road.name;
      EXPECT_EQ(machine.engine().open_handles, 0) << road.name;
      EXPECT_TRUE(machine.allocations.live.empty()) << road.name;
      machine.RunExitHandlers();
    }
  }
}

// The Sigil request, and what its reply must hold: both status words 0 and
// the group ID's four bytes; otherwise the row keeps "Unknown".
TEST_F(EngineStateGettersTest, SigilGroupId) {
  const Bytes kSigilRequest = {0x00, 0x03, 0, 0, 0, 0, 0, 0x14, 0x10, 0, 0, 0, 0, 0, 0, 0,
                               0x05, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* name;
    Bytes reply;
    int code;
    const char* value;
    std::string printed;
  } kCases[] = {
      {"group 0xB9A", sim::Reply(40).U32(36, 0x0B9A), 0, "0xB9A", ""},
      {"group 0", sim::Reply(64), 0, "0x0", ""},
      {"word 12 set", sim::Reply(64).U32(12, 1).U32(36, 0x0B9A), 32, "Unknown", test::kUnexpectedLine},
      {"word 24 set", sim::Reply(64).U32(24, 1).U32(36, 0x0B9A), 32, "Unknown", test::kUnexpectedLine},
      {"cut in the ID", sim::Reply(39).U8(36, 0x9A), 32, "Unknown", test::kUnexpectedLine},
  };
  for (const auto& c : kCases) {
    machine_.console.text.clear();
    Client(kConfiguration).requests.clear();
    Answer(kConfiguration, kSigilRequest, c.reply);
    const test::GetterOutcome got = test::RunGetter(GetSigilGroupId);
    EXPECT_EQ(got.code, c.code) << c.name;
    EXPECT_EQ(got.value, c.value) << c.name;
    EXPECT_EQ(machine_.console.text, c.printed) << c.name;
    ASSERT_EQ(Client(kConfiguration).requests.size(), 1u) << c.name;
    EXPECT_EQ(Client(kConfiguration).requests[0], kSigilRequest) << c.name;
  }
}

// The bundled machine answers every row.
TEST(EngineStateDefaultMachine, EveryRowHasAPlausibleValue) {
  test::ExpectDefaultMachineValues({
      {GetTlsState, "Enabled"},
      {GetBiosBootState, "Post Boot"},
      {GetLastResetReason, "Power up"},
      {GetLocalFwUpdate, "Enabled"},
      {GetOemId, "205d1c7a-113e-0a4c-9b2f-6e1d44a07c35"},
      {GetSecurityVersion, "3"},
      {GetIndependentRecovery, "Enabled"},
      {GetLocalizedLanguage, "English"},
      {GetFarlinkGlobalState, "Enabled"},
      {GetOemTag, "0x20261104"},
      {GetSlot1Value, "0x00007A1C"},
      {GetSlot2Value, "0x0000A3F1"},
      {GetSlot3Value, "Unused"},
      {GetM3Autotest, "Disabled"},
      {GetClinkStatus, "Enabled"},
      {GetRekeyNeeded, "False"},
      {GetSigilGroupId, "0xB9A"},
  });
}

}  // namespace
