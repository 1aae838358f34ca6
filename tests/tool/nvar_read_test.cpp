// Reading NVAR variables from the engine's file store: the request each row
// makes, the engine's results as codes, item headers, replies that say more
// than they bring, and the messages and codes of every failure.
#include "report/nvar_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/messages.h"
#include "console/output.h"
#include "engine/wdx_transport.h"
#include "platform/kpa_glue.h"
#include "sim/standins/engine.h"
#include "support/machines.h"
#include "support/nvar_machines.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Failure(int code, const std::string& name) {
  return "\nError " + std::to_string(code) + ": Failed getting variable \"" + name +
         "\",\nPlease make sure you are running on appropriate SKU\n\n\n";
}

using NvarReadTest = test::NvarMachineTest;

TEST_F(NvarReadTest, RequestsAndStores) {
  Files().Add("/home/policy/skumgr/ftpm_enable", {0x01});
  Files().Add("/home/policy/pwdmgr/segreto", Bytes(32, 0xAA), sim::FileForm::kHashed);
  Bytes rules(0x200, 0);
  const Bytes item = {33, 0, 0, 0, 0, 0, 0, 4, 0x00, 0x00, 0x00, 0x20};  // id 33, length 4, bit 29 set
  std::copy(item.begin(), item.end(), rules.begin() + 0x18C);
  Files().Add("/home/policy/cfgmgr/cfg_rules", rules);

  const struct {
    const char* name;
    std::string path;
    std::uint32_t offset, count;
    std::uint8_t form;
    std::uint8_t kind;
    std::uint8_t raw0;
    std::string text;
  } kCases[] = {
      {"LockboxEnable", "/home/policy/skumgr/ftpm_enable", 0, 1, 0, 2, 1, "Enabled"},
      {"wardensetuppassword", "/home/policy/pwdmgr/segreto", 0, 32, 1, 0, 0, std::string(32, '\xAA')},
      {"Arvane(R) Lockbox initial power-up state", "/home/policy/cfgmgr/cfg_rules", 0x18C, 12, 0, 2, 1, "Enabled"},
  };
  for (const auto& c : kCases) {
    Files().reads.clear();
    NvarResult record{};
    EXPECT_EQ(ShowNvarVariable(c.name, &record, 1), 0) << c.name;
    ASSERT_EQ(Files().reads.size(), 1u) << c.name;
    EXPECT_EQ(Files().reads[0].path, c.path);
    EXPECT_EQ(Files().reads[0].offset, c.offset) << c.name;
    EXPECT_EQ(Files().reads[0].count, c.count) << c.name;
    EXPECT_EQ(Files().reads[0].form, c.form) << c.name;
    EXPECT_EQ(record.kind, c.kind) << c.name;
    EXPECT_EQ(record.raw[0], c.raw0) << c.name;
    EXPECT_EQ(std::string(record.text, strnlen(record.text, sizeof(record.text))), c.text) << c.name;
  }
  EXPECT_EQ(machine_.console.text, "");

  // Another item in the header's place: nothing is formatted, and it is no failure.
  rules[0x18C] = 34;
  Files().Add("/home/policy/cfgmgr/cfg_rules", rules);
  NvarResult record{};
  EXPECT_EQ(ShowNvarVariable("Arvane(R) Lockbox initial power-up state", &record, 1), 0);
  EXPECT_EQ(record.kind, 0);
  EXPECT_EQ(record.length, 0);
}

