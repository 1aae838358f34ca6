// The general client's file reads: the request's bytes, the reply's result
// byte, cut replies, transport failures, a client whose messages outgrow the
// reply buffer, and the three small fuse readers.
#include "engine/general_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/output.h"
#include "engine/wdx_transport.h"
#include "sim/standins/engine.h"
#include "support/machines.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kFpfLine =
    "\nError 84: Communication error between application and Arvane(R) Warden module (FPF client)\n";

class GeneralClientTest : public ::testing::Test {
 protected:
  GeneralClientTest() : use_(machine_) {
    ResetOutputState();
    ResetWdxTransport();
    SetVerboseOutput(1);
    test::AddEngine(machine_);
    Files().Add("/fpf/SbPolicies", {0xC0, 0x03});
  }
  ~GeneralClientTest() override {
    EXPECT_EQ(machine_.engine().open_handles, 0);
    EXPECT_TRUE(machine_.allocations.live.empty());
    machine_.RunExitHandlers();
  }
  sim::EngineClient& General() { return *machine_.engine().FindClient(test::kGeneral); }
  sim::EngineFiles& Files() { return General().files ? *General().files : General().files.emplace(); }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

TEST_F(GeneralClientTest, SendsTheFileReadRequest) {
  std::uint8_t reply[kFileReplyBufferSize];
  ASSERT_EQ(ReadFpfFile("/fpf/SbPolicies", reply, 2), 0);
  EXPECT_EQ(reply[8], 0xC0);
  EXPECT_EQ(reply[9], 0x03);
  Bytes expected(77, 0);
  expected[0] = 0x0A;
  expected[1] = 0x02;
  const std::string path = "/fpf/SbPolicies";
  std::copy(path.begin(), path.end(), expected.begin() + 4);
  expected[72] = 2;
  ASSERT_EQ(General().requests.size(), 1u);
  EXPECT_EQ(General().requests[0], expected);
  EXPECT_EQ(machine_.console.text, "");

  // The request's other fields, as the NVAR reads set them.
  FileReadRequest request;
  ASSERT_EQ(BuildFileReadRequest("/home/x", 0x18C, 0x24, kFileFormHashed, &request), 0);
  EXPECT_EQ(Bytes(request.bytes + 68, request.bytes + 77), (Bytes{0x8C, 0x01, 0, 0, 0x24, 0, 0, 0, 1}));
}

TEST_F(GeneralClientTest, PathsUpTo63Characters) {
  std::uint8_t reply[kFileReplyBufferSize];
  EXPECT_EQ(ReadFpfFile(std::string(64, 'a').c_str(), reply, 1), 2);
  EXPECT_EQ(machine_.console.text, "\nError 2: Failure. Unexpected error occurred\n");
  EXPECT_TRUE(General().requests.empty()) << "nothing is sent";
  EXPECT_EQ(machine_.engine().opens, 0);

  Files().Add(std::string(63, 'a'), {7});
  EXPECT_EQ(ReadFpfFile(std::string(63, 'a').c_str(), reply, 1), 0);
  EXPECT_EQ(reply[8], 7);
  EXPECT_EQ(ReadFpfFile(nullptr, reply, 1), 3);
  EXPECT_EQ(ReadFpfFile("/fpf/SbPolicies", nullptr, 1), 3);
}

// The engine's result byte, and replies that cannot be read as data: each
// row answers the read of 2 bytes of "/fpf/X".
TEST_F(GeneralClientTest, ResultsAndReplies) {
  const struct {
    const char* name;
    Bytes reply;
    int code;
    std::string printed;
  } kCases[] = {
      {"success", {0x0A, 0x82, 0, 0, 2, 0, 0, 0, 0x12, 0x34}, 0, ""},
      // Echoes and the count field are not examined here.
      {"wrong echoes", {0x0B, 0x05, 0, 0, 0, 0, 0, 0, 0x12, 0x34}, 0, ""},
      {"status 5", {0x0A, 0x82, 0, 5, 0, 0, 0, 0}, 299, "FW returned status: 0x5\n"},
      {"status 11", {0x0A, 0x82, 0, 11}, 11, ""},
      {"status 15", {0x0A, 0x82, 0, 15}, 15, ""},
      {"status 16", {0x0A, 0x82, 0, 16}, 16, ""},
      {"status 23", {0x0A, 0x82, 0, 23}, 23, ""},
      {"status 1", {0x0A, 0x82, 0, 1}, 1, "FW returned status: 0x1\n"},
      {"status 0xFF", {0x0A, 0x82, 0, 0xFF}, 255, "FW returned status: 0xFF\n"},
      // A reply that stops before the data's end would read as zero fuses.
      {"data cut", {0x0A, 0x82, 0, 0, 2, 0, 0, 0, 0x12}, 32, test::kUnexpectedLine},
      {"header only", {0x0A, 0x82, 0, 0, 2, 0, 0, 0}, 32, test::kUnexpectedLine},
      {"no result byte", {0x0A, 0x82, 0}, 32, test::kUnexpectedLine},
      {"one byte", {0x0A}, 32, test::kUnexpectedLine},
  };
  for (const auto& c : kCases) {
    machine_.console.text.clear();
    General().OnFirst({0x0A, 0x02}, c.reply);
    std::uint8_t reply[kFileReplyBufferSize];
    std::fill(std::begin(reply), std::end(reply), 0xEE);
    EXPECT_EQ(ReadFpfFile("/fpf/X", reply, 2), c.code) << c.name;
    EXPECT_EQ(machine_.console.text, c.printed) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(Bytes(reply + 8, reply + 10), (Bytes{0x12, 0x34})) << c.name;
    }
    EXPECT_EQ(reply[kFileReplyBufferSize - 1], 0) << c.name << ": the buffer is cleared first";
  }
}

