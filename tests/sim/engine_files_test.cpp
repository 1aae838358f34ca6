// The engine's file store behind the general client: the file-read reply's
// layout, what it gives for offsets, counts and forms, its injected faults,
// and its [[engine.client.file]] keys.
#include "sim/standins/engine_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/standins/engine.h"
#include "sim/machine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const os::Guid kGeneral = *sim::ParseGuid("{8E6A6715-9ABC-4043-88EF-9E39C6F63E0F}");

// Written out byte by byte, apart from any encoder.
Bytes ReadRequest(const std::string& path, std::uint32_t offset, std::uint32_t count, std::uint8_t form = 0) {
  Bytes request = {0x0A, 0x02, 0x00, 0x00};
  Bytes room(64, 0);
  for (std::size_t i = 0; i < path.size() && i < room.size(); ++i) room[i] = static_cast<std::uint8_t>(path[i]);
  request.insert(request.end(), room.begin(), room.end());
  for (std::uint32_t word : {offset, count}) {
    for (int i = 0; i < 4; ++i) request.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  }
  request.push_back(form);
  return request;
}

TEST(EngineFilesModel, Replies) {
  sim::EngineFiles store;
  store.Add("/fpf/SbPolicies", {0xC0, 0x03});
  store.Add("/home/x", {1, 2, 3, 4, 5});
  store.Add("/home/x", Bytes(32, 0xAA), sim::FileForm::kHashed);
  store.Add("/fpf/Refused", {9}).result = 5;
  Bytes unterminated = ReadRequest(std::string(64, 'a'), 0, 1);
  Bytes longer = ReadRequest("/home/x", 0, 1);
  longer.push_back(0);
  const struct {
    const char* name;
    Bytes request;
    Bytes reply;
  } kCases[] = {
      {"contents", ReadRequest("/fpf/SbPolicies", 0, 2), {0x0A, 0x82, 0, 0, 2, 0, 0, 0, 0xC0, 0x03}},
      {"fewer than the file", ReadRequest("/home/x", 1, 2), {0x0A, 0x82, 0, 0, 2, 0, 0, 0, 2, 3}},
      {"more than the file", ReadRequest("/home/x", 3, 100), {0x0A, 0x82, 0, 0, 2, 0, 0, 0, 4, 5}},
      {"past the end", ReadRequest("/home/x", 5, 1), {0x0A, 0x82, 0, 0, 0, 0, 0, 0}},
      {"an offset that would wrap", ReadRequest("/home/x", 0xFFFFFFFF, 2), {0x0A, 0x82, 0, 0, 0, 0, 0, 0}},
      {"hashed form", ReadRequest("/home/x", 0, 2, 1), {0x0A, 0x82, 0, 0, 2, 0, 0, 0, 0xAA, 0xAA}},
      {"the engine's status with its data", ReadRequest("/fpf/Refused", 0, 1), {0x0A, 0x82, 0, 5, 1, 0, 0, 0, 9}},
      {"no such file", ReadRequest("/fpf/None", 0, 1), {0x0A, 0x82, 0, 3, 0, 0, 0, 0}},
      {"no such form", ReadRequest("/fpf/SbPolicies", 0, 1, 1), {0x0A, 0x82, 0, 3, 0, 0, 0, 0}},
      {"another form byte", ReadRequest("/home/x", 0, 1, 2), {0x0A, 0x82, 0, 11, 0, 0, 0, 0}},
      {"a path without its end", unterminated, {0x0A, 0x82, 0, 11, 0, 0, 0, 0}},
      {"a longer request", longer, {0x0A, 0x82, 0, 11, 0, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(sim::FileReadAnswer(store, c.request, 4096), c.reply) << c.name;
  }
  ASSERT_EQ(store.reads.size(), 11u) << "the longer request is not read";
  EXPECT_EQ(store.reads[1].path, "/home/x");
  EXPECT_EQ(store.reads[1].offset, 1u);
  EXPECT_EQ(store.reads[1].count, 2u);
  EXPECT_EQ(store.reads[5].form, 1);

  // A message never outgrows the client's maximum.
  store.Add("/big", Bytes(5000, 7));
  EXPECT_EQ(sim::FileReadAnswer(store, ReadRequest("/big", 0, 5000), 4104).size(), 4104u);
  EXPECT_EQ(sim::FileReadAnswer(store, ReadRequest("/big", 0, 5000), 4).size(), 8u);
}

TEST(EngineFilesModel, InjectedFaults) {
  sim::EngineFiles store;
  sim::EngineFile& file = store.Add("/fpf/Enf0", {1});
  file.group = 0x0B;
  file.command = 0x7F;
  file.response = false;
  file.stated_length = 0x1234;
  EXPECT_EQ(sim::FileReadAnswer(store, ReadRequest("/fpf/Enf0", 0, 1), 4096),
            (Bytes{0x0B, 0x7F, 0, 0, 0x34, 0x12, 0, 0, 1}));
}

TEST(EngineFilesModel, OnlyFileReadsAndAfterRules) {
  sim::Engine engine;
  sim::EngineClient& client = engine.AddClient(kGeneral);
  client.files.emplace().Add("/fpf/Enf0", {1});
  client.On({0xFF, 0x02, 0x00, 0x00}, Bytes{0xAB});
  EXPECT_EQ(engine.Answer(client, {0xFF, 0x02, 0x00, 0x00}), Bytes{0xAB}) << "a rule still answers";
  EXPECT_FALSE(engine.Answer(client, {0x03, 0x02, 0x00, 0x00}).has_value()) << "not a file read";
  EXPECT_FALSE(engine.Answer(client, {0x0A, 0x82, 0x00, 0x00}).has_value()) << "a reply is no request";
  EXPECT_EQ(client.unanswered, 2);
  const auto reply = engine.Answer(client, ReadRequest("/fpf/Enf0", 0, 1));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->back(), 1);
  client.OnFirst({0x0A, 0x02}, Bytes{0xCD});
  EXPECT_EQ(engine.Answer(client, ReadRequest("/fpf/Enf0", 0, 1)), Bytes{0xCD});
}

TEST(EngineFilesDescription, KeysAndErrors) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(R"(
[[engine.client]]
guid = "{8E6A6715-9ABC-4043-88EF-9E39C6F63E0F}"

[[engine.client.file]]
path = "/fpf/SbPolicies"
data = "C0 03"

[[engine.client.file]]
path = "/home/x"
form = "hashed"
data = "00112233"
result = 22
group = 0x0B
command = 3
response = false
stated_length = 9
)",
                                    "f.toml"),
            "");
  sim::EngineClient* client = machine.engine().FindClient(kGeneral);
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->files.has_value());
  ASSERT_EQ(client->files->files.size(), 2u);
  const sim::EngineFile& plain = client->files->files[0];
  EXPECT_EQ(plain.data, (Bytes{0xC0, 0x03}));
  EXPECT_EQ(plain.form, sim::FileForm::kContents);
  EXPECT_EQ(plain.result, 0);
  EXPECT_FALSE(plain.group.has_value());
  const sim::EngineFile& hashed = client->files->files[1];
  EXPECT_EQ(hashed.form, sim::FileForm::kHashed);
  EXPECT_EQ(hashed.result, 22);
  EXPECT_EQ(hashed.group, 0x0B);
  EXPECT_EQ(hashed.command, 3);
  EXPECT_FALSE(hashed.response);
  EXPECT_EQ(hashed.stated_length, 9);

  const struct {
    std::string toml;
    std::string error;
  } kCases[] = {
      {"[[engine.client.file]]\ndata = \"00\"\n", "t.toml:4: key 'engine.client[0].file[0]': a file needs its 'path'"},
      {"[[engine.client.file]]\npath = \"" + std::string(64, 'a') + "\"\n",
       "t.toml:5: key 'engine.client[0].file[0].path': text of 64 bytes is longer than 63"},
      {"[[engine.client.file]]\npath = \"/a\"\nform = \"raw\"\n",
       "t.toml:6: key 'engine.client[0].file[0].form': expected contents or hashed"},
      {"[[engine.client.file]]\npath = \"/a\"\nresult = 256\n",
       "t.toml:6: key 'engine.client[0].file[0].result': 256 is out of range 0..255"},
      {"[[engine.client.file]]\npath = \"/a\"\ncommand = 128\n",
       "t.toml:6: key 'engine.client[0].file[0].command': 128 is out of range 0..127"},
      {"[[engine.client.file]]\npath = \"/a\"\ndata = \"" + std::string(2 * 65537, '0') + "\"\n",
       "t.toml:6: key 'engine.client[0].file[0].data': an engine file holds at most 65536 bytes"},
      {"[[engine.client.file]]\npath = \"/a\"\n[[engine.client.file]]\npath = \"/a\"\n",
       "t.toml:6: key 'engine.client[0].file[1]': the client already has this file in this form"},
      {"[[engine.client.file]]\npath = \"/a\"\nsize = 1\n", "t.toml:6: key 'engine.client[0].file[0].size': unknown key"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine bad;
    EXPECT_EQ(bad.LoadDescription("[[engine.client]]\nguid = \"{8E6A6715-9ABC-4043-88EF-9E39C6F63E0F}\"\n\n" + c.toml,
                                  "t.toml"),
              c.error);
    EXPECT_TRUE(bad.engine().clients.empty());
  }
}

}  // namespace