TEST_F(NvarReadTest, EngineResults) {
  const struct {
    std::uint8_t engine;
    int code;
  } kCases[] = {{0, 0},     {2, 508},   {3, 509},   {5, 511},   {7, 513}, {11, 517},
                {22, 528},  {1, 529},   {4, 529},   {23, 529},  {0xFF, 529}};
  NvarEntry entry{};
  ASSERT_EQ(FindNvarEntry("MCTP EC Address", &entry), 0);
  for (const auto& c : kCases) {
    Files().Add(entry.path, {0x34, 0x12}).result = c.engine;
    std::uint8_t reply[kNvarReplySize];
    int result = -1;
    std::uint32_t length = 99;
    EXPECT_EQ(ReadNvarVariable(&entry, reply, 1, &result, &length), c.code) << int(c.engine);
    EXPECT_EQ(result, c.code);
    EXPECT_EQ(length, 2u);
  }
  // A reply that is not the answer to the read is a general error.
  for (int fault = 0; fault < 3; ++fault) {
    sim::EngineFile& file = Files().Add(entry.path, {0x34, 0x12});
    if (fault == 0) file.response = false;
    if (fault == 1) file.group = 0x0B;
    if (fault == 2) file.command = 3;
    std::uint8_t reply[kNvarReplySize];
    int result = -1;
    std::uint32_t length = 0;
    EXPECT_EQ(ReadNvarVariable(&entry, reply, 1, &result, &length), kErrNvarGeneral) << fault;
  }
  EXPECT_EQ(machine_.console.text, "");
}

// A count field that claims more than came, or an item shorter than its
// header: the length is what was received.
TEST_F(NvarReadTest, LengthsHeldToTheReply) {
  NvarEntry entry{};
  ASSERT_EQ(FindNvarEntry("PETS over PLDM", &entry), 0);
  Files().Add(entry.path, {1, 2, 3}).stated_length = 0xFFFF;
  std::uint8_t reply[kNvarReplySize];
  int result = -1;
  std::uint32_t length = 0;
  EXPECT_EQ(ReadNvarVariable(&entry, reply, 1, &result, &length), 0);
  EXPECT_EQ(length, 3u);

  NvarEntry rule{};
  ASSERT_EQ(FindNvarEntry("OEM Tag", &rule), 0);
  Bytes rules(0x204 + 5, 0);
  rules[0x204] = 43;
  Files().Add(rule.path, rules);  // 5 bytes of the 12 asked: the header cut short
  EXPECT_EQ(ReadNvarVariable(&rule, reply, 1, &result, &length), 0);
  EXPECT_EQ(length, 0u);

  Files().Add(rule.path, Bytes(0x204 + 6, 0)).stated_length = 4;  // below the header's 8
  EXPECT_EQ(ReadNvarVariable(&rule, reply, 1, &result, &length), 0);
  EXPECT_EQ(length, 0u);

  // The item says 4 bytes but only 2 came: refused, not read past.
  rules.assign(0x204 + 10, 0);
  rules[0x204] = 43;
  rules[0x204 + 7] = 4;
  Files().Add(rule.path, rules);
  SetVerboseOutput(1);
  NvarResult record{};
  EXPECT_EQ(ShowNvarVariable("OEM Tag", &record, 0), kErrNvarFailed);
  EXPECT_EQ(machine_.console.text,
            "\nRetrieving Variable \"OEM Tag\" \nUnexpected variable data size 2 expected size at least 4\n");
}

TEST_F(NvarReadTest, ShowFailures) {
  Files().Add("/home/farlink/rtfd/srv.fqdn", {'a'}).result = 5;
  const struct {
    const char* name;
    int print;
    int code;
    std::string printed;
  } kCases[] = {
      {"RCFG/ZTC", 1, kErrNvarHidden,
       "\nError 551: Variable \"RCFG/ZTC\" found, but unable to display by design.\n\n"},
      {"Rcfg", 0, kErrNvarHidden, ""},
      {"No Such Variable", 1, kErrNvarFailed, Failure(57, "No Such Variable")},
      {"No Such Variable", 0, kErrNvarFailed, ""},
      {"CfgSrvFqdn", 1, kErrNvarFailed, Failure(57, "Config Server FQDN")},
      {"CfgSrvFqdn", 0, 511, ""},
  };
  for (const auto& c : kCases) {
    machine_.console.text.clear();
    NvarResult record{};
    EXPECT_EQ(ShowNvarVariable(c.name, &record, c.print), c.code) << c.name;
    EXPECT_EQ(machine_.console.text, c.printed) << c.name;
  }
  EXPECT_EQ(ShowNvarVariable(nullptr, nullptr, 1), kErrMissingArgument);
}