TEST_F(GeneralClientTest, FilesFromTheStore) {
  Files().Add("/fpf/Refused", {1}).result = 3;
  Files().Add("/fpf/Short", {1});
  std::uint8_t reply[kFileReplyBufferSize];
  EXPECT_EQ(ReadFpfFile("/fpf/Refused", reply, 1), 3);
  EXPECT_EQ(machine_.console.text, "FW returned status: 0x3\n");
  machine_.console.text.clear();
  EXPECT_EQ(ReadFpfFile("/fpf/None", reply, 1), 3);
  EXPECT_EQ(ReadFpfFile("/fpf/Short", reply, 2), 32) << "a file shorter than asked";
}

TEST_F(GeneralClientTest, TransportFailures) {
  const struct {
    const char* name;
    std::function<void(sim::Machine&)> set_up;
    int code;
    std::string printed;
  } kCases[] = {
      {"no driver", [](sim::Machine& m) { m.engine().present = false; }, 84, kFpfLine},
      {"no client", [](sim::Machine& m) { m.engine().clients.clear(); }, 84, kFpfLine},
      {"send fails", [](sim::Machine& m) { m.engine().write_fault = sim::IoFault::kFailsAtOnce; }, 84, kFpfLine},
      {"nothing received", [](sim::Machine& m) { m.engine().read_fault = sim::IoFault::kNothing; }, 84, kFpfLine},
      {"messages too small for the data",
       [](sim::Machine& m) { m.engine().FindClient(test::kGeneral)->max_message_length = 9; }, 43, test::kTooSmallLine},
  };
  for (const auto& c : kCases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    ResetOutputState();
    test::AddEngine(machine);
    machine.engine().FindClient(test::kGeneral)->files.emplace().Add("/fpf/SbPolicies", {1, 2});
    c.set_up(machine);
    std::uint8_t reply[kFileReplyBufferSize];
    EXPECT_EQ(ReadFpfFile("/fpf/SbPolicies", reply, 2), c.code) << c.name;
    EXPECT_EQ(machine.console.text, c.printed) << c.name;
    EXPECT_EQ(machine.engine().open_handles, 0) << c.name;
    EXPECT_TRUE(machine.allocations.live.empty()) << c.name;
    machine.RunExitHandlers();
  }
}

// A client may announce messages longer than the reply buffer: the whole
// message is received and only what fits is kept.
TEST_F(GeneralClientTest, LongerMessagesThanTheBuffer) {
  General().max_message_length = 8192;
  Bytes data(6000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
  Files().Add("/fpf/Big", data);
  std::vector<std::uint8_t> guarded(kFileReplyBufferSize + 64, 0xEE);
  EXPECT_EQ(ReadFpfFile("/fpf/Big", guarded.data(), 6000), 0);
  EXPECT_EQ(Bytes(guarded.begin() + 8, guarded.begin() + kFileReplyBufferSize),
            Bytes(data.begin(), data.begin() + kFileReplyBufferSize - 8));
  EXPECT_EQ(Bytes(guarded.begin() + kFileReplyBufferSize, guarded.end()), Bytes(64, 0xEE)) << "nothing past the buffer";
}

TEST_F(GeneralClientTest, SmallFuseReaders) {
  const struct {
    const char* name;
    int (*reader)(std::uint8_t*);
    std::vector<std::pair<std::string, Bytes>> files;
    int code;
    std::uint8_t value;  // 0xEE: left as it was
    std::size_t reads;
  } kCases[] = {
      {"lockbox set", ReadFpfLockboxEnabled, {{"/fpf/LockboxEnabled", {0x03}}}, 0, 1, 1},
      {"lockbox clear", ReadFpfLockboxEnabled, {{"/fpf/LockboxEnabled", {0xFE}}}, 0, 0, 1},
      {"lockbox missing", ReadFpfLockboxEnabled, {}, 3, 0xEE, 1},
      {"override set", ReadFpfLockboxOverride, {{"/fpf/LockboxOwr", {0x81}}}, 0, 1, 1},
      {"enforcement 1 1", ReadFpfEnforcementPolicy, {{"/fpf/Enf0", {1}}, {"/fpf/Enf1", {1}}}, 0, 0x03, 2},
      {"enforcement unmasked", ReadFpfEnforcementPolicy, {{"/fpf/Enf0", {1}}, {"/fpf/Enf1", {2}}}, 0, 0x05, 2},
      {"enforcement first missing", ReadFpfEnforcementPolicy, {{"/fpf/Enf1", {1}}}, 3, 0xEE, 2},
      {"enforcement second missing", ReadFpfEnforcementPolicy, {{"/fpf/Enf0", {1}}}, 3, 0xEE, 2},
  };
  for (const auto& c : kCases) {
    Files().files.clear();
    Files().reads.clear();
    for (const auto& [path, data] : c.files) Files().Add(path, data);
    std::uint8_t value = 0xEE;
    EXPECT_EQ(c.reader(&value), c.code) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(Files().reads.size(), c.reads) << c.name;
    EXPECT_EQ(c.reader(nullptr), 3) << c.name;
  }
}

}  // namespace
