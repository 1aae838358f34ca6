// The firmware-update client's requests and the commands built on them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/output.h"
#include "engine/fwu_client.h"
#include "engine/wdx_transport.h"
#include "report/capability_words.h"
#include "report/version_getters.h"
#include "sim/standins/engine.h"
#include "support/machines.h"
#include "support/quilmet_run.h"

namespace {

using test::Banner;
using test::RunQuilmet;

const std::string kFwuCommunication =
    "\nError 86: Communication error between application and Arvane(R) Warden module (FWU client)\n";

class FwuClientTest : public ::testing::Test {
 protected:
  FwuClientTest() : use_(machine_) {
    ResetOutputState();
    ResetWdxTransport();
    ResetFwuClient();
    ResetCapabilityWords();
    test::AddEngine(machine_);
  }
  ~FwuClientTest() override { machine_.RunExitHandlers(); }
  sim::EngineClient& Client() { return *machine_.engine().FindClient(test::kFwu); }
  void Answer(std::vector<std::uint8_t> request, std::vector<std::uint8_t> reply) {
    Client().rules.insert(Client().rules.begin(), sim::EngineRule{std::move(request), std::move(reply), nullptr});
  }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

TEST_F(FwuClientTest, LoadsTheFeatureWordsOnce) {
  SetVerboseOutput(1);
  EXPECT_EQ(LoadFwFeatureInfo(), 0);
  EXPECT_EQ(FeatureEnablement, 0x414u);
  EXPECT_EQ(FwCapabilities, 0x20005u);
  EXPECT_EQ(PlatformType, 0x2u);
  std::uint16_t major = 0;
  std::memcpy(&major, FwVersionInfo + 28, 2);
  EXPECT_EQ(major, 16);
  EXPECT_EQ(machine_.console.text, "FW Capabilities value is 0x20005\nFeature enablement is 0x414\nPlatform type is 0x2\n");
  // Enablement, capabilities, version, platform type: in that order, once.
  ASSERT_EQ(Client().requests.size(), 4u);
  EXPECT_EQ(Client().requests[0][0], 0x0A);
  EXPECT_EQ(Client().requests[1][0], 0x0C);
  EXPECT_EQ(Client().requests[2][0], 0x00);
  EXPECT_EQ(Client().requests[3][0], 0x0E);
  EXPECT_EQ(LoadFwFeatureInfo(), 0);
  EXPECT_EQ(Client().requests.size(), 4u);
  EXPECT_EQ(machine_.engine().open_handles, 0);
}

TEST_F(FwuClientTest, FailedWordLeavesTheLoadToBeTriedAgain) {
  machine_.engine().FindClient(test::kFwu)->rules.erase(Client().rules.begin() + 3);  // no answer to capabilities
  EXPECT_NE(LoadFwFeatureInfo(), 0);
  EXPECT_NE(machine_.console.text.find(kFwuCommunication), std::string::npos);
  test::AddEngine(machine_);
  EXPECT_EQ(LoadFwFeatureInfo(), 0);
  EXPECT_EQ(FwCapabilities, 0x20005u);
}

TEST_F(FwuClientTest, MissingPlatformTypeStillLoads) {
  Client().rules.erase(Client().rules.begin() + 4);
  EXPECT_NE(LoadFwFeatureInfo(), 0);
  EXPECT_EQ(PlatformType, 0u);
  const auto sent = Client().requests.size();
  EXPECT_EQ(LoadFwFeatureInfo(), 0);  // loaded: not asked again
  EXPECT_EQ(Client().requests.size(), sent);
}

TEST_F(FwuClientTest, LeastMessageLengthIsCheckedBeforeSending) {
  std::uint8_t state[52] = {};
  machine_.engine().AddClient(test::kFwu, 51);
  EXPECT_EQ(GetFwStateInfo(state), 43);
  EXPECT_EQ(machine_.console.text, "\nError 43: Application or driver internal error\n");
  EXPECT_TRUE(Client().requests.empty());
  machine_.engine().AddClient(test::kFwu, 52);
  EXPECT_EQ(GetFwStateInfo(state), 0);
  std::uint32_t boot_state = 0;
  std::memcpy(&boot_state, state + 24, 4);
  EXPECT_EQ(boot_state, 1u);
}

// Every request of every client runs the same exchange: a client too small
// for the reply is Error 43, a reply buffer the system will not give is
// Error 25, and neither sends anything or leaves a handle or a block behind.
TEST_F(FwuClientTest, EveryRequestReportsLengthAndAllocationFailures) {
  const os::Guid general = *sim::ParseGuid("{8E6A6715-9ABC-4043-88EF-9E39C6F63E0F}");
  std::uint8_t block[52];
  std::uint32_t word = 0, other = 0;
  std::vector<char> text(kValueBufferSize);
  const struct Request {
    const char* name;
    const os::Guid& client;
    std::uint32_t least;  // the least maximum message length of its message
    std::function<int()> call;
  } kRequests[] = {
      {"version", test::kFwu, 56, [] { return GetFwVersionInfo(); }},
      {"capabilities", test::kFwu, 12, [] { return GetFwCapabilities(); }},
      {"enablement", test::kFwu, 12, [] { return GetFeatureEnablement(); }},
      {"platform type", test::kFwu, 12, [&] { return GetPlatformType(block); }},
      {"state", test::kFwu, 52, [&] { return GetFwStateInfo(block); }},
      {"OEM ID", test::kFwu, 24, [&] { return IsOemIdAvailable(&word); }},
      {"wireless micro-code", test::kFwu, 232, [&] { return GetWirelessUcodeIds(&word, &other); }},
      {"Pressa version", general, 28, [&] { return GetPressaVersion(text.data()); }},
      {"internal build", general, 8, [&] { return GetInternalBuildVersion(&word); }},
  };
  // Replies that fit the least lengths.
  Answer({0x00, 0, 0, 0}, sim::Reply(56).U16(28, 16));
  Answer({0x1A, 0, 0, 0, 0, 0, 0, 0}, sim::Reply(232).U32(20, 0));
  const std::string kTooSmall = "\nError 43: Application or driver internal error\n";
  const std::string kNoMemory = "\nError 25: OS failed to allocate memory\n";
  const struct Road {
    const char* name;
    std::int64_t max_from_least;  // the client's maximum message length, relative to the least
    bool heap_refuses;
    int code;
    const std::string& printed;
  } kRoads[] = {
      {"one byte short", -1, false, 43, kTooSmall},
      {"heap refuses", 0, true, 25, kNoMemory},
      {"absurd maximum", 0x10000, false, 25, kNoMemory},
  };
  for (const Request& r : kRequests) {
    for (const Road& road : kRoads) {
      const std::string name = std::string(r.name) + ", " + road.name;
      machine_.console.text.clear();
      machine_.engine().AddClient(r.client, static_cast<std::uint32_t>(r.least + road.max_from_least));
      machine_.allocations.fail_all = road.heap_refuses;
      const auto sent = machine_.engine().FindClient(r.client)->requests.size();
      EXPECT_EQ(r.call(), road.code) << name;
      EXPECT_EQ(machine_.console.text, road.printed) << name;
      EXPECT_EQ(machine_.engine().FindClient(r.client)->requests.size(), sent) << name << ": nothing is sent";
      EXPECT_TRUE(machine_.allocations.live.empty()) << name;
      EXPECT_EQ(machine_.engine().open_handles, 0) << name;
    }
    // With exactly the least length the request is made, and its buffer freed.
    machine_.allocations.fail_all = false;
    machine_.engine().AddClient(r.client, r.least);
    const auto sent = machine_.engine().FindClient(r.client)->requests.size();
    EXPECT_EQ(r.call(), 0) << r.name;
    EXPECT_EQ(machine_.engine().FindClient(r.client)->requests.size(), sent + 1) << r.name;
    EXPECT_TRUE(machine_.allocations.live.empty()) << r.name;
    EXPECT_EQ(machine_.allocations.requests.back(), r.least) << r.name;
  }
  EXPECT_TRUE(machine_.handles.open.empty());
}

TEST_F(FwuClientTest, PlatformTypeWithoutABlockStillAsks) {
  EXPECT_EQ(GetPlatformType(nullptr), 3);
  EXPECT_EQ(Client().requests.size(), 1u);
}

TEST_F(FwuClientTest, OemIdNeedsTheRightReplyAndStatus) {
  struct Case {
    std::uint32_t reply_id, status, available;
  };
  const Case cases[] = {{0x13, 0, 1}, {0x13, 0x81, 0}, {0x14, 0, 0}, {0x13, 5, 0}};
  for (const Case& c : cases) {
    Answer({0x12, 0, 0, 0}, sim::Reply(24).U32(0, c.reply_id).U32(4, c.status));
    std::uint32_t available = 7;
    EXPECT_EQ(IsOemIdAvailable(&available), 0);
    EXPECT_EQ(available, c.available) << c.reply_id << " " << c.status;
  }
  const auto sent = Client().requests.size();
  EXPECT_EQ(IsOemIdAvailable(nullptr), 3);
  EXPECT_EQ(Client().requests.size(), sent);
}

TEST_F(FwuClientTest, WirelessMicrocodeRecord) {
  const std::vector<std::uint8_t> request = {0x1A, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> reply;
    std::uint32_t first, second;
  };
  const Case cases[] = {
      {"second record", sim::Reply(120).U32(20, 2).Text(24, "LOCL").U32(40, 1).Text(72, "WCOD").U32(88, 0x2E).U32(96, 0x2F), 0x2E, 0x2F},
      {"no records", sim::Reply(24).U32(20, 0), 111, 222},
      {"no such tag", sim::Reply(72).U32(20, 1).Text(24, "LOCL"), 111, 222},
      // The count claims records the reply does not hold.
      {"count past the reply", sim::Reply(72).U32(20, 50000).Text(24, "LOCL"), 111, 222},
  };
  for (const Case& c : cases) {
    Answer(request, c.reply);
    std::uint32_t first = 111, second = 222;
    EXPECT_EQ(GetWirelessUcodeIds(&first, &second), 0) << c.name;
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(second, c.second) << c.name;
    EXPECT_EQ(Client().requests.back(), request) << c.name;
  }
}

TEST(FindLanguage, Rows) {
  LanguageEntry entry{};
  EXPECT_EQ(FindLanguage(&entry, 0), 0);
  EXPECT_STREQ(entry.name, "Unknown");
  EXPECT_EQ(FindLanguage(&entry, 27), 0);
  EXPECT_STREQ(entry.name, "Turkish");
  EXPECT_EQ(FindLanguage(&entry, 28), 59);
  EXPECT_EQ(FindLanguage(nullptr, 1), 3);
}

TEST(VersionCommands, PrintTheEngineValues) {
  struct Case {
    const char* option;
    const char* line;
  };
  const Case cases[] = {{"-PRESSAVER", "Arvane (R) Pressa Version: 16.1.25.1258\n"},
                        {"-INTVER", "Arvane(R) Internal Build Version: 79301\n"}};
  for (const Case& c : cases) {
    sim::Machine machine;
    test::AddPlatform(machine);
    test::AddEngine(machine);
    const auto run = RunQuilmet(machine, {c.option});
    EXPECT_EQ(run.exit_code, 0) << c.option;
    EXPECT_EQ(run.output, Banner() + c.line) << c.option;
    EXPECT_EQ(machine.engine().open_handles, 0);
    EXPECT_TRUE(machine.handles.open.empty());
  }
}

TEST(VersionCommands, VerboseShowsTheStatusAndFeatureWordsFirst) {
  sim::Machine machine;
  test::AddPlatform(machine);
  test::AddEngine(machine);
  const auto run = RunQuilmet(machine, {"-INTVER", "-VERBOSE"});
  EXPECT_EQ(run.exit_code, 0);
  const auto registers = run.output.find("FW Status Register1: 0x90000245\n");
  const auto words = run.output.find("FW Capabilities value is 0x20005\n");
  const auto value = run.output.find("Arvane(R) Internal Build Version: 79301\n");
  EXPECT_NE(registers, std::string::npos);
  EXPECT_LT(registers, words);
  EXPECT_LT(words, value);
}

TEST(VersionCommands, Failures) {
  struct Case {
    const char* name;
    const char* option;
    std::uint32_t fwu_max, general_max;
    bool engine;
    int failing_allocation;  // nonzero: the heap refuses the nth block
    std::string output;
  };
  const std::string feature_error = "\nError 81: Internal error (Could not determine FW features information) \n";
  const Case cases[] = {
      {"no firmware-update client", "-PRESSAVER", 0, 4096, true, 0, kFwuCommunication + feature_error},
      {"no engine driver", "-INTVER", 2048, 4096, false, 0, kFwuCommunication + feature_error},
      {"general client too small", "-PRESSAVER", 2048, 27, true, 0,
       "\nError 43: Application or driver internal error\n\nError 114: Failed to retrieve Arvane (R) Pressa version \n"},
      {"general client too small for the build", "-INTVER", 2048, 7, true, 0,
       "\nError 43: Application or driver internal error\n"
       "\nError 559: Failed to retrieve Arvane (R) Internal Build Version \n"},
      // Four feature words first, then the version itself.
      {"no memory for the feature words", "-PRESSAVER", 2048, 4096, true, 1,
       "\nError 25: OS failed to allocate memory\n" + feature_error},
      {"no memory for the version", "-PRESSAVER", 2048, 4096, true, 5,
       "\nError 25: OS failed to allocate memory\n\nError 114: Failed to retrieve Arvane (R) Pressa version \n"},
      {"absurd general-client maximum", "-INTVER", 2048, 0x7FFFFFFF, true, 0,
       "\nError 25: OS failed to allocate memory\n"
       "\nError 559: Failed to retrieve Arvane (R) Internal Build Version \n"},
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    test::AddPlatform(machine);
    if (c.engine) test::AddEngine(machine, c.fwu_max == 0 ? 2048 : c.fwu_max, c.general_max);
    if (c.fwu_max == 0) {
      auto& clients = machine.engine().clients;
      clients.erase(clients.begin());
    }
    machine.allocations.fail_nth = c.failing_allocation;
    const auto run = RunQuilmet(machine, {c.option});
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(run.output, Banner() + c.output) << c.name;
    EXPECT_TRUE(machine.handles.open.empty()) << c.name;
    EXPECT_TRUE(machine.allocations.live.empty()) << c.name;
  }
}

}  // namespace