TEST_F(NvarReadTest, Queries) {
  Files().Add("/home/secureboot/bootpolres", {0x09, 0x00, 0x77});
  Files().Add("/home/secureboot/kmid", {}).result = 0;
  Files().Add("/home/secureboot/enfpolicy", {0x01, 0x00}).result = 2;
  SetVerboseOutput(1);
  std::uint8_t out[2] = {0xEE, 0xEE};
  EXPECT_EQ(QueryNvarVariable("Force Rampart ACM Enabled", out, 2), 0);
  EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x09, 0x00}));

  const std::string not_found = "\nVariable: \"%s\" not found\n\nError 252: File size is zero\n";
  const auto empty = [&](const std::string& name) {
    std::string text = not_found;
    text.replace(text.find("%s"), 2, name);
    return text + Failure(57, name);
  };
  const struct {
    const char* name;
    int code;
    std::string printed;
  } kCases[] = {
      {"Key Manifest ID", kErrNvarFailed, empty("Key Manifest ID")},
      {"Error Enforcement Policy", kErrNvarFailed, Failure(57, "Error Enforcement Policy")},
      {"Nothing", kErrNvarFailed, "Invalid variable name Nothing!\n" + Failure(10, "Nothing") + empty("Nothing")},
  };
  for (const auto& c : kCases) {
    machine_.console.text.clear();
    EXPECT_EQ(QueryNvarVariable(c.name, out, 2), c.code) << c.name;
    EXPECT_EQ(machine_.console.text, "\nRetrieving Variable \"" + std::string(c.name) + "\" \n" + c.printed) << c.name;
  }
}

TEST_F(NvarReadTest, ProfileReadsItsPolicies) {
  Files().Add("/home/secureboot/bootpoltype", {0x03, 0x00});
  Files().Add("/home/secureboot/bootpolres", {0x08, 0x00});
  Files().Add("/home/secureboot/enfpolicy", {0x01, 0x00});
  NvarResult record{};
  EXPECT_EQ(ShowNvarVariable("Rampart Profile Configuration", &record, 1), 0);
  EXPECT_STREQ(record.text, "VME");
  Files().Add("/home/secureboot/enfpolicy", {0x02, 0x00});
  record = NvarResult{};
  EXPECT_EQ(ShowNvarVariable("Rampart Profile Configuration", &record, 1), 0);
  EXPECT_STREQ(record.text, "Unknown");
  EXPECT_EQ(machine_.console.text, "");
}

}  // namespace

namespace {

// An engine that is not in a functional state is not asked: the reader says
// so at level 0 and returns the check's code.
TEST(NvarReadDisabledEngine, NothingIsAsked) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ResetOutputState();
  ResetWdxTransport();
  test::StatusWords status = test::kHealthyStatus;
  status.fwsts[0] = 0x00030005;  // a mode of operation other than normal, not in recovery
  test::AddPlatform(machine, test::kSupportedLpc, status);
  test::AddEngine(machine);
  ResetKpaGlue();
  ASSERT_NE(InitKPADriver(), 0);
  sim::EngineClient& general = *machine.engine().FindClient(test::kGeneral);
  general.files.emplace().Add("/home/secureboot/kmid", {0x04, 0x00});
  const std::string refused = "The Warden is not in a functional state.  Cannot read NVAR. \n";

  NvarEntry entry{};
  ASSERT_EQ(FindNvarEntry("Key Manifest ID", &entry), 0);
  std::uint8_t reply[kNvarReplySize];
  int result = 0;
  std::uint32_t length = 7;
  EXPECT_EQ(ReadNvarVariable(&entry, reply, 1, &result, &length), 369);
  EXPECT_EQ(result, 369);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(machine.console.text, refused);

  machine.console.text.clear();
  NvarResult record{};
  EXPECT_EQ(ShowNvarVariable("Key Manifest ID", &record, 1), kErrNvarFailed);
  EXPECT_EQ(machine.console.text, refused + Failure(57, "Key Manifest ID"));
  EXPECT_TRUE(general.requests.empty());

  DestroyKPA();
  EXPECT_EQ(machine.engine().open_handles, 0);
  EXPECT_TRUE(machine.allocations.live.empty());
  machine.RunExitHandlers();
}

}  // namespace
