// The engine's NFC client: its one version request, the reply's status and
// version bytes, and its [engine.client.nfc] keys.
#include "sim/standins/engine_nfc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/standins/engine.h"
#include "sim/machine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const os::Guid kNfc = *sim::ParseGuid("{D2DE1625-382D-417D-48A4-EFABBA8A1206}");
const Bytes kVersionRequest = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};

TEST(NfcModel, AnswersTheVersionRequest) {
  sim::Nfc with_version;
  with_version.version = {3, 2, 0x1F};
  sim::Nfc without_version;
  without_version.available = false;
  Bytes longer = kVersionRequest;
  longer.push_back(0);
  const struct {
    const char* name;
    const sim::Nfc& nfc;
    Bytes request;
    std::uint8_t status;
    Bytes version;
  } kCases[] = {
      {"version", with_version, kVersionRequest, 0, {3, 2, 0x1F}},
      {"no version", without_version, kVersionRequest, 1, {0, 0, 0}},
      {"another request", with_version, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2}, 2, {0, 0, 0}},
      {"a longer request", with_version, longer, 2, {0, 0, 0}},
      {"no request", with_version, {}, 2, {0, 0, 0}},
  };
  for (const auto& c : kCases) {
    const Bytes reply = sim::NfcAnswer(c.nfc, c.request);
    ASSERT_EQ(reply.size(), 25u) << c.name;
    EXPECT_EQ(reply[1], c.status) << c.name;
    EXPECT_EQ(Bytes(reply.begin() + 12, reply.begin() + 15), c.version) << c.name;
  }
}

TEST(NfcModel, RulesComeFirst) {
  sim::Engine engine;
  sim::EngineClient& client = engine.AddClient(kNfc);
  client.nfc.emplace().version = {1, 2, 3};
  client.On({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}, Bytes{0xAB});
  EXPECT_EQ(engine.Answer(client, kVersionRequest), Bytes{0xAB});
  client.OnFirst({0}, Bytes{0xCD});
  EXPECT_EQ(engine.Answer(client, kVersionRequest), Bytes{0xCD}) << "a rule put first answers first";
  client.rules.clear();
  const auto reply = engine.Answer(client, kVersionRequest);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)[14], 3);
  EXPECT_EQ(client.unanswered, 0);
}

TEST(NfcDescription, KeysAndErrors) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(R"(
[[engine.client]]
guid = "{D2DE1625-382D-417D-48A4-EFABBA8A1206}"
max_message_length = 25

[engine.client.nfc]
version = [4, 0, 0x2A]
available = false
)",
                                    "n.toml"),
            "");
  sim::EngineClient* client = machine.engine().FindClient(kNfc);
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->nfc.has_value());
  EXPECT_FALSE(client->nfc->available);
  EXPECT_EQ(client->nfc->version, (std::array<std::uint8_t, 3>{4, 0, 0x2A}));

  const struct {
    std::string toml;
    std::string error;
  } kCases[] = {
      {"[engine.client.nfc]\nversion = [1, 2]\n", "t.toml:5: key 'engine.client[0].nfc.version': expected [major, minor, hotfix]"},
      {"[engine.client.nfc]\nversion = [1, 2, 256]\n",
       "t.toml:5: key 'engine.client[0].nfc.version[2]': 256 is out of range 0..255"},
      {"[engine.client.nfc]\navailable = 1\n", "t.toml:5: key 'engine.client[0].nfc.available': expected true or false"},
      {"[engine.client.nfc]\nstatus = 1\n", "t.toml:5: key 'engine.client[0].nfc.status': unknown key"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine bad;
    EXPECT_EQ(bad.LoadDescription("[[engine.client]]\nguid = \"{D2DE1625-382D-417D-48A4-EFABBA8A1206}\"\n\n" + c.toml,
                                  "t.toml"),
              c.error);
    EXPECT_TRUE(bad.engine().clients.empty());
  }
}

}  // namespace
